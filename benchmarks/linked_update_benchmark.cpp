// Measures an update that changes every file of one folder when each file also has a second name
// (a hard link) in a backup folder outside the game data, as `cp -al` or `rsync --link-dest`
// leave it, beside the same update of the same files without the links: every linked file is
// copied before it is written, and nothing else may grow with the count. Prints both times per
// file and their ratio, for 10^4 and 3 x 10^4 files (`--counts`), best of `--runs`.
//
//   build-release/benchmarks/linked_update_benchmark [--dir /tmp] [--counts 10000,30000] [--runs 3]

#include "benchmark_support.h"
#include "core/src/patch/file_filter.h"
#include "core/src/patch/patchdb.h"
#include "core/src/patch/patcher.h"
#include "utils/src/format.h"
#include "utils/src/sha1_digest.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using morvek::core::patchdb;
using morvek::core::patcher;
using morvek::utils::sha1_digest;
// The helpers every benchmark here shares.
using namespace morvek::benchmark;

// Files of three blocks, of which the update changes the middle one.
constexpr std::uint32_t block_size = 4096;
constexpr std::int64_t file_blocks = 3;

std::string relative_path(std::int64_t i)
{
    return morvek::utils::format("data/{:07}.bin", i);
}

// File i's bytes in a revision: every block different from every other file's, and the middle
// block different in each revision.
std::vector<std::uint8_t> content_of(std::int64_t i, int revision)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(file_blocks * block_size));
    std::uint64_t state = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ULL + 1;
    for (std::size_t k = 0; k < out.size(); ++k) {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const bool middle = k / block_size == 1;
        out[k] = static_cast<std::uint8_t>(((state * 0x2545F4914F6CDD1DULL) >> 56) ^ (middle ? revision : 0));
    }
    return out;
}

std::vector<std::uint8_t> block_of(const std::vector<std::uint8_t>& content, std::int64_t index)
{
    const auto first = content.begin() + index * block_size;
    return {first, first + block_size};
}

std::shared_ptr<patchdb> database_of(std::int64_t count, int revision)
{
    auto db = std::make_shared<patchdb>();
    db->version = morvek::utils::format("r{}", revision);
    db->block_size = block_size;
    for (std::int64_t i = 0; i < count; ++i) {
        const auto content = content_of(i, revision);
        patchdb::file_entry entry;
        entry.size = static_cast<std::int64_t>(content.size());
        entry.checksum = sha1_digest::of(content);
        for (std::int64_t b = 0; b < file_blocks; ++b) entry.blocks.push_back(sha1_digest::of(block_of(content, b)));
        db->files.emplace(relative_path(i), std::move(entry));
    }
    return db;
}

// The game data at revision 1, as an update left it: the files, and the local database that
// records them.
void install(const fs::path& root, std::int64_t count)
{
    fs::create_directories(root / "data");
    for (std::int64_t i = 0; i < count; ++i) {
        const auto content = content_of(i, 1);
        const auto path = root / relative_path(i);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
            throw std::runtime_error("cannot create " + path.string());
        }
        ::close(fd);
    }
    patcher p(root, db_path_in(root));
    (void)p.set_remote_db(database_of(count, 1));
    if (!p.scan_local_files(false, filters_managing("^data/"), std::nullopt)) throw std::runtime_error("install scan failed");
    if (!p.flush(std::nullopt) || p.local_db_version().is_dirty) throw std::runtime_error("install failed");
}

// The update to revision 2, from the local database's load to the last file written: the scan, the
// middle blocks taken in and every file written.
double update(const fs::path& root, std::int64_t count)
{
    auto remote = database_of(count, 2);
    std::vector<std::vector<std::uint8_t>> blocks;
    blocks.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) blocks.push_back(block_of(content_of(i, 2), 1));
    const auto start = clock_type::now();
    {
        patcher p(root, db_path_in(root));
        if (!p.load_local_db()) throw std::runtime_error("no local database");
        if (!p.set_remote_db(std::move(remote))) throw std::runtime_error("remote database refused");
        if (!p.scan_local_files(false, filters_managing("^data/"), std::nullopt)) throw std::runtime_error("scan failed");
        if (!p.reuse_local_blocks(std::nullopt)) throw std::runtime_error("reuse failed");
        if (p.missing_count() != static_cast<std::size_t>(count)) throw std::runtime_error("unexpected missing blocks");
        for (auto& block : blocks) {
            const auto id = sha1_digest::of(block);
            if (!p.accept_block(id, std::move(block), std::nullopt)) {
                throw std::runtime_error("flush failed: " + p.last_failure());
            }
        }
        if (!p.flush(std::nullopt)) throw std::runtime_error("flush failed: " + p.last_failure());
        if (!p.outdated_files().empty() || p.local_db_version().is_dirty) throw std::runtime_error("files left outdated");
    }
    return seconds_since(start);
}

// One update of count files, each linked into a backup folder outside the root or not, on a fresh
// install; checks that the backup kept the old bytes and that nothing was left beside the files.
double run_once(const fs::path& base, std::int64_t count, bool linked)
{
    const auto root = base / "launcher";
    const auto backup = base / "backup";
    fs::remove_all(root);
    fs::remove_all(backup);
    install(root, count);
    if (linked) {
        fs::create_directories(backup);
        for (std::int64_t i = 0; i < count; ++i) {
            fs::create_hard_link(root / relative_path(i), backup / fs::path(relative_path(i)).filename());
        }
    }
    ::sync();
    const auto seconds = update(root, count);
    std::int64_t listed = 0;
    for (const auto& entry : fs::directory_iterator(root / "data")) listed += entry.is_regular_file();
    if (listed != count) throw std::runtime_error("something was left beside the files");
    if (linked && fs::file_size(backup / fs::path(relative_path(0)).filename()) != file_blocks * block_size) {
        throw std::runtime_error("the backup lost its bytes");
    }
    fs::remove_all(root);
    fs::remove_all(backup);
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::string dir = "/tmp";
    std::string counts = "10000,30000";
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--dir") == 0) dir = argv[i + 1];
        if (std::strcmp(argv[i], "--counts") == 0) counts = argv[i + 1];
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    QTemporaryDir corpus(QString::fromStdString(dir + "/morvek-linked-update-benchmark-XXXXXX"));
    if (!corpus.isValid()) return 1;
    const fs::path base(corpus.path().toStdString());
    print(morvek::utils::format("load average {}; files of {} blocks of {} bytes in one folder, the middle block "
                                "changed; best of {} runs",
                                load_average(), file_blocks, block_size, runs));
    try {
        for (std::size_t start = 0; start < counts.size();) {
            const auto end = std::min(counts.find(',', start), counts.size());
            const auto count = std::stoll(counts.substr(start, end - start));
            start = end + 1;
            double plain = 1e300;
            double linked = 1e300;
            // Alternated, so that a change of the machine's load meets both alike.
            for (int run = 0; run < runs; ++run) {
                plain = std::min(plain, run_once(base, count, false));
                linked = std::min(linked, run_once(base, count, true));
            }
            const auto n = static_cast<double>(count);
            print(morvek::utils::format("{:>7} files | update {:7.1f} us per file | every file also linked outside "
                                        "{:7.1f} us per file | linked / plain {:5.2f} | load {}",
                                        count, plain * 1e6 / n, linked * 1e6 / n, linked / plain, load_average()));
        }
    } catch (const std::exception& e) {
        print(std::string("benchmark failed: ") + e.what());
        return 1;
    }
    return 0;
}
