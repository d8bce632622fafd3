// Measures the start of the launcher program on an installed folder, from its exec to the login
// page, by the program's own log stamps: its first log line and "Entered state_login". With --old
// naming another build of the program (an earlier main built in Release), both run against the
// same local service, each in a folder of its own, starts alternated, so that the load of the
// machine weighs on both alike.
//
//   ninja -C build-release startup_benchmark Quilmar-Launcher
//   build-release/benchmarks/startup_benchmark --old /path/to/old/Quilmar-Launcher [--runs 7] [--show-log]
//
// --show-log prints the console of each program's last start, its stamps and all.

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
    program_under_test(std::string name, const QString& root, const QString& program)
        : name_(std::move(name)), run_(root, QStringLiteral("launcher"), program)
    {
    }

    const std::string& name() const { return name_; }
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

private:
    std::string name_;
    launcher_process run_;
    std::vector<start_times> times_;
    QString last_output_;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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
    programs.push_back(std::make_unique<program_under_test>("this build", work.filePath("new"), QString()));
    for (auto& program : programs) {
        if (!program->run().installed()) {
            print(program->name() + ": " + program->run().error().toStdString());
            return 1;
        }
        program->run().merge_environment(service.process_environment());
        // The first start installs the game and the settings; the second warms the caches.
        for (int i = 0; i < 2; ++i) {
            if (!program->start_once(i == 0 ? install_time_limit : start_time_limit)) {
                print(program->name() + " did not reach the login page; its output:\n"
                      + program->run().output().toStdString());
                return 1;
            }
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
    std::optional<double> before;
    for (auto& program : programs) {
        std::vector<double> first;
        std::vector<double> login;
        for (const auto& t : program->times()) {
            first.push_back(t.first_line_ms);
            login.push_back(t.login_ms);
        }
        const auto login_median = median(login);
        std::string ratio;
        if (before) ratio = morvek::utils::format(" ({:.2f}x before)", login_median / *before);
        print(morvek::utils::format("{:>10}: exec to the first log line {:6.1f} ms, to the login page {:6.1f} ms "
                                    "(median; best {:.1f} ms){}",
                                    program->name(), median(first), login_median,
                                    *std::min_element(login.begin(), login.end()), ratio));
        if (!before) before = login_median;
        if (show_log) print(program->last_output().toStdString());
    }
    return 0;
}
