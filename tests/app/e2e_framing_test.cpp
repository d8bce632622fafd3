// The real program as a process against servers whose framing never ends: its peak resident
// memory stays bounded, and the update fails (or the web API reply counts as unreadable) rather
// than waiting for the end.

#include "support/launcher_process_suite.h"
#include "support/memory_watch.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

namespace {

using morvek::test::launcher_process;
using morvek::test::local_service;

// How much the launcher's peak resident memory may grow while it deals with the reply.
constexpr long long peak_memory_bound_kib = 300 * 1024;
// The process's peak resident set in KiB, 0 when it cannot be read.
long long peak_resident_kib(qint64 pid)
{
    return morvek::test::peak_resident_bytes(pid).value_or(0) / 1024;
}

struct framing_row {
    const char* name;
    const char* server;     // "patch" or "api"
    const char* key;        // the switch's key
    const char* framing;
    const char* log_text;   // what the launcher logs once it has given up
};

void PrintTo(const framing_row& row, std::ostream* out) { *out << row.name; }

class e2e_framing_test : public morvek::test::launcher_process_suite<::testing::TestWithParam<framing_row>> {
protected:
    void TearDown() override
    {
        run.kill();
        service->release_waits();
    }

};

TEST_P(e2e_framing_test, the_launcher_gives_up_with_bounded_memory)
{
    const auto& row = GetParam();
    const nlohmann::json framing = {{"endless_framing", row.framing}};
    ASSERT_TRUE(std::string(row.server) == "api" ? service->set_api_switch(row.key, framing)
                                                 : service->set_patch_switch(row.key, framing));
    ASSERT_TRUE(run.start()) << run.error().toStdString();
    // What the program holds before any reply has come: the sanitizers' share of it is large, and
    // not the launcher's.
    ASSERT_TRUE(run.wait_for_log("Requesting patch information")) << run.output().toStdString();
    const long long before = peak_resident_kib(run.pid());
    // The framing never ends: a launcher that waits for it never logs this. A download gives up
    // only after its last attempt, the program's own waits of seconds between them included.
    const bool gave_up = run.wait_for_log(QString::fromLatin1(row.log_text));
    const long long peak = peak_resident_kib(run.pid());
    std::printf("[ peak memory ] %s: launcher process %lld MiB, %lld MiB before the reply\n", row.name,
                peak / 1024, before / 1024);
    ASSERT_TRUE(gave_up) << run.log_text().toStdString();
    ASSERT_GT(before, 0) << "the launcher's peak resident memory could not be read";
    EXPECT_LT(peak - before, peak_memory_bound_kib);
}

INSTANTIATE_TEST_SUITE_P(
    rows, e2e_framing_test,
    ::testing::Values(
        framing_row{"database_chunk_extension", "patch", "db", "chunk_extension", "Download error: /launcher.qpdb"},
        framing_row{"database_header_line", "patch", "db", "header_line", "Download error: /launcher.qpdb"},
        framing_row{"database_status_line", "patch", "db", "status_line", "Download error: /launcher.qpdb"},
        framing_row{"web_api_chunk_extension", "api", "patchinfo", "chunk_extension",
                    "The patch information reply brought more framing than its body allows"},
        framing_row{"web_api_header_line", "api", "patchinfo", "header_line", "The patch information request failed"},
        framing_row{"web_api_status_line", "api", "patchinfo", "status_line",
                    "The patch information request failed"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
