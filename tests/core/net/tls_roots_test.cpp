// The extra trusted roots named by QUILMAR_CA_FILE are outside input: whatever the name leads to,
// making a client ends, a warning names the file and why it was not taken, and transfers go on
// with the system's roots.

#include "core/src/net/http_client.h"

#include "support/bounded_run.h"
#include "support/log_capture.h"
#include "support/service_suite.h"

#include <QNetworkReply>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using morvek::core::http_client;
using morvek::core::http_request;
using morvek::core::http_result;

struct roots_file_row {
    const char* name;
    // Makes what the variable names, in the folder given, and returns its path.
    std::function<fs::path(const fs::path&)> make;
    // The reason the warning gives.
    const char* reason;
};

void PrintTo(const roots_file_row& row, std::ostream* out)
{
    *out << row.name;
}

fs::path fifo(const fs::path& folder)
{
    const auto path = folder / "roots.pem";
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
}

fs::path device_without_end(const fs::path&)
{
    return "/dev/zero";
}

// Sparse: gigabytes named, none of them on the disk.
fs::path file_of_gigabytes(const fs::path& folder)
{
    const auto path = folder / "roots.pem";
    std::ofstream{path};
    fs::resize_file(path, std::uintmax_t{5} << 30);
    return path;
}

fs::path folder_of_its_own(const fs::path& folder)
{
    const auto path = folder / "roots.pem";
    fs::create_directory(path);
    return path;
}

fs::path empty_file(const fs::path& folder)
{
    const auto path = folder / "roots.pem";
    std::ofstream{path};
    return path;
}

fs::path text_without_a_certificate(const fs::path& folder)
{
    const auto path = folder / "roots.pem";
    std::ofstream{path} << "not a certificate\n";
    return path;
}

class tls_roots_file : public morvek::test::service_suite<::testing::TestWithParam<roots_file_row>> {};

TEST_P(tls_roots_file, is_named_in_a_warning_and_the_system_roots_serve)
{
    const auto& row = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto named = row.make(fs::path(folder.path().toStdString()));
    qputenv("QUILMAR_CA_FILE", QByteArray::fromStdString(named.string()));
    morvek::test::log_capture log;

    // The suite's own CA file, trusted by the other tests, comes back for them.
    const auto restore = qScopeGuard([] { service_->set_env(); });

    // The roots are read when the client is made; a read that waits on a FIFO or follows a device
    // for ever never ends.
    std::unique_ptr<http_client> client;
    morvek::test::finish_here_within(morvek::test::must_happen_within, "reading the extra trusted roots",
                                     [&] { client = std::make_unique<http_client>(); });

    const auto warnings = log.lines();
    const auto named_with_reason = std::count_if(warnings.begin(), warnings.end(), [&](const std::string& line) {
        return line.find(" W: ") != std::string::npos && line.find(named.string()) != std::string::npos &&
               line.find(row.reason) != std::string::npos;
    });
    EXPECT_EQ(named_with_reason, 1) << "one warning names the file and why";

    // The test service's certificate is signed by the test CA only, which the system does not
    // trust: the transfer runs, and ends at the handshake.
    std::optional<http_result> result;
    client->start(http_request{service_->patch_url() + "/missing.qpdb", "test", {}, std::nullopt, 1024 * 1024},
                  [&](http_result done) { result = std::move(done); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, morvek::test::must_happen_within_ms));
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().reply_error, QNetworkReply::SslHandshakeFailedError);
}

INSTANTIATE_TEST_SUITE_P(
    rows, tls_roots_file,
    ::testing::Values(roots_file_row{"fifo", fifo, "No such device or address"},
                      roots_file_row{"device_without_end", device_without_end, "No such device or address"},
                      roots_file_row{"file_of_gigabytes", file_of_gigabytes, "File too large"},
                      roots_file_row{"folder", folder_of_its_own, "Is a directory"},
                      roots_file_row{"empty_file", empty_file, "The file is empty"},
                      roots_file_row{"text_without_a_certificate", text_without_a_certificate, "hold no certificate"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
