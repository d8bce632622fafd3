// Measures what a patch database costs per file it lists, at 10^4, 10^5 and 10^6 files: an update
// from a downloaded database (read it, scan, compare, take the blocks in, write the files, save) and
// the quick scan of the next start (read the local database, look at every file), with what that
// scan writes. Beside them: what the file system itself takes to create the same files, and a
// `find` stat walk of them. Each count runs in a process of its own, so that its peak resident memory is its own. Last,
// what reading holds for a database whose bulk is one member the reader passes over.
//
//   build/release/benchmarks/patchdb_benchmark [--dir /tmp] [--counts 10000,100000,1000000]
//                                              [--unused-mib 256]

#include "benchmark_support.h"
#include "core/src/patch/file_filter.h"
#include "core/src/patch/patchdb_reader.h"
#include "core/src/patch/patcher.h"
#include "utils/src/format.h"
#include "utils/src/sha1_digest.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// Small blocks, so that a file of a few blocks costs little disk at a million files; what is
// measured is the cost of an entry and its block list, not of the bytes.
constexpr std::uint32_t block_size = 256;
constexpr std::int64_t few_blocks_size = 3 * block_size - 56;
constexpr int files_per_folder = 1000;

std::string relative_path(std::int64_t i)
{
    return morvek::utils::format("data/{:04}/{:07}.bin", i / files_per_folder, i);
}

// The content of file i: reproducible and different in every file, so that no block is shared.
void content_of(std::int64_t i, std::int64_t size, std::vector<std::uint8_t>& out)
{
    out.resize(static_cast<std::size_t>(size));
    std::uint64_t state = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ULL + 1;
    for (auto& byte : out) {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        byte = static_cast<std::uint8_t>((state * 0x2545F4914F6CDD1DULL) >> 56);
    }
}

// The resident set: now, and the highest since the last reset.
std::int64_t status_kib(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key)) return std::stoll(line.substr(std::strlen(key)));
    }
    return -1;
}

// Gives freed memory back and starts a new peak, so that a phase's peak is its own.
std::int64_t reset_peak()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return status_kib("VmRSS:");
}

// The database as a patch server publishes it.
std::string remote_text(std::int64_t count, bool with_blocks)
{
    std::string text = morvek::utils::format(
        "{{\"version\": 1, \"patchdb\": {{\"version\": \"bench\", \"block_size\": {}, \"files\": [", block_size);
    text.reserve(static_cast<std::size_t>(count) * (with_blocks ? 260 : 120));
    std::vector<std::uint8_t> content;
    for (std::int64_t i = 0; i < count; ++i) {
        if (i > 0) text += ", ";
        const auto size = with_blocks ? few_blocks_size : 0;
        content_of(i, size, content);
        std::string blocks;
        for (std::int64_t offset = 0; offset < size; offset += block_size) {
            const auto length = std::min<std::int64_t>(block_size, size - offset);
            blocks += morvek::utils::format("{}\"{}\"", blocks.empty() ? "" : ", ",
                                            sha1_digest::of(content.data() + offset, static_cast<std::size_t>(length)).to_hex());
        }
        text += morvek::utils::format(R"({{"checksum": "{}", "path": "{}", "size": {}, "blocks": [{}]}})",
                                      sha1_digest::of(content.data(), content.size()).to_hex(), relative_path(i),
                                      size, blocks);
    }
    text += "]}}";
    return text;
}

// What the process has written through system calls so far: bytes, and calls that wrote them.
struct written {
    std::int64_t bytes = 0;
    std::int64_t calls = 0;
};

written written_so_far()
{
    std::ifstream io("/proc/self/io");
    written out;
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") out.bytes = value;
        if (key == "syscw:") out.calls = value;
    }
    return out;
}

struct phase {
    double seconds = 0;
    std::int64_t peak_kib = 0;
    // The downloaded database's text, for the update.
    std::int64_t text_bytes = 0;
    written wrote;
};

// What reading the database alone holds at its peak, per byte of its text: the figure behind the
// reader's ceiling.
double read_cost_per_text_byte(std::int64_t count, bool with_blocks)
{
    const auto text = remote_text(count, with_blocks);
    const auto base = reset_peak();
    {
        const auto db = morvek::core::read_patchdb_text(text);
        if (!db) throw std::runtime_error("the database was refused: " + db.error().message);
    }
    return static_cast<double>(status_kib("VmHWM:") - base) * 1024 / static_cast<double>(text.size());
}

// A database of a few files whose bulk is one member the reader does not use, of about mib MiB:
// one text, or a list of empty objects (a run of brackets without a scalar in it).
std::string database_with_unused_member(std::int64_t mib, bool text_member)
{
    const auto bulk = static_cast<std::size_t>(mib) << 20;
    std::string text = R"({"version": 1, "unused": )";
    text.reserve(bulk + 4096);
    if (text_member) {
        text += '"';
        text.append(bulk, 'u');
        text += '"';
    } else {
        text += "[{}";
        while (text.size() + 3 < bulk) text += ",{}";
        text += ']';
    }
    text += R"(, "patchdb": )";
    const auto files = remote_text(10, true);
    // The database member of a published text, cut out of its document.
    const auto start = files.find(R"("patchdb": )") + 11;
    text += files.substr(start, files.size() - start - 1);
    text += '}';
    return text;
}

// Reads such a database in this process and prints its peak per byte of the text.
int run_unused_member(std::int64_t mib, bool text_member)
{
    const auto text = database_with_unused_member(mib, text_member);
    const auto base = reset_peak();
    {
        const auto db = morvek::core::read_patchdb_text(text);
        if (!db) throw std::runtime_error("the database was refused: " + db.error().message);
        if ((*db)->files.size() != 10) throw std::runtime_error("files lost");
    }
    const auto peak_kib = status_kib("VmHWM:") - base;
    print(morvek::utils::format("passed-over member, {:<21} | database of {:.0f} MiB: read {:.2f} B per byte of text "
                                "({:.0f} MiB peak)",
                                text_member ? "one text" : "list of empty objects",
                                static_cast<double>(text.size()) / (1 << 20),
                                static_cast<double>(peak_kib) * 1024 / static_cast<double>(text.size()),
                                static_cast<double>(peak_kib) / 1024));
    return 0;
}

// What the updater does with a downloaded database on a folder that holds none of its files. Its
// peak counts the downloaded text too, held until it is read, as the updater holds the body; the
// time starts once the text is there.
phase update(const fs::path& root, std::int64_t count, bool with_blocks)
{
    const auto base = reset_peak();
    std::int64_t text_bytes = 0;
    clock_type::time_point start;
    {
        std::shared_ptr<patchdb> remote;
        {
            const auto text = remote_text(count, with_blocks);
            text_bytes = static_cast<std::int64_t>(text.size());
            start = clock_type::now();
            auto db = morvek::core::read_patchdb_text(text);
            if (!db) throw std::runtime_error("the database was refused: " + db.error().message);
            remote = std::move(*db);
        }
        patcher p(root, db_path_in(root));
        (void)p.set_remote_db(std::move(remote));
        if (!p.scan_local_files(false, manage_everything(), std::nullopt)) throw std::runtime_error("scan failed");
        if (!p.reuse_local_blocks(std::nullopt)) throw std::runtime_error("reuse failed");
        const auto missing = p.missing_blocks().size();
        if (missing != (with_blocks ? static_cast<std::size_t>(count) * 3 : 0)) {
            throw std::runtime_error("unexpected missing blocks");
        }
        std::vector<std::uint8_t> content;
        for (std::int64_t i = 0; with_blocks && i < count; ++i) {
            content_of(i, few_blocks_size, content);
            for (std::int64_t offset = 0; offset < few_blocks_size; offset += block_size) {
                const auto length = std::min<std::int64_t>(block_size, few_blocks_size - offset);
                std::vector<std::uint8_t> block(content.begin() + offset, content.begin() + offset + length);
                const auto id = sha1_digest::of(block);
                if (!p.accept_block(id, std::move(block), std::nullopt)) throw std::runtime_error("intake failed");
            }
        }
        if (!p.flush(std::nullopt)) throw std::runtime_error("flush failed: " + p.last_failure());
        if (!p.outdated_files().empty()) throw std::runtime_error("files left outdated");
        if (p.local_db_version().is_dirty) throw std::runtime_error("the database is not up to date");
    }
    const auto elapsed = seconds_since(start);
    return {elapsed, status_kib("VmHWM:") - base, text_bytes, {}};
}

// The next start: no update due, every file as the database says.
phase quick_scan(const fs::path& root, std::int64_t count)
{
    const auto base = reset_peak();
    const auto written_before = written_so_far();
    const auto start = clock_type::now();
    {
        patcher p(root, db_path_in(root));
        if (!p.load_local_db()) throw std::runtime_error("no local database");
        if (!p.scan_local_files(false, manage_everything(), std::nullopt)) throw std::runtime_error("quick scan failed");
        if (p.local_db()->files.size() != static_cast<std::size_t>(count)) throw std::runtime_error("files lost");
        p.set_final_flush(false);
    }
    const auto elapsed = seconds_since(start);
    const auto written_after = written_so_far();
    return {elapsed, status_kib("VmHWM:") - base, 0,
            {written_after.bytes - written_before.bytes, written_after.calls - written_before.calls}};
}

// What the file system takes to create the files, written whole, one open, write and close each.
double create_files(const fs::path& root, std::int64_t count, bool with_blocks)
{
    const auto size = with_blocks ? few_blocks_size : 0;
    std::vector<std::vector<std::uint8_t>> contents;
    std::vector<std::uint8_t> content;
    const auto start = clock_type::now();
    for (std::int64_t i = 0; i < count; ++i) {
        const auto path = root / relative_path(i);
        if (i % files_per_folder == 0) fs::create_directories(path.parent_path());
        content_of(i, size, content);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
            throw std::runtime_error("cannot create " + path.string());
        }
        ::close(fd);
    }
    return seconds_since(start);
}

double find_stat_walk(const fs::path& root)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    const auto start = clock_type::now();
    process.start("find", {QString::fromStdString(root.string()), "-printf", "%s %T@\\n"});
    if (!process.waitForFinished(-1) || process.exitCode() != 0) throw std::runtime_error("find failed");
    return seconds_since(start);
}

// One count and kind, in this process: prints one line of figures per file.
int run_one(const fs::path& base, std::int64_t count, bool with_blocks)
{
    const auto kind = with_blocks ? "few blocks" : "empty";
    const auto own_root = base / "fs";
    const auto fs_seconds = create_files(own_root, count, with_blocks);
    fs::remove_all(own_root);

    const auto root = base / "launcher";
    fs::create_directories(root);
    const auto read_cost = read_cost_per_text_byte(count, with_blocks);
    const auto updated = update(root, count, with_blocks);
    const auto scanned = quick_scan(root, count);
    const auto find_seconds = find_stat_walk(root);
    fs::remove_all(root);

    const auto n = static_cast<double>(count);
    const auto us = [n](double seconds) { return seconds * 1e6 / n; };
    const auto bytes = [n](std::int64_t kib) { return static_cast<double>(kib) * 1024 / n; };
    const auto text = static_cast<double>(updated.text_bytes);
    print(morvek::utils::format("{:>8} {:<10} | fs create {:6.1f} us | update {:6.1f} us {:6.0f} B ({:4.1f}x fs)"
                                " per file, {:5.1f} ns {:5.2f} B per byte of text ({:.0f} MiB peak)"
                                " | quick scan {:6.1f} us {:6.0f} B (find {:5.2f} us, {:4.1f}x), wrote {} B in {} calls"
                                " | read {:.2f} B per byte of text",
                                count, kind, us(fs_seconds), us(updated.seconds), bytes(updated.peak_kib),
                                updated.seconds / fs_seconds, updated.seconds * 1e9 / text,
                                static_cast<double>(updated.peak_kib) * 1024 / text,
                                static_cast<double>(updated.peak_kib) / 1024, us(scanned.seconds),
                                bytes(scanned.peak_kib), us(find_seconds), scanned.seconds / find_seconds,
                                scanned.wrote.bytes, scanned.wrote.calls, read_cost));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::string dir = "/tmp";
    std::string counts = "10000,100000,1000000";
    std::int64_t one_count = 0;
    bool one_with_blocks = false;
    std::string unused_mib = "256";
    std::string one_unused;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--dir") == 0) dir = argv[i + 1];
        if (std::strcmp(argv[i], "--counts") == 0) counts = argv[i + 1];
        if (std::strcmp(argv[i], "--one") == 0) one_count = std::stoll(argv[i + 1]);
        if (std::strcmp(argv[i], "--blocks") == 0) one_with_blocks = std::strcmp(argv[i + 1], "1") == 0;
        if (std::strcmp(argv[i], "--unused-mib") == 0) unused_mib = argv[i + 1];
        if (std::strcmp(argv[i], "--one-unused") == 0) one_unused = argv[i + 1];
    }
    if (!one_unused.empty()) {
        try {
            return run_unused_member(std::stoll(unused_mib), one_unused == "text");
        } catch (const std::exception& e) {
            print(std::string("benchmark failed: ") + e.what());
            return 1;
        }
    }
    if (one_count > 0) {
        QTemporaryDir corpus(QString::fromStdString(dir + "/morvek-patchdb-benchmark-XXXXXX"));
        if (!corpus.isValid()) return 1;
        try {
            return run_one(fs::path(corpus.path().toStdString()), one_count, one_with_blocks);
        } catch (const std::exception& e) {
            print(std::string("benchmark failed: ") + e.what());
            return 1;
        }
    }

    print(morvek::utils::format("files listed, kind | time and peak memory per file; block size {} bytes, "
                                "files of a few blocks hold {} bytes",
                                block_size, few_blocks_size));
    for (std::size_t start = 0; start < counts.size();) {
        const auto end = std::min(counts.find(',', start), counts.size());
        const auto count = counts.substr(start, end - start);
        start = end + 1;
        for (const char* with_blocks : {"0", "1"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {"--dir", QString::fromStdString(dir), "--one", QString::fromStdString(count), "--blocks",
                         with_blocks});
            if (!child.waitForFinished(-1) || child.exitCode() != 0) return 1;
        }
    }
    for (const char* kind : {"text", "objects"}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--unused-mib", QString::fromStdString(unused_mib), "--one-unused", kind});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) return 1;
    }
    return 0;
}
