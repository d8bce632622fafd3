// Measures a fresh install of the game data from the local patch server against curl fetching the
// same block URLs three at a time, in one run: MB/s of both and their ratio, the bytes the update
// downloaded (which must equal the distinct missing blocks) and the peak memory of the process.
// Makes its corpus under /tmp (or the folder given with --dir) and deletes it.
//
//   update_benchmark [--mib N] [--block-kib K] [--dir FOLDER]

#include "core/src/update/download_request.h"
#include "core/src/update/updater.h"
#include "core/src/update/updater_download_worker.h"
#include "core/src/update/updater_step.h"
#include "utils/src/format.h"

#include "support/local_service.h"
#include "support/updater_harness.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

// Flushing after each line makes progress show at once when output goes to a pipe or file.
void print(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

long peak_rss_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in KiB, hence the /1024 where it is printed in MiB.
    return usage.ru_maxrss;
}

// Incompressible, reproducible, and without repeated blocks.
void write_random_file(const fs::path& path, std::int64_t size, std::uint64_t seed)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The 1 MiB buffer is a multiple of 8, so the inner loop fills every byte without a tail case.
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
    // The whole buffer is refilled from the running state for each chunk, so every chunk of a file
    // differs from the ones before it.
    for (std::int64_t left = size; left > 0;) {
        for (std::size_t i = 0; i + 8 <= buffer.size(); i += 8) {
            state ^= state >> 12;
            state ^= state << 25;
            state ^= state >> 27;
            const auto value = state * 0x2545F4914F6CDD1DULL;
            std::memcpy(buffer.data() + i, &value, 8);
        }
        // Only the last chunk is cut: the 4096-byte launcher file writes the first 4096 bytes of
        // one refill.
        const auto chunk = static_cast<std::streamsize>(std::min<std::int64_t>(left, buffer.size()));
        out.write(reinterpret_cast<const char*>(buffer.data()), chunk);
        left -= chunk;
    }
}

struct options {
    std::int64_t mib = 256;
    std::int64_t block_kib = 256;
    fs::path dir = "/tmp";
};

// Reads flag-value pairs from the first argument; unknown flags are skipped and a non-number value
// for --mib or --block-kib throws from std::stoll.
options parse(int argc, char** argv)
{
    options result;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--mib") result.mib = std::stoll(argv[i + 1]);
        else if (key == "--block-kib") result.block_kib = std::stoll(argv[i + 1]);
        else if (key == "--dir") result.dir = argv[i + 1];
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const options opts = parse(argc, argv);
    // The default 256 KiB gives 262144-byte blocks.
    const std::int64_t block_size = opts.block_kib * 1024;

    QTemporaryDir work(QString::fromStdString((opts.dir / "quilmar-update-bench-XXXXXX").string()));
    if (!work.isValid()) {
        print("cannot make a work folder");
        return 1;
    }
    // Set before the service and the harness start, so this process and the processes it starts
    // find their runtime folder inside the work folder, which goes away with it.
    qputenv("XDG_RUNTIME_DIR", work.filePath("runtime").toUtf8());
    fs::create_directories(work.filePath("runtime").toStdString());

    morvek::test::local_service service(work.filePath("service"));
    if (!service.start()) {
        print("the local service did not start: " + service.last_error());
        return 1;
    }
    service.set_env();

    // The corpus: files of 32 MiB (the last one shorter) under gamedata/, and one small launcher file.
    const fs::path game_source = work.filePath("game").toStdString();
    const fs::path launcher_source = work.filePath("launcher").toStdString();
    // 256 MiB makes 8 files of 32 MiB; --mib 100 makes 4 files, the last of 4 MiB.
    const std::int64_t total = opts.mib << 20;
    const std::int64_t file_size = std::int64_t{32} << 20;
    int files = 0;
    for (std::int64_t offset = 0; offset < total; offset += file_size, ++files) {
        write_random_file(game_source / "gamedata/data" / ("pack" + std::to_string(files) + ".qzp"),
                          std::min(file_size, total - offset), 1000 + files);
    }
    write_random_file(launcher_source / "plugins/lib.so", 4096, 7);
    // The game data is cut into blocks of the chosen size; the launcher tree uses 4096-byte
    // blocks, so its single 4096-byte file is one block.
    const auto built = service.build_patchdb(QString::fromStdString(game_source.string()), "client",
                                             static_cast<std::uint32_t>(block_size), "bench");
    // Both databases must report ok; only the game build's reply is printed on failure.
    if (!built.value("ok", false) || !service.build_patchdb(QString::fromStdString(launcher_source.string()),
                                                            "launcher", 4096, "bench").value("ok", false)) {
        print("building the patch databases failed: " + built.dump());
        return 1;
    }

    // Every distinct block of the game data, from the database the server publishes.
    std::set<std::string> ids;
    {
        std::ifstream in(service.patch_root() + "/client.qpdb");
        const auto db = nlohmann::json::parse(in, nullptr, false);
        for (const auto& file : db["patchdb"]["files"]) {
            for (const auto& id : file["blocks"]) ids.insert(id.get<std::string>());
        }
    }
    std::int64_t distinct_bytes = 0;
    for (const auto& id : ids) {
        // Sums the size of each distinct block file under the patch root; every rate below divides
        // by this total, and the final byte check compares against it.
        distinct_bytes += static_cast<std::int64_t>(
            fs::file_size(service.patch_root() + morvek::core::block_resource(id)));
    }
    {
        QFile load("/proc/loadavg");
        if (load.open(QIODevice::ReadOnly)) {
            print(morvek::utils::format("{} processors, load average {}", QThread::idealThreadCount(),
                                        load.readAll().split(' ').value(0).toStdString()));
        }
    }
    print(morvek::utils::format("corpus: {} MiB in {} files, block size {} KiB, {} distinct blocks ({} bytes)",
                                opts.mib, files, opts.block_kib, ids.size(), distinct_bytes));

    // curl, three transfers at a time over the same URLs: once into /dev/null, once into files (the
    // update has to write what it fetches, too).
    const auto run_curl = [&](bool to_disk) -> double {
        const QString url_file = work.filePath(to_disk ? "urls-disk.txt" : "urls-null.txt");
        const fs::path out_dir = work.filePath("curl-out").toStdString();
        fs::remove_all(out_dir);
        fs::create_directories(out_dir);
        {
            std::ofstream out(url_file.toStdString());
            for (const auto& id : ids) {
                out << "url = \"" << service.patch_url() << morvek::core::block_resource(id) << "\"\n"
                    << "output = \"" << (to_disk ? (out_dir / id).string() : std::string("/dev/null")) << "\"\n";
            }
        }
        QProcess curl;
        curl.setStandardOutputFile(QProcess::nullDevice());
        curl.setStandardErrorFile(QProcess::nullDevice());
        const auto start = clock_type::now();
        curl.start("curl", {"--silent", "--fail", "--parallel", "--parallel-max", "3", "--cacert",
                            QString::fromStdString(service.ca_file()), "--config", url_file});
        // Waits up to 10 s for curl to start and 600 s to finish; any failure returns -1.
        if (!curl.waitForStarted(10'000) || !curl.waitForFinished(600'000) || curl.exitCode() != 0) return -1;
        const double seconds = seconds_since(start);
        fs::remove_all(out_dir);
        return static_cast<double>(distinct_bytes) / (1 << 20) / seconds;
    };
    // Best of three everywhere: the machine is shared, and a single run says more about the load.
    constexpr int rounds = 3;
    double curl_rate = 0;
    double curl_disk_rate = 0;
    // A failed round returns -1 and max keeps the better earlier rate, so the check below only
    // fails when all three rounds fail for one mode.
    for (int round = 0; round < rounds; ++round) {
        curl_rate = std::max(curl_rate, run_curl(false));
        curl_disk_rate = std::max(curl_disk_rate, run_curl(true));
    }
    if (curl_rate <= 0 || curl_disk_rate <= 0) {
        print("curl failed");
        return 1;
    }
    // Returns 1 without a message if the journal cannot be cleared.
    if (!service.clear_journal()) return 1;

    // The three download workers alone, fed the same URLs through their queue: the network part
    // of the update without writing anything.
    double workers_rate = 0;
    for (int round = 0; round < rounds; ++round) {
        // The three workers share one queue and one mutex, so each block id is taken from the
        // queue by only one of them.
        auto mutex = std::make_shared<std::mutex>();
        auto queue = std::make_shared<morvek::core::download_queue>();
        for (const auto& id : ids) {
            queue->push_back({morvek::core::block_resource(id), morvek::core::queue_file_type_t::data_block, id, 1});
        }
        std::vector<std::unique_ptr<QThread>> threads;
        std::vector<std::unique_ptr<morvek::core::updater_download_worker>> workers;
        std::size_t received = 0;
        std::int64_t received_bytes = 0;
        // The receiver object lives in the main thread, so the signals from worker threads are
        // queued to it and the counters are only touched on the main thread.
        QObject context;
        for (int i = 0; i < 3; ++i) {
            threads.push_back(std::make_unique<QThread>());
            threads.back()->start();
            workers.push_back(std::make_unique<morvek::core::updater_download_worker>(
                threads.back().get(), service.patch_url(), "Quilmar Launcher benchmark", mutex, queue));
            QObject::connect(workers.back().get(), &morvek::core::updater_download_worker::data_block_downloaded,
                             &context, [&](const std::string&, const morvek::core::shared_bytes& data, std::uint64_t) {
                                 ++received;
                                 received_bytes += data ? static_cast<std::int64_t>(data->size()) : 0;
                             });
        }
        const auto start = clock_type::now();
        // Calls start through the event loop of the thread each worker object belongs to, after
        // the clock has started.
        for (auto& worker : workers) QMetaObject::invokeMethod(worker.get(), [w = worker.get()] { w->start(); });
        // qWaitFor keeps the main event loop running, which is what delivers the queued block
        // signals; it gives up after 600 s.
        const bool all = QTest::qWaitFor([&] { return received == ids.size(); }, 600'000);
        const double seconds = seconds_since(start);
        // Threads are stopped and joined before the workers are destroyed.
        for (auto& thread : threads) {
            thread->quit();
            thread->wait();
        }
        workers.clear();
        // Both the block count and the byte total must match, so a short or empty block fails the
        // round.
        if (!all || received_bytes != distinct_bytes) {
            print("the download workers did not fetch every block");
            return 1;
        }
        workers_rate = std::max(workers_rate, static_cast<double>(received_bytes) / (1 << 20) / seconds);
        if (!service.clear_journal()) return 1;
    }

    // The updater: a fresh install into an empty launcher folder, from the check to update_ok.
    const long rss_before = peak_rss_kib();
    double update_seconds = 0;
    double update_rate = 0;
    std::int64_t downloaded = 0;
    for (int round = 0; round < rounds; ++round) {
        if (!service.clear_journal()) return 1;
        // A new harness each round; the rate is taken from the start of the check to the end of
        // the run.
        morvek::test::updater_harness harness;
        const auto update_start = clock_type::now();
        const bool ended = harness.run(morvek::test::make_update_info("bench", "bench"), {5, 0, 10}, false,
                                       std::chrono::minutes(10));
        const double seconds = seconds_since(update_start);
        if (!ended || harness.ok != std::optional<bool>(false)) {
            print("the update did not succeed: "
                  + (harness.failures.empty() ? std::string("timeout") : harness.failures[0]));
            return 1;
        }
        std::int64_t bytes = 0;
        // Counts block bytes from the service's journal, cleared at the start of the round, so
        // only this round's downloads are summed.
        for (const auto& entry : service.journal("patch")) {
            if (entry.value("kind", std::string{}) == "block") bytes += entry.value("bytes", std::int64_t{0});
        }
        const double rate = static_cast<double>(bytes) / (1 << 20) / seconds;
        // Time, rate and byte count all come from the fastest round, so they describe the same
        // run.
        if (rate > update_rate) {
            update_rate = rate;
            update_seconds = seconds;
            downloaded = bytes;
        }
    }
    // The launcher's one block is part of the download too.
    const std::int64_t launcher_bytes = 4096;

    print("best of three runs each:");
    print(morvek::utils::format("curl (3 parallel) into /dev/null: {:.1f} MB/s", curl_rate));
    print(morvek::utils::format("curl (3 parallel) into files: {:.1f} MB/s", curl_disk_rate));
    print(morvek::utils::format("download workers alone (3 threads): {:.1f} MB/s", workers_rate));
    print(morvek::utils::format("updater fresh install: {:.2f} s, {:.1f} MB/s (download, write and flush)",
                                update_seconds, update_rate));
    print(morvek::utils::format("ratio updater / curl: {:.2f} (against curl into files: {:.2f})",
                                update_rate / curl_rate, update_rate / curl_disk_rate));
    // Removes the launcher's one 4096-byte block so the figure compares with the game data's
    // distinct blocks alone.
    print(morvek::utils::format("bytes downloaded: {} (distinct missing blocks: {}, {})", downloaded - launcher_bytes,
                                distinct_bytes,
                                downloaded - launcher_bytes == distinct_bytes ? "equal" : "DIFFERENT"));
    print(morvek::utils::format("peak memory: {} MiB (before the update: {} MiB; flush buffer bound: {} MiB)",
                                peak_rss_kib() / 1024, rss_before / 1024, 256 * block_size >> 20));
    // The exit status is 0 only when the bytes the update downloaded match the distinct blocks
    // exactly.
    return downloaded - launcher_bytes == distinct_bytes ? 0 : 1;
}
