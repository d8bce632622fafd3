// Measures the patcher where its cost grows with the data: the full scan against sha1sum on the
// same files, block intake and flush per block as the block count grows, and a quick scan of many
// unchanged files beside a `find` stat walk of the same tree (`--only quick-scan` runs that alone).
// Makes its corpus under /tmp (or the folder given with --dir) and deletes it.

#include "benchmark_support.h"
#include "core/src/patch/file_filter.h"
#include "core/src/patch/patchdb.h"
#include "core/src/patch/patcher.h"
#include "platform/src/processors.h"
#include "utils/src/format.h"
#include "utils/src/sha1_digest.h"
#include "utils/src/text.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using morvek::core::patchdb;
using morvek::core::patcher;
// The helpers every benchmark here shares.
using namespace morvek::benchmark;

// Incompressible and reproducible: xorshift64*, seeded per file.
void fill_random(std::vector<std::uint8_t>& buffer, std::uint64_t& state)
{
    // Each pass of the loop advances the state once and stores its scrambled 64-bit product as
    // eight bytes, so a buffer of 8 MiB takes 1,048,576 steps.
    std::size_t i = 0;
    for (; i + 8 <= buffer.size(); i += 8) {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const auto value = state * 0x2545F4914F6CDD1DULL;
        std::memcpy(buffer.data() + i, &value, 8);
    }
    // The 0 to 7 tail bytes take successive bytes of the unscrambled state without advancing it: a
    // 3-byte buffer gets bytes 0, 1 and 2 of the state.
    for (; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(state >> (i % 8 * 8));
}

// The same seed always gives the same bytes, because the state is set from the seed alone and
// carried across every chunk of the file.
void write_random_file(const fs::path& path, std::int64_t size, std::uint64_t seed)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The buffer holds at most 8 MiB, so a 256 MiB file takes 32 chunks and a 1 KiB file one chunk
    // of 1024 bytes; a size of 0 gives an empty buffer, no loop pass and an empty file.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::int64_t>(size, 8 << 20)));
    // A seed of 0 starts the state at 1 rather than 0, which xorshift would keep at 0 forever.
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
    for (std::int64_t done = 0; done < size;) {
        const auto piece = std::min<std::int64_t>(size - done, static_cast<std::int64_t>(buffer.size()));
        // Only the last chunk can be shorter, so shrinking here never has to grow the buffer
        // again.
        buffer.resize(static_cast<std::size_t>(piece));
        fill_random(buffer, state);
        out.write(reinterpret_cast<const char*>(buffer.data()), piece);
        done += piece;
    }
    // The stream is checked once after all writes; a failed write leaves it in a failed state that
    // the later writes do not clear.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// ---- full scan against sha1sum ----

// The digest's own speed on one thread, over a buffer already in memory.
double one_core_sha1_mib_per_second()
{
    // 64 MiB of random data, made before timing, so only the digest is measured and nothing is
    // read from disk.
    std::vector<std::uint8_t> buffer(64 << 20);
    std::uint64_t state = 5;
    fill_random(buffer, state);
    // Starts above any real time so the first round always replaces it; the rate comes from the
    // fastest of the three rounds.
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const auto start = clock_type::now();
        morvek::utils::sha1_digest whole;
        whole.add_data(buffer.data(), buffer.size());
        whole.finalize();
        best = std::min(best, seconds_since(start));
    }
    return static_cast<double>(buffer.size()) / (1 << 20) / best;
}

void full_scan(const fs::path& base, std::uint32_t block_size)
{
    struct group {
        int count;
        std::int64_t size;
    };
    // From 1 KiB to 256 MiB, 1.2 GiB in all.
    const std::vector<group> groups = {{3, 256LL << 20}, {2, 128LL << 20}, {3, 64LL << 20}, {8, 16LL << 20},
                                       {100, 1LL << 20}, {400, 64LL << 10}, {1000, 1LL << 10}};
    // The corpus lives under base/scan/data; each file's folder is named by its size in bytes,
    // e.g. data/1048576/0007.bin.
    const auto root = base / "scan";
    std::vector<std::string> files;
    std::int64_t total = 0;
    std::uint64_t seed = 1;
    print("Making the corpus...");
    for (const auto& g : groups) {
        for (int i = 0; i < g.count; ++i) {
            const auto relative = morvek::utils::format("data/{}/{:04}.bin", g.size, i);
            // Each file gets its own seed, counting up from 1 across all groups.
            write_random_file(root / relative, g.size, seed++);
            files.push_back((root / relative).string());
            total += g.size;
        }
    }
    print(morvek::utils::format("Corpus: {} files, {:.1f} MiB, block size {} bytes", files.size(),
                                static_cast<double>(total) / (1 << 20), block_size));

    // sha1sum gets every path in one process, with its output thrown away; a nonzero exit status
    // or a wait failure throws, and the wait has no time limit.
    const auto run_sha1sum = [&] {
        QProcess process;
        QStringList arguments;
        for (const auto& file : files) arguments << QString::fromStdString(file);
        process.setStandardOutputFile(QProcess::nullDevice());
        const auto start = clock_type::now();
        process.start("sha1sum", arguments);
        if (!process.waitForFinished(-1) || process.exitCode() != 0) throw std::runtime_error("sha1sum failed");
        return seconds_since(start);
    };
    const auto run_scan = [&] {
        // Removes root/gamedata before every round so each round starts from the same tree.
        fs::remove_all(root / "gamedata");
        patcher p(root, db_path_in(root));
        auto remote = std::make_shared<patchdb>();
        remote->version = "bench";
        // The remote database lists no files; it carries only a version and the block size under
        // test.
        remote->block_size = block_size;
        (void)p.set_remote_db(remote);
        const auto start = clock_type::now();
        // The first argument is true here and false in the intake and quick-scan benchmarks. Only
        // the scan call falls inside the timed span.
        const auto result = p.scan_local_files(true, manage_everything(), std::nullopt);
        const auto elapsed = seconds_since(start);
        if (!result) throw std::runtime_error("scan failed");
        // A count mismatch means some corpus file did not reach the local database, which would
        // make the rate meaningless.
        if (p.local_db()->files.size() != files.size()) throw std::runtime_error("scan missed files");
        // Called after the timing is taken, so whatever it changes does not count toward the scan
        // time.
        p.set_final_flush(false);
        return elapsed;
    };

    // Both read from the page cache: one warming pass first, then the best of three each.
    run_sha1sum();
    double sha1sum_time = 1e9;
    double scan_time = 1e9;
    // sha1sum and the scan take turns, so a change in machine load during the loop weighs on both.
    for (int i = 0; i < 3; ++i) {
        sha1sum_time = std::min(sha1sum_time, run_sha1sum());
        scan_time = std::min(scan_time, run_scan());
    }
    const auto mib = static_cast<double>(total) / (1 << 20);
    print(morvek::utils::format("sha1sum (one digest per byte):          {:8.1f} MB/s ({:.2f} s)",
                                mib / sha1sum_time, sha1sum_time));
    print(morvek::utils::format("full scan (file and block digests):     {:8.1f} MB/s ({:.2f} s)",
                                mib / scan_time, scan_time));
    // The ratio is above 1 when the scan is faster: sha1sum in 4 s against the scan in 2 s prints
    // 2.00.
    print(morvek::utils::format("full scan / sha1sum:                    {:8.2f}", sha1sum_time / scan_time));
    // Every byte is hashed twice (the file's digest and its block's), by as many threads as the
    // process may run on: the most any scan can reach from the page cache.
    const auto processors = morvek::platform::usable_processors();
    const auto one_core = one_core_sha1_mib_per_second();
    // Every byte goes through two digests, so the ceiling is half of one core's rate times the
    // processors: 800 MB/s on 8 processors gives 3200 MB/s.
    const auto ceiling = one_core * processors / 2;
    print(morvek::utils::format("SHA-1 on one processor:                 {:8.1f} MB/s; {} processors the process may use",
                                one_core, processors));
    print(morvek::utils::format("two-digest ceiling of those processors: {:8.1f} MB/s; full scan {:.0f} % of it", ceiling,
                                100 * mib / scan_time / ceiling));
    fs::remove_all(root);
}

// ---- intake and flush per block ----

void intake(const fs::path& base, int block_count)
{
    // Small 512-byte blocks keep the cost per block large next to the cost of hashing bytes.
    constexpr std::uint32_t block_size = 512;
    constexpr int blocks_per_file = 1000;
    const auto root = base / morvek::utils::format("intake-{}", block_count);
    fs::create_directories(root);

    auto remote = std::make_shared<patchdb>();
    remote->version = "bench";
    remote->block_size = block_size;
    std::vector<std::vector<std::uint8_t>> blocks;
    blocks.reserve(static_cast<std::size_t>(block_count));
    std::uint64_t state = 77;
    // Groups the blocks 1000 to a file: 1000 blocks make one file, 100000 make files
    // data/000000.bin to data/000099.bin; count handles a last, shorter group.
    for (int first = 0; first < block_count; first += blocks_per_file) {
        patchdb::file_entry entry;
        const int count = std::min(blocks_per_file, block_count - first);
        morvek::utils::sha1_digest whole;
        for (int i = 0; i < count; ++i) {
            std::vector<std::uint8_t> block(block_size);
            fill_random(block, state);
            whole.add_data(block.data(), block.size());
            // Each block's digest goes in the file's block list in order, while the same bytes
            // also feed the file's whole digest.
            entry.blocks.push_back(morvek::utils::sha1_digest::of(block));
            blocks.push_back(std::move(block));
        }
        whole.finalize();
        entry.checksum = whole;
        entry.size = static_cast<std::int64_t>(count) * block_size;
        remote->files.emplace(morvek::utils::format("data/{:06}.bin", first / blocks_per_file), entry);
    }

    // The intake folder starts empty, so the scan finds every block listed in the remote database
    // missing, which the next check requires.
    patcher p(root, db_path_in(root));
    (void)p.set_remote_db(remote);
    if (!p.scan_local_files(false, manage_everything(), std::nullopt)) throw std::runtime_error("scan failed");
    if (p.missing_blocks().size() != blocks.size()) throw std::runtime_error("unexpected missing blocks");

    const auto start = clock_type::now();
    // Each block's digest is computed again inside the timed loop, so hashing counts toward the
    // cost per block along with intake and the final flush.
    for (const auto& block : blocks) {
        if (!p.accept_block(morvek::utils::sha1_digest::of(block), block, std::nullopt)) {
            throw std::runtime_error("intake failed");
        }
    }
    if (!p.flush(std::nullopt)) throw std::runtime_error("flush failed");
    const auto elapsed = seconds_since(start);
    // An empty list confirms the flush left every file complete.
    if (!p.outdated_files().empty()) throw std::runtime_error("files left outdated");
    print(morvek::utils::format("intake and flush, {:>6} blocks of {} bytes: {:7.2f} us per block", block_count,
                                block_size, elapsed * 1e6 / block_count));
    fs::remove_all(root);
}

// ---- quick scan of many unchanged files ----

std::int64_t bytes_read_so_far()
{
    // Linux only: rchar counts every byte the process passed through read calls, page cache
    // included; without the file, or without that key, the result is -1.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    // Each line of the file is a key with a colon followed by a number, so reading key and value
    // in pairs walks it line by line.
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return -1;
}

void quick_scan(const fs::path& base, int file_count)
{
    const auto root = base / "quick";
    auto remote = std::make_shared<patchdb>();
    remote->version = "bench";
    remote->block_size = 4096;
    std::int64_t content_bytes = 0;
    for (int i = 0; i < file_count; ++i) {
        // Spreads files over 500 folders, 100 each for 50000 files: file 1234 is
        // data/234/01234.bin.
        const auto relative = morvek::utils::format("data/{:03}/{:05}.bin", i % 500, i);
        // Each content line is 39 bytes, so 50000 files hold 1,950,000 bytes.
        const auto content = morvek::utils::format("file {:08} of the quick-scan corpus\n", i);
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << content;
        patchdb::file_entry entry;
        entry.checksum = morvek::utils::sha1_digest::of(content.data(), content.size());
        // The content is far below the 4096-byte block size, so the whole file is its single block
        // and shares the file's digest.
        entry.blocks = {entry.checksum};
        entry.size = static_cast<std::int64_t>(content.size());
        remote->files.emplace(relative, entry);
        content_bytes += entry.size;
    }
    {
        patcher first(root, db_path_in(root));
        (void)first.set_remote_db(remote);
        if (!first.scan_local_files(false, manage_everything(), std::nullopt)) throw std::runtime_error("scan failed");
        if (!first.flush(std::nullopt)) throw std::runtime_error("flush failed");
    }
    patcher p(root, db_path_in(root));
    // The measured patcher gets no remote database; it works from the local database the first one
    // flushed.
    if (!p.load_local_db()) throw std::runtime_error("no local database");
    // The read counter is taken just around the scan, so the printed difference shows how much the
    // quick scan reads compared with the content.
    const auto read_before = bytes_read_so_far();
    const auto start = clock_type::now();
    const auto result = p.scan_local_files(false, manage_everything(), std::nullopt);
    const auto elapsed = seconds_since(start);
    const auto read_after = bytes_read_so_far();
    // Checked after the counters are read so the time and byte figures cover only the scan.
    if (!result) throw std::runtime_error("quick scan found changes");
    print(morvek::utils::format("quick scan of {} unchanged files: {:.2f} s, {} bytes read of {} bytes of content",
                                file_count, elapsed, read_after - read_before, content_bytes));
    // The least any scan can cost: one stat of every file, as find does it.
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    const auto find_start = clock_type::now();
    // Printing each entry's size and modification time makes find stat every file without reading
    // any content.
    find.start("find", {QString::fromStdString(root.string()), "-printf", "%s %T@\\n"});
    if (!find.waitForFinished(-1) || find.exitCode() != 0) throw std::runtime_error("find failed");
    const auto find_elapsed = seconds_since(find_start);
    print(morvek::utils::format("find stat walk of the same tree:   {:.2f} s; quick scan / find: {:.1f}", find_elapsed,
                                elapsed / find_elapsed));
    fs::remove_all(root);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::string dir = "/tmp";
    std::uint32_t block_size = 64 * 1024;
    bool only_quick_scan = false;
    // Arguments are read as flag-value pairs from the first one, so a flag without a value after
    // it is ignored; --only with any value other than quick-scan turns the quick-scan-only mode
    // off.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--dir") == 0) dir = argv[i + 1];
        if (std::strcmp(argv[i], "--block-size") == 0) block_size = static_cast<std::uint32_t>(std::stoul(argv[i + 1]));
        if (std::strcmp(argv[i], "--only") == 0) only_quick_scan = std::strcmp(argv[i + 1], "quick-scan") == 0;
    }
    // QTemporaryDir replaces the X's with a unique name and by default removes the folder and all
    // it holds when it goes out of scope, also after a caught failure.
    QTemporaryDir corpus(QString::fromStdString(dir + "/morvek-patcher-benchmark-XXXXXX"));
    if (!corpus.isValid()) {
        print("cannot make the corpus folder in " + dir);
        return 1;
    }
    const fs::path base(corpus.path().toStdString());
    // Other work on the machine takes processors from the hashing threads; say how much.
    print(morvek::utils::format("{} processors, {} of them for this process, load average {}",
                                std::thread::hardware_concurrency(), morvek::platform::usable_processors(),
                                load_average()));
    try {
        if (!only_quick_scan) {
            full_scan(base, block_size);
            // Block counts grow tenfold so the cost per block shows whether intake and flush stay
            // flat as the count grows.
            for (const int count : {1000, 10000, 100000}) intake(base, count);
        }
        // Runs in every mode; with --only quick-scan it is the only benchmark.
        quick_scan(base, 50000);
    } catch (const std::exception& e) {
        print(std::string("benchmark failed: ") + e.what());
        return 1;
    }
    return 0;
}
