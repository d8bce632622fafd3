/*
 * Tests the local HTTPS service the other tests run against, and the helper that installs a
 * recording executable. Each service test's SetUp starts the service first. It then writes a
 * one-file source tree and builds a patch database from it, which the tests fetch through
 * `https_get`. The tests check what came back and what the service's "patch" journal recorded:
 * path, status, headers and any switch that applied. The second fixture installs the executable
 * into a temporary folder and configures a `QProcess` to start it. The tests then read the start
 * and end events it writes.
 */
#include "support/local_service.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using morvek::test::local_service;

// Sent as the User-Agent by `https_get`; the first test then looks for this exact value among the
// headers the journal recorded.
constexpr auto user_agent = "Quilmar-Launcher v.5.0.10 (Linux; fixture test)";

// Outcome of one `https_get`. `error`, `status` and `body` are filled only when `finished` is
// true; otherwise they keep these defaults.
struct fetched
{
    QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
    int status = 0;
    QByteArray body;
    bool finished = false;
};

// One GET that trusts only the service's CA, waited for with a bounded local loop.
fetched https_get(const local_service& service, const std::string& resource)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QString::fromStdString(service.patch_url() + resource)));
    auto tls = QSslConfiguration::defaultConfiguration();
    // Replaces the default CA list with only the certificates read from `ca_file()`, so a server
    // certificate that chain does not cover fails the handshake.
    tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(service.ca_file())));
    request.setSslConfiguration(tls);
    request.setRawHeader("User-Agent", user_agent);

    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Whichever comes first, the reply's end or the timer, quits the loop; `isFinished()` below
    // tells the two apart.
    QTimer::singleShot(morvek::test::must_happen_within_ms, &loop, &QEventLoop::quit);
    loop.exec();

    fetched result;
    result.finished = reply->isFinished();
    if (result.finished) {
        result.error = reply->error();
        // Reads as 0 when the reply carries no HTTP status, for example after a failed handshake.
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
    }
    else {
        // On a timeout the reply is stopped before it is deleted.
        reply->abort();
    }
    delete reply;
    return result;
}

class local_service_test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(service.start()) << service.last_error();
        QDir().mkpath(dir.filePath("source/gamedata"));
        QFile file(dir.filePath("source/gamedata/data.qzp"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(10000, 'q'));
        file.close();
        // 4096-byte blocks split the 10000-byte file into 4096 + 4096 + 1808, hence 3 blocks.
        // "rev-7" comes back as the database's version and as `clientversion.gamedata_rev`.
        const auto summary = service.build_patchdb(dir.filePath("source"), "client", 4096, "rev-7");
        ASSERT_TRUE(summary.value("ok", false)) << summary.dump();
        ASSERT_EQ(summary["blocks"], 3);
    }

    QTemporaryDir dir;
    // `dir` is declared first, so it is constructed before `service` reads `dir.path()` and
    // destroyed after it.
    local_service service{dir.path() + "/work"};
};

TEST_F(local_service_test, serves_the_patch_database_over_https_and_journals_the_request)
{
    ASSERT_TRUE(QFile::exists(QString::fromStdString(service.ca_file())));
    const auto result = https_get(service, "/client.qpdb");
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(result.error, QNetworkReply::NoError);
    EXPECT_EQ(result.status, 200);

    // With exceptions off, malformed JSON yields a discarded value rather than a throw, and
    // `is_object()` then fails the test.
    const auto document = nlohmann::json::parse(result.body.toStdString(), nullptr, false);
    ASSERT_TRUE(document.is_object());
    EXPECT_EQ(document["version"], 1);
    EXPECT_EQ(document["patchdb"]["version"], "rev-7");
    EXPECT_EQ(document["patchdb"]["files"][0]["path"], "gamedata/data.qzp");
    EXPECT_EQ(service.data()["clientversion"]["gamedata_rev"], "rev-7");

    const auto journal = service.journal("patch");
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0]["path"], "/client.qpdb");
    EXPECT_EQ(journal[0]["status"], 200);
    bool agent_seen = false;
    // Each journal header is a [name, value] pair.
    for (const auto& header : journal[0]["headers"])
        agent_seen = agent_seen || (header[0] == "User-Agent" && header[1] == user_agent);
    EXPECT_TRUE(agent_seen);
}

TEST_F(local_service_test, a_switch_fails_a_resource_the_given_number_of_times)
{
    // "times" 1 makes only the next request fail with 500. The second request is served normally,
    // and its journal entry has a null switch.
    ASSERT_TRUE(service.set_patch_switch("/client.qpdb", {{"fail", 500}, {"times", 1}}));
    const auto first = https_get(service, "/client.qpdb");
    ASSERT_TRUE(first.finished);
    // Qt reports a 500 as a network error yet still carries the status code.
    EXPECT_NE(first.error, QNetworkReply::NoError);
    EXPECT_EQ(first.status, 500);

    const auto second = https_get(service, "/client.qpdb");
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.error, QNetworkReply::NoError);

    const auto journal = service.journal("patch");
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0]["status"], 500);
    EXPECT_FALSE(journal[0]["switch"].is_null());
    EXPECT_TRUE(journal[1]["switch"].is_null());
}

TEST_F(local_service_test, serves_a_placed_launcher_with_its_signature)
{
    const QByteArray executable("new launcher bytes");
    // The three version numbers appear in `launcher_ver` and in the file names requested below.
    const auto placed = service.place_launcher(executable, 5, 0, 11);
    ASSERT_TRUE(placed.value("ok", false)) << placed.dump();
    EXPECT_EQ(service.data()["clientversion"]["launcher_ver"], nlohmann::json::array({5, 0, 11}));

    const auto dat = https_get(service, "/launcherdata/quilmar-launcher-5.0.11.dat");
    ASSERT_EQ(dat.error, QNetworkReply::NoError);
    EXPECT_EQ(dat.body, executable);
    const auto sig = https_get(service, "/launcherdata/quilmar-launcher-5.0.11.dat.sig");
    ASSERT_EQ(sig.error, QNetworkReply::NoError);
    // The signature is served as 64 raw bytes; its hex form must equal the `signature_hex` that
    // `place_launcher` returned.
    EXPECT_EQ(sig.body.size(), 64);
    EXPECT_EQ(sig.body.toHex().toStdString(), placed["signature_hex"]);
}

// The stand-in installed in a temporary folder, and a process that starts it there: it records
// into record_file() and lingers not at all.
class local_service_standin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QString error;
        ASSERT_TRUE(morvek::test::install_standin(dir.path(), "bin/client-exe", &error)) << error.toStdString();
        auto environment = QProcessEnvironment::systemEnvironment();
        // The installed executable takes its linger time and record path from the environment, so
        // a linger of 0 lets it end at once.
        environment.insert("QUILMAR_STANDIN_LINGER_MS", "0");
        environment.insert("QUILMAR_STANDIN_RECORD", record_file());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir.path());
    }

    QString program() const { return dir.filePath("bin/client-exe"); }
    QString record_file() const { return dir.filePath("record.jsonl"); }

    QTemporaryDir dir;
    QProcess process;
};

TEST_F(local_service_standin, installs_an_executable_copy_that_records_its_start)
{
    EXPECT_TRUE(QFileInfo(program()).isExecutable());
    process.start(program(), {"-t:token", "user"});
    ASSERT_TRUE(process.waitForFinished(morvek::test::must_happen_within_ms));
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());

    const auto records = morvek::test::wait_for_standin_records(record_file(), 1, "end");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["event"], "start");
    EXPECT_EQ(records[0]["args"], nlohmann::json::array({"-t:token", "user"}));
    // The recorded working directory is compared with the canonical form of the directory the
    // process was started in.
    EXPECT_EQ(records[0]["cwd"], QDir(dir.path()).canonicalPath().toStdString());
    EXPECT_EQ(records[1]["event"], "end");
}

// What starts the stand-in in a test is often an event of the loop, as the controller's starts
// are: the wait for its records runs the loop.
TEST_F(local_service_standin, its_records_are_awaited_with_the_event_loop_running)
{
    // The start is deferred to the event loop, so it happens only if the wait below processes
    // events; the assertion at 192 tests exactly that.
    QTimer::singleShot(0, &process, [this] { process.start(program(), {"-Replay"}); });

    const auto records = morvek::test::wait_for_standin_records(record_file(), 1, "end");
    ASSERT_EQ(records.size(), 2u) << "the event loop did not run while the records were awaited";
    EXPECT_EQ(records[0]["args"], nlohmann::json::array({"-Replay"}));
    // Its end may have been handled while the loop ran.
    process.waitForFinished(morvek::test::must_happen_within_ms);
    // Confirms the process ended, whether its end was handled during the wait or by
    // `waitForFinished` above.
    EXPECT_EQ(process.state(), QProcess::NotRunning);
}

} // namespace
