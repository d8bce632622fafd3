// Measures the start of the launcher program on an installed folder, from its exec to the login
// page, by the program's own log stamps: its first log line and "Entered state_login". With --old
// naming another build of the program (an earlier main built in Release), both run against the
// same local service, each in a folder of its own, starts alternated, so that the load of the
// machine weighs on both alike. This build also starts in a folder whose four hashed game files
// (the client executable, "orid.dll", "qodata/custom.qzp" and "qodata/skin.qzp") are sparse files
// of 1 GiB each: the window must not wait for their hashes, so that start is set beside this
// build's start with the small files. After the first start of each program the service's filters
// leave the two packs out of the update, for every program alike.
//
//   ninja -C build-release startup_benchmark Quilmar-Launcher
//   build-release/benchmarks/startup_benchmark --old /path/to/old/Quilmar-Launcher [--runs 7] [--show-log]
//
// --show-log prints the console of each program's last start, its stamps and all.

#include "core/src/config/game_client.h"
#include "utils/src/format.h"

#include "support/launcher_process.h"
#include "support/local_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using morvek::test::launcher_process;

// The first start installs the demo game; later starts find it installed.
constexpr auto install_time_limit = 300s;
constexpr auto start_time_limit = 60s;
constexpr auto login_line = "Entered state_login";
constexpr std::uintmax_t large_game_file_bytes = std::uintmax_t{1} << 30;

void print(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

struct start_times {
    double first_line_ms = 0;
    double login_ms = 0;
};

// The stamp of a log line, "[2026-12-13 11:59:47.123+0000]" after the console's colour codes, as
// milliseconds since the epoch.
std::optional<qint64> stamp_of(const QString& line)
{
    static const QRegularExpression pattern(R"(\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})\+0000\])");
    const auto match = pattern.match(line);
    if (!match.hasMatch()) return std::nullopt;
    auto time = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (!time.isValid()) return std::nullopt;
    time.setTimeZone(QTimeZone::utc());
    return time.toMSecsSinceEpoch();
}

class program_under_test {
public:
    program_under_test(std::string name, const QString& root, const QString& program,
                       const program_under_test* compared_to = nullptr, std::string compared_as = {},
                       bool large_game_files = false)
        : name_(std::move(name)), run_(root, QStringLiteral("launcher"), program), compared_to_(compared_to),
          compared_as_(std::move(compared_as)), large_game_files_(large_game_files)
    {
    }

    const std::string& name() const { return name_; }
    const program_under_test* compared_to() const { return compared_to_; }
    const std::string& compared_as() const { return compared_as_; }
    bool large_game_files() const { return large_game_files_; }
    launcher_process& run() { return run_; }
    std::vector<start_times>& times() { return times_; }
    const QString& last_output() const { return last_output_; }

    // One start on the folder as it is. The stamps are read from the console, where every line
    // goes at once; the log file holds debug lines back until a more important one comes.
    std::optional<start_times> start_once(std::chrono::milliseconds limit)
    {
        const auto exec_ms = QDateTime::currentMSecsSinceEpoch();
        if (!run_.start()) return std::nullopt;
        const bool reached = run_.wait_for_output(login_line, limit);
        const auto output = QString::fromUtf8(run_.output());
        last_output_ = output;
        run_.kill();
        if (!reached) return std::nullopt;
        std::optional<qint64> first;
        std::optional<qint64> login;
        for (const auto& line : output.split(QLatin1Char('\n'))) {
            const auto stamp = stamp_of(line);
            if (!stamp) continue;
            if (!first) first = stamp;
            if (line.contains(QString::fromLatin1(login_line))) {
                login = stamp;
                break;
            }
        }
        if (!first || !login) return std::nullopt;
        return start_times{static_cast<double>(*first - exec_ms), static_cast<double>(*login - exec_ms)};
    }

    // The game files whose fingerprints the launcher takes, made sparse files of 1 GiB.
    bool make_large_game_files()
    {
        const std::filesystem::path game(run_.game_directory().toStdString());
        std::error_code error;
        for (const auto& relative : {morvek::core::game_client::executable_name(),
                                     std::string(morvek::core::game_client::orid_library),
                                     std::string(morvek::core::game_client::custom_pack),
                                     std::string(morvek::core::game_client::skin_pack)}) {
            const auto file = game / relative;
            std::filesystem::create_directories(file.parent_path(), error);
            std::filesystem::remove(file, error);
            { std::ofstream created(file, std::ios::binary); }
            std::filesystem::resize_file(file, large_game_file_bytes, error);
            if (error) return false;
        }
        return true;
    }

    double median_login_ms() const;

private:
    std::string name_;
    launcher_process run_;
    const program_under_test* compared_to_ = nullptr;
    std::string compared_as_;
    bool large_game_files_ = false;
    std::vector<start_times> times_;
    QString last_output_;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double program_under_test::median_login_ms() const
{
    std::vector<double> login;
    for (const auto& t : times_) login.push_back(t.login_ms);
    return median(login);
}

std::string load_average()
{
    std::ifstream load("/proc/loadavg");
    std::string one_minute;
    load >> one_minute;
    return one_minute;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString old_program;
    int runs = 7;
    bool show_log = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--show-log") == 0) show_log = true;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--old") == 0) old_program = QString::fromLocal8Bit(argv[i + 1]);
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }

    QTemporaryDir work;
    morvek::test::local_service service(work.filePath("service"));
    if (!service.start({"--demo"})) {
        print("the local service did not start: " + service.last_error());
        return 1;
    }
    std::vector<std::unique_ptr<program_under_test>> programs;
    if (!old_program.isEmpty()) {
        programs.push_back(std::make_unique<program_under_test>("before", work.filePath("old"), old_program));
    }
    const auto* before = programs.empty() ? nullptr : programs.back().get();
    programs.push_back(
        std::make_unique<program_under_test>("this build", work.filePath("new"), QString(), before, "before"));
    const auto* small_files = programs.back().get();
    programs.push_back(std::make_unique<program_under_test>("1 GiB files", work.filePath("large"), QString(),
                                                            small_files, "small files", true));
    const auto start_unmeasured = [](program_under_test& program, std::chrono::milliseconds limit) {
        if (program.start_once(limit)) return true;
        print(program.name() + " did not reach the login page; its output:\n" + program.run().output().toStdString());
        return false;
    };
    // The first start installs the game and the settings.
    for (auto& program : programs) {
        if (!program->run().installed()) {
            print(program->name() + ": " + program->run().error().toStdString());
            return 1;
        }
        program->run().merge_environment(service.process_environment());
        if (!start_unmeasured(*program, install_time_limit)) return 1;
    }
    // From now on the update leaves the two packs out, as the service's filters may: the start
    // with large ones then measures what the launcher does with them, not an update that puts the
    // published ones back, nor a local patch database that lists 16384 blocks for each.
    auto client_version = service.data().value("clientversion", nlohmann::json::object());
    auto filters = nlohmann::json::array({{{"pattern", "^gamedata/qodata/(custom|skin)\\.qzp$"}, {"type", "ignore"}}});
    for (const auto& filter : client_version.value("gamedata_filters", nlohmann::json::array())) filters.push_back(filter);
    if (!service.set_client_version({{"gamedata_filters", filters}})) {
        print("the local service did not take the filters: " + service.last_error());
        return 1;
    }
    // The next starts warm the caches; the first of them scans the files again, for the new filters.
    for (auto& program : programs) {
        if (program->large_game_files() && !program->make_large_game_files()) {
            print(program->name() + ": the large game files could not be made");
            return 1;
        }
        for (int i = 0; i < 2; ++i) {
            if (!start_unmeasured(*program, start_time_limit)) return 1;
        }
    }

    print(morvek::utils::format("{} processors, load average {} before, {} starts each, alternated",
                                std::thread::hardware_concurrency(), load_average(), runs));
    for (int i = 0; i < runs; ++i) {
        for (auto& program : programs) {
            const auto times = program->start_once(start_time_limit);
            if (!times) {
                print(program->name() + " did not reach the login page");
                return 1;
            }
            program->times().push_back(*times);
        }
    }
    print(morvek::utils::format("load average {} after", load_average()));
    for (auto& program : programs) {
        std::vector<double> first;
        std::vector<double> login;
        for (const auto& t : program->times()) {
            first.push_back(t.first_line_ms);
            login.push_back(t.login_ms);
        }
        const auto login_median = program->median_login_ms();
        std::string ratio;
        if (const auto* baseline = program->compared_to()) {
            ratio = morvek::utils::format(" ({:.2f}x {})", login_median / baseline->median_login_ms(),
                                          program->compared_as());
        }
        print(morvek::utils::format("{:>11}: exec to the first log line {:6.1f} ms, to the login page {:6.1f} ms "
                                    "(median; best {:.1f} ms){}",
                                    program->name(), median(first), login_median,
                                    *std::min_element(login.begin(), login.end()), ratio));
        if (show_log) print(program->last_output().toStdString());
    }
    return 0;
}
