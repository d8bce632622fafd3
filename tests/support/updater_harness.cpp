/*
 * Wraps a core::updater built over a temporary folder context, records every signal it emits into
 * public members, and runs one update check to its end inside a bounded event loop. run clears the
 * records, starts the check, and spins a local loop until update_ok or update_failed has been
 * recorded or the deadline fires. The free functions build update summaries and generate, write,
 * read, block-hash and count test data, so tests can compare file trees and server journals
 * without relying on the updater's own code.
 */
#include "support/updater_harness.h"

#include "core/src/patch/file_filter.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <iterator>
#include <random>

namespace morvek::test {

namespace fs = std::filesystem;

// folders_ is declared before updater_, so the temporary folders exist before the updater is given
// their context.
updater_harness::updater_harness()
    : updater_(std::make_unique<core::updater>(folders_.context()))
{
    updater_->set_launcher_executable(launcher_executable());
    updater_->set_download_retry(quick_download_retry);
    // Each recorder uses the updater as its context object, so its connection ends with the
    // updater.
    QObject::connect(updater_.get(), &core::updater::report_progress, updater_.get(),
                     [this](int percent, int step, int total, int64_t dc, int64_t dt, int64_t nc, int64_t nt) {
                         reports.push_back({percent, step, total, dc, dt, nc, nt});
                     });
    QObject::connect(updater_.get(), &core::updater::report_clientdata_version, updater_.get(),
                     [this](std::optional<std::string> e, std::optional<std::string> c, bool d) {
                         clientdata_versions.push_back({std::move(e), std::move(c), d});
                     });
    QObject::connect(updater_.get(), &core::updater::report_launcherdata_version, updater_.get(),
                     [this](std::optional<std::string> e, std::optional<std::string> c, bool d) {
                         launcherdata_versions.push_back({std::move(e), std::move(c), d});
                     });
    QObject::connect(updater_.get(), &core::updater::update_ok, updater_.get(),
                     [this](bool restart) { ok = restart; });
    QObject::connect(updater_.get(), &core::updater::update_failed, updater_.get(),
                     [this](std::string reason, core::update_failure_t kind) {
                         failures.push_back(std::move(reason));
                         failure_kinds.push_back(kind);
                     });
}

updater_harness::~updater_harness()
{
    // The updater is destroyed before the temporary folders it works in are removed.
    updater_.reset();
}

void updater_harness::clear()
{
    reports.clear();
    clientdata_versions.clear();
    launcherdata_versions.clear();
    ok.reset();
    failures.clear();
    failure_kinds.clear();
}

bool updater_harness::run(const core::clientupdate_shortdata& info, core::updater::version_triple current,
                          bool rescan, std::chrono::milliseconds limit)
{
    clear();
    // A plain event loop, as the program runs one: deliveries are handled as they come.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A run has ended once update_ok has set ok or any failure has been recorded.
    const auto ended = [&] { return ok.has_value() || !failures.empty(); };
    const auto quit_when_ended = [&] {
        if (ended()) loop.quit();
    };
    // Queued, so the quit runs from the loop after the recorders have stored the signal. If the
    // check ends inside check_for_update itself, ended() is already true and the loop is never
    // entered.
    auto ok_connection = QObject::connect(updater_.get(), &core::updater::update_ok, &loop, quit_when_ended,
                                          Qt::QueuedConnection);
    auto failed_connection = QObject::connect(updater_.get(), &core::updater::update_failed, &loop,
                                              quit_when_ended, Qt::QueuedConnection);
    updater_->check_for_update(info, current, rescan);
    if (!ended()) {
        // Only the deadline can stop a loop that gets no result, and then ended() returns false.
        deadline.start(limit);
        loop.exec();
    }
    // Removed so that these connections serve only this run.
    QObject::disconnect(ok_connection);
    QObject::disconnect(failed_connection);
    return ended();
}

// Consecutive duplicates collapse: reported steps 1, 1, 2, 1 give 1, 2, 1.
std::vector<int> updater_harness::steps() const
{
    std::vector<int> out;
    for (const auto& report : reports) {
        if (out.empty() || out.back() != report.step) out.push_back(report.step);
    }
    return out;
}

core::clientupdate_shortdata make_update_info(const std::string& gamedata_rev, const std::string& launcherdata_rev,
                                              core::updater::version_triple launcher_ver)
{
    core::clientupdate_shortdata info;
    info.gamedata_rev = gamedata_rev;
    info.launcherdata_rev = launcherdata_rev;
    info.launcher_ver = launcher_ver;
    // One "m" filter per tree, on "^gamedata/" and "^plugins/"; the parsed result is dereferenced
    // directly.
    info.gamedata_filters = *core::read_file_filters(nlohmann::json::array({{{"pattern", "^gamedata/"}, {"type", "m"}}}));
    info.launcherdata_filters = *core::read_file_filters(nlohmann::json::array({{{"pattern", "^plugins/"}, {"type", "m"}}}));
    return info;
}

std::vector<std::uint8_t> pseudo_random_bytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 engine(seed);
    std::vector<std::uint8_t> out(size);
    // Each byte is the top 8 bits of one 32-bit output, so the same seed always gives the same
    // bytes.
    for (auto& byte : out) byte = static_cast<std::uint8_t>(engine() >> 24);
    return out;
}

bool write_bytes(const fs::path& file, const std::vector<std::uint8_t>& data)
{
    std::error_code ec;
    // A failure to create the folders is not reported here; it shows up as a failed stream, which
    // is what the function returns.
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

std::vector<std::uint8_t> read_bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // A missing file yields an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::vector<std::uint8_t>> read_tree_bytes(const fs::path& folder, const std::string& prefix)
{
    std::map<std::string, std::vector<std::uint8_t>> out;
    std::error_code ec;
    // A missing folder gives an empty map, and an error while iterating ends the scan with what
    // has been read so far. An empty prefix keeps every file.
    if (!fs::is_directory(folder, ec)) return out;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        const std::string relative = fs::relative(it->path(), folder).generic_string();
        if (relative.starts_with(prefix)) out[relative] = read_bytes(it->path());
    }
    return out;
}

std::vector<std::string> block_ids_of(const std::vector<std::uint8_t>& data, std::size_t block_size)
{
    std::vector<std::string> out;
    for (std::size_t offset = 0; offset < data.size(); offset += block_size) {
        // The last block may be shorter: 10 bytes in blocks of 4 give blocks of 4, 4 and 2 bytes,
        // so three ids. Empty data gives no ids.
        const auto length = std::min(block_size, data.size() - offset);
        const QByteArray block(reinterpret_cast<const char*>(data.data() + offset), static_cast<qsizetype>(length));
        out.push_back(QCryptographicHash::hash(block, QCryptographicHash::Sha1).toHex().toStdString());
    }
    return out;
}

std::map<std::string, int> requests_by_path(const nlohmann::json& journal)
{
    std::map<std::string, int> out;
    // Entries without a path are counted under the empty string.
    for (const auto& entry : journal) ++out[entry.value("path", std::string{})];
    return out;
}

int block_requests(const nlohmann::json& journal)
{
    int count = 0;
    for (const auto& entry : journal) {
        // Only entries whose kind is "block" count.
        if (entry.value("kind", std::string{}) == "block") ++count;
    }
    return count;
}

} // namespace morvek::test
