#include "core/src/update/download_request.h"
#include "core/src/update/downloader.h"
#include "core/src/update/updater_download_worker.h"

#include "utils/src/error.h"
#include "utils/src/sha1_digest.h"

#include "support/local_service.h"
#include "support/log_capture.h"
#include "support/memory_watch.h"
#include "support/updater_harness.h"
#include "support/wait_bounds.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

using namespace std::chrono_literals;
using morvek::core::download_queue;
using morvek::core::download_request;
using morvek::core::queue_file_type_t;
using morvek::core::transfer_limits;
using morvek::core::updater_download_worker;

namespace {

constexpr const char* user_agent = "Quilmar Launcher v.5.0.10 (test; downloader)";

using morvek::test::held_past_the_bound_ms;

// Only the stall limit ends a transfer that the server holds.
transfer_limits with_stall_limit(std::chrono::milliseconds stall_limit)
{
    auto limits = morvek::test::patient_transfer_limits();
    limits.stall_limit = stall_limit;
    return limits;
}

// One service for the whole file: starting it makes a CA and three servers.
class downloader_test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        blocks_.clear();
        work_ = std::make_unique<QTemporaryDir>();
        service_ = std::make_unique<morvek::test::local_service>(work_->path());
        ASSERT_TRUE(service_->start()) << service_->last_error();
        service_->set_env();

        // A small tree: one file of three blocks, so there are real blocks to fetch.
        const QString source = work_->filePath("source");
        QDir().mkpath(source);
        QFile file(source + "/data.bin");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray content;
        for (int i = 0; i < 3 * 1024; ++i) content.append(static_cast<char>((i * 7 + i / 13) & 0xFF));
        file.write(content);
        file.close();
        summary_ = service_->build_patchdb(source, "client", 1024, "r1");
        ASSERT_TRUE(summary_.value("ok", false)) << summary_.dump();

        const auto db = nlohmann::json::parse(
            std::ifstream(service_->patch_root() + "/client.qpdb"), nullptr, false);
        ASSERT_TRUE(db.is_object());
        for (const auto& block : db["patchdb"]["files"][0]["blocks"]) {
            blocks_.push_back(block.get<std::string>());
        }
        ASSERT_EQ(blocks_.size(), 3u);
    }

    static void TearDownTestSuite()
    {
        morvek::test::local_service::clear_env();
        service_.reset();
        work_.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(service_->clear_switches());
        ASSERT_TRUE(service_->clear_journal());
    }

    void TearDown() override
    {
        // Frees server threads that a hang switch still holds.
        service_->release_waits();
    }

    static nlohmann::json patch_journal() { return service_->journal("patch"); }

    // A resource of the kind on the service, with its block id: the database, the block of that
    // index, or a launcher executable placed as version 5.0.launcher_patch.
    static std::pair<std::string, std::string> resource_of(queue_file_type_t type, std::size_t block,
                                                           std::uint32_t launcher_patch)
    {
        switch (type) {
        case queue_file_type_t::remote_db_json: return {"/client.qpdb", ""};
        case queue_file_type_t::data_block: return {morvek::core::block_resource(blocks_[block]), blocks_[block]};
        case queue_file_type_t::exe: break;
        }
        const QByteArray content = "#!/bin/sh\necho " + QByteArray::number(launcher_patch) + "\n";
        EXPECT_TRUE(service_->place_launcher(content, 5, 0, static_cast<int>(launcher_patch), false).value("ok", false));
        return {morvek::core::launcher_resource(5, 0, launcher_patch), ""};
    }

    static std::size_t requests_for(const std::string& path)
    {
        std::size_t count = 0;
        for (const auto& entry : patch_journal()) {
            if (entry.value("path", std::string{}) == path) ++count;
        }
        return count;
    }

    static inline std::unique_ptr<QTemporaryDir> work_;
    static inline std::unique_ptr<morvek::test::local_service> service_;
    static inline nlohmann::json summary_;
    static inline std::vector<std::string> blocks_;
};

// A download worker on its own thread, fed through the shared queue as the updater feeds it.
class worker_harness {
public:
    explicit worker_harness(std::string patch_url, transfer_limits limits = {})
        : mutex_(std::make_shared<std::mutex>())
        , queue_(std::make_shared<download_queue>())
    {
        thread_.start();
        worker_ = std::make_unique<updater_download_worker>(&thread_, std::move(patch_url), user_agent,
                                                            mutex_, queue_, nullptr, limits,
                                                            morvek::test::quick_download_retry);
        QObject::connect(worker_.get(), &updater_download_worker::data_block_downloaded, &context_,
                         [this](std::string id, morvek::core::shared_bytes data, std::uint64_t tag) {
                             tags.push_back(tag);
                             blocks.push_back({std::move(id), data ? *data : std::vector<uint8_t>{}, tag});
                         });
        QObject::connect(worker_.get(), &updater_download_worker::remote_db_json_downloaded, &context_,
                         [this](morvek::core::shared_bytes json, std::uint64_t tag) {
                             tags.push_back(tag);
                             databases.push_back(json ? std::string(json->begin(), json->end()) : std::string());
                         });
        QObject::connect(worker_.get(), &updater_download_worker::exe_downloaded, &context_,
                         [this](std::vector<uint8_t> data, std::vector<uint8_t> signature, std::uint64_t tag) {
                             tags.push_back(tag);
                             executables.push_back({std::move(data), std::move(signature)});
                         });
        QObject::connect(worker_.get(), &updater_download_worker::download_failure, &context_,
                         [this](std::string resource, int error, queue_file_type_t type, std::uint64_t tag) {
                             tags.push_back(tag);
                             failures.push_back({std::move(resource), error, type, tag});
                         });
    }

    ~worker_harness()
    {
        thread_.requestInterruption();
        thread_.quit();
        thread_.wait();
        worker_.reset();
    }

    void push(download_request request)
    {
        std::lock_guard lock(*mutex_);
        queue_->push_back(std::move(request));
    }

    void start() { QMetaObject::invokeMethod(worker_.get(), [w = worker_.get()] { w->start(); }); }

    std::size_t results() const
    {
        return blocks.size() + databases.size() + executables.size() + failures.size();
    }

    bool wait_results(std::size_t count)
    {
        return QTest::qWaitFor([&] { return results() >= count; }, morvek::test::must_happen_within_ms);
    }

    // Asks for the database behind what was asked before, and waits for its result: the worker
    // takes its queue in order, so a result that an earlier request still owed has come by then.
    bool drain()
    {
        constexpr std::uint64_t drain_tag = 0xd7a1;
        push({"/client.qpdb", queue_file_type_t::remote_db_json, "", drain_tag});
        start();
        return QTest::qWaitFor([&] { return !tags.empty() && tags.back() == drain_tag; },
                               morvek::test::must_happen_within_ms);
    }

    struct block {
        std::string id;
        std::vector<uint8_t> data;
        std::uint64_t tag;
    };
    struct executable {
        std::vector<uint8_t> data;
        std::vector<uint8_t> signature;
    };
    struct failure {
        std::string resource;
        int error;
        queue_file_type_t type;
        std::uint64_t tag;
    };
    std::vector<block> blocks;
    std::vector<std::string> databases;
    std::vector<executable> executables;
    std::vector<failure> failures;
    // The tag of each result, in the order they came.
    std::vector<std::uint64_t> tags;

private:
    QObject context_;
    QThread thread_;
    std::shared_ptr<std::mutex> mutex_;
    std::shared_ptr<download_queue> queue_;
    std::unique_ptr<updater_download_worker> worker_;
};

// Runs a GET on a thread of its own, as the workers do.
std::expected<std::vector<std::uint8_t>, morvek::core::download_error> get_on_thread(
    const std::string& url, transfer_limits limits = {},
    std::int64_t max_bytes = morvek::core::max_patchdb_bytes)
{
    QThread thread;
    thread.start();
    std::optional<std::expected<std::vector<std::uint8_t>, morvek::core::download_error>> result;
    {
        morvek::core::downloader loader(user_agent, limits);
        QObject runner;
        runner.moveToThread(&thread);
        QMetaObject::invokeMethod(&runner, [&] { result = loader.get(url, max_bytes); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, morvek::test::must_happen_within_ms));
        thread.quit();
        thread.wait();
    }
    EXPECT_TRUE(result.has_value()) << "the GET did not end";
    if (!result) return std::unexpected(morvek::core::download_error{});
    return *result;
}

} // namespace

TEST(resource_paths, follow_the_patch_server_layout)
{
    const std::string id = "0123456789abcdef0123456789abcdef01234567";
    EXPECT_EQ(morvek::core::block_resource(id), "/blocks/01/23/" + id + ".qpbdata");
    EXPECT_EQ(morvek::core::block_resource("abcd"), "/blocks/ab/cd/abcd.qpbdata");
    EXPECT_EQ(morvek::core::block_resource("abc"), "/blocks/abc.qpbdata");
    EXPECT_EQ(morvek::core::block_resource(""), "/blocks/.qpbdata");
    EXPECT_EQ(morvek::core::patchdb_resource("client.qpdb"), "/client.qpdb");
    EXPECT_EQ(morvek::core::launcher_resource(5, 0, 11), "/launcherdata/quilmar-launcher-5.0.11.dat");
    EXPECT_EQ(morvek::core::signature_resource("/launcherdata/quilmar-launcher-5.0.11.dat"),
              "/launcherdata/quilmar-launcher-5.0.11.dat.sig");
}

TEST_F(downloader_test, get_returns_the_whole_body_and_sends_the_user_agent)
{
    const auto result = get_on_thread(service_->patch_url() + "/client.qpdb");
    ASSERT_TRUE(result.has_value());
    std::ifstream file(service_->patch_root() + "/client.qpdb", std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string(result->begin(), result->end()), expected);

    const auto journal = patch_journal();
    ASSERT_EQ(journal.size(), 1u);
    std::vector<std::string> agents;
    for (const auto& header : journal[0]["headers"]) {
        if (header[0].get<std::string>() == "User-Agent") agents.push_back(header[1]);
    }
    EXPECT_EQ(agents, std::vector<std::string>{user_agent});
}

TEST_F(downloader_test, speaks_http_1_1_to_a_server_that_offers_http_2)
{
    // The second framing layer would want bounds of its own (header blocks, settings, pings);
    // HTTP/2 stays off, so a server's offer of it changes nothing.
    QTemporaryDir work;
    morvek::test::local_service offering(work.path());
    ASSERT_TRUE(offering.start({"--offer-http2"})) << offering.last_error();
    // Its own CA is trusted for this row only.
    offering.set_env();
    const auto result = get_on_thread(offering.patch_url() + "/blocks/00/00/missing.qpbdata");
    service_->set_env();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().reply_error, QNetworkReply::ContentNotFoundError) << "the answer was understood";
    EXPECT_EQ(result.error().http_status, 404);
}

TEST_F(downloader_test, http_error_status_is_a_network_error_with_the_reply_code)
{
    const auto result = get_on_thread(service_->patch_url() + "/blocks/00/00/missing.qpbdata");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, morvek::utils::make_error_code(morvek::utils::error::network_error));
    EXPECT_EQ(result.error().reply_error, QNetworkReply::ContentNotFoundError);
}

TEST_F(downloader_test, a_server_that_sends_nothing_is_given_up_after_the_stall_limit)
{
    // Held past the bound of the GET: only the stall limit can end it in time. Its clock starts
    // with the connection, so on a loaded machine it may run out before the request is sent.
    ASSERT_TRUE(service_->set_patch_switch("/client.qpdb", {{"hang", true}, {"hang_ms", held_past_the_bound_ms}}));
    const auto result = get_on_thread(service_->patch_url() + "/client.qpdb", with_stall_limit(300ms));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().reply_error, QNetworkReply::TimeoutError);
    EXPECT_LE(requests_for("/client.qpdb"), 1u) << "one GET, one request";
}

TEST_F(downloader_test, a_reply_cut_short_by_the_thread_quitting_is_an_error)
{
    // The loop of a GET also ends when its thread is told to quit; what arrived by then must not
    // pass for the resource.
    ASSERT_TRUE(service_->set_patch_switch("/client.qpdb", {{"hang", true}, {"hang_ms", held_past_the_bound_ms}}));
    QThread thread;
    thread.start();
    std::optional<std::expected<std::vector<std::uint8_t>, morvek::core::download_error>> result;
    {
        morvek::core::downloader loader(user_agent);
        QObject runner;
        runner.moveToThread(&thread);
        QMetaObject::invokeMethod(&runner, [&] {
            result = loader.get(service_->patch_url() + "/client.qpdb", morvek::core::max_patchdb_bytes);
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return requests_for("/client.qpdb") == 1; },
                                    morvek::test::must_happen_within_ms));
        thread.quit();
        thread.wait();
    }
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().reply_error, QNetworkReply::OperationCanceledError);
}

struct retry_row {
    const char* name;
    nlohmann::json switch_value; // on the block's resource; null for none
    bool use_closed_port;
    std::size_t expected_gets; // requests the server sees; 0 when it cannot see any
    bool succeeds;
    int expected_error;
};

void PrintTo(const retry_row& row, std::ostream* out) { *out << row.name; }

class download_retry_test : public downloader_test, public ::testing::WithParamInterface<retry_row> {};

TEST_P(download_retry_test, retries_network_errors_up_to_four_attempts)
{
    const retry_row& row = GetParam();
    std::string patch_url = service_->patch_url();
    if (row.use_closed_port) {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        patch_url = "https://127.0.0.1:" + std::to_string(probe.serverPort());
        probe.close();
    }
    const std::string id = blocks_[0];
    const std::string resource = morvek::core::block_resource(id);
    if (!row.switch_value.is_null()) {
        ASSERT_TRUE(service_->set_patch_switch(resource, row.switch_value));
    }

    worker_harness harness(patch_url);
    harness.push({resource, queue_file_type_t::data_block, id, 42});
    harness.start();
    ASSERT_TRUE(harness.wait_results(1));
    ASSERT_EQ(harness.results(), 1u);

    if (row.succeeds) {
        ASSERT_EQ(harness.blocks.size(), 1u);
        EXPECT_EQ(harness.blocks[0].id, id);
        EXPECT_EQ(harness.blocks[0].tag, 42u);
        EXPECT_EQ(morvek::utils::sha1_digest::of(harness.blocks[0].data).to_hex(), id);
    } else {
        ASSERT_EQ(harness.failures.size(), 1u);
        EXPECT_EQ(harness.failures[0].resource, resource);
        EXPECT_EQ(harness.failures[0].error, row.expected_error);
        EXPECT_EQ(harness.failures[0].type, queue_file_type_t::data_block);
        EXPECT_EQ(harness.failures[0].tag, 42u);
    }
    if (!row.use_closed_port) {
        EXPECT_EQ(requests_for(resource), row.expected_gets);
    }
    // Nothing else followed: one request, one result.
    ASSERT_TRUE(harness.drain());
    EXPECT_EQ(harness.results(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    rows, download_retry_test,
    ::testing::Values(
        retry_row{"server_error_three_times_then_ok", {{"fail", 500}, {"times", 3}}, false, 4, true, 0},
        retry_row{"server_error_four_times", {{"fail", 500}, {"times", 4}}, false, 4, false,
                  QNetworkReply::InternalServerError},
        retry_row{"not_found", {{"fail", 404}}, false, 4, false, QNetworkReply::ContentNotFoundError},
        retry_row{"connection_closed_mid_body_once", {{"close_mid_body", true}, {"times", 1}}, false, 2,
                  true, 0},
        retry_row{"connection_refused", nullptr, true, 0, false, QNetworkReply::ConnectionRefusedError}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(downloader_test, a_stalled_transfer_is_retried_like_any_network_error)
{
    const std::string id = blocks_[1];
    const std::string resource = morvek::core::block_resource(id);
    // The first request the server sees is held past the bound: only the stall limit ends it in
    // time. An attempt that a loaded machine stalls before the server sees it is tried again too.
    ASSERT_TRUE(service_->set_patch_switch(resource, {{"hang", true}, {"hang_ms", held_past_the_bound_ms}, {"times", 1}}));
    worker_harness harness(service_->patch_url(), with_stall_limit(10s));
    harness.push({resource, queue_file_type_t::data_block, id, 1});
    harness.start();
    ASSERT_TRUE(harness.wait_results(1));
    ASSERT_EQ(harness.blocks.size(), 1u);
    EXPECT_EQ(morvek::utils::sha1_digest::of(harness.blocks[0].data).to_hex(), id);
    EXPECT_GE(requests_for(resource), 2u) << "the held request never answers: the block came from another";
}

TEST_F(downloader_test, worker_serves_every_kind_and_the_user_agent_goes_with_each_request)
{
    ASSERT_TRUE(service_->place_launcher(QByteArray("#!/bin/sh\necho new launcher\n"), 5, 0, 11, false)
                    .value("ok", false));
    // A short id has no sub-folders on the server.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(service_->patch_root() + "/blocks")));
    {
        QFile short_block(QString::fromStdString(service_->patch_root() + "/blocks/abc.qpbdata"));
        ASSERT_TRUE(short_block.open(QIODevice::WriteOnly));
        short_block.write("short");
    }

    worker_harness harness(service_->patch_url());
    harness.start(); // an empty queue: the loop finds nothing and goes idle
    harness.push({"/client.qpdb", queue_file_type_t::remote_db_json, "", 7});
    for (const auto& id : blocks_) harness.push({morvek::core::block_resource(id), queue_file_type_t::data_block, id, 7});
    harness.push({morvek::core::block_resource("abc"), queue_file_type_t::data_block, "abc", 7});
    harness.push({morvek::core::launcher_resource(5, 0, 11), queue_file_type_t::exe, "", 7});
    harness.start();
    ASSERT_TRUE(harness.wait_results(6));

    ASSERT_EQ(harness.databases.size(), 1u);
    EXPECT_TRUE(nlohmann::json::parse(harness.databases[0], nullptr, false).is_object());
    ASSERT_EQ(harness.blocks.size(), 4u);
    EXPECT_EQ(harness.blocks[3].id, "abc");
    EXPECT_EQ(std::string(harness.blocks[3].data.begin(), harness.blocks[3].data.end()), "short");
    ASSERT_EQ(harness.executables.size(), 1u);
    EXPECT_EQ(std::string(harness.executables[0].data.begin(), harness.executables[0].data.end()),
              "#!/bin/sh\necho new launcher\n");
    EXPECT_EQ(harness.executables[0].signature.size(), 64u);
    EXPECT_TRUE(harness.failures.empty());

    const auto journal = patch_journal();
    ASSERT_EQ(journal.size(), 7u); // the database, four blocks, the executable and its signature
    std::vector<std::string> paths;
    for (const auto& entry : journal) {
        paths.push_back(entry["path"]);
        std::vector<std::string> agents;
        for (const auto& header : entry["headers"]) {
            if (header[0].get<std::string>() == "User-Agent") agents.push_back(header[1]);
        }
        EXPECT_EQ(agents, std::vector<std::string>{user_agent}) << entry.dump();
        EXPECT_TRUE(entry["errors"].empty()) << entry.dump();
    }
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/blocks/abc.qpbdata"), paths.end());
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/launcherdata/quilmar-launcher-5.0.11.dat.sig"),
              paths.end());
}

TEST_F(downloader_test, a_missing_signature_leaves_the_executable_unsigned)
{
    // The switch stands for a server that has the executable but no signature for it.
    ASSERT_TRUE(service_->place_launcher(QByteArray("binary"), 5, 0, 12, false).value("ok", false));
    ASSERT_TRUE(service_->set_patch_switch("sig", {{"fail", 404}}));
    worker_harness harness(service_->patch_url());
    harness.push({morvek::core::launcher_resource(5, 0, 12), queue_file_type_t::exe, "", 3});
    harness.start();
    ASSERT_TRUE(harness.wait_results(1));
    ASSERT_EQ(harness.executables.size(), 1u);
    EXPECT_EQ(std::string(harness.executables[0].data.begin(), harness.executables[0].data.end()), "binary");
    EXPECT_TRUE(harness.executables[0].signature.empty());
}

// --- ceilings ---------------------------------------------------------------------------------

// What the server may send for each kind of resource is capped; a reply that announces more, or
// sends more, fails at once instead of being held in memory.
struct ceiling_row {
    const char* name;
    queue_file_type_t type;
    const char* switch_key;
    nlohmann::json switch_value;
    // For an executable: the signature is dropped, the executable delivered. Otherwise the
    // request fails with this reply error, or (0) is delivered after a retry.
    bool signature_dropped;
    int expected_error;
    std::size_t expected_gets;
    long long ceiling; // of this kind of resource
};

constexpr long long mib = 1024 * 1024;

void PrintTo(const ceiling_row& row, std::ostream* out) { *out << row.name; }

class download_ceiling_test : public downloader_test, public ::testing::WithParamInterface<ceiling_row> {};

TEST_P(download_ceiling_test, cuts_off_what_passes_the_ceiling)
{
    const ceiling_row& row = GetParam();
    const auto [resource, id] = resource_of(row.type, 2, 13);
    ASSERT_TRUE(service_->set_patch_switch(row.switch_key, row.switch_value));

    // The server holds an announced body's rest past the bound, and no limit gives up sooner: an
    // attempt that awaited the body instead of failing at once brings no result. An endless body
    // takes as long as its ceiling takes to pass, which no time bound tells; the bytes the server
    // sent tell that it was cut off.
    worker_harness harness(service_->patch_url(), morvek::test::patient_transfer_limits());
    harness.push({resource, row.type, id, 5});
    harness.start();
    ASSERT_TRUE(harness.wait_results(1)) << "no result: an attempt waited for the body";
    ASSERT_EQ(harness.results(), 1u);

    if (row.type == queue_file_type_t::exe && row.signature_dropped) {
        ASSERT_EQ(harness.executables.size(), 1u);
        EXPECT_EQ(std::string(harness.executables[0].data.begin(), harness.executables[0].data.end()),
                  "#!/bin/sh\necho 13\n");
        EXPECT_TRUE(harness.executables[0].signature.empty()) << "an oversized signature is no signature";
    } else if (row.expected_error != 0) {
        ASSERT_EQ(harness.failures.size(), 1u);
        EXPECT_EQ(harness.failures[0].resource, resource);
        EXPECT_EQ(harness.failures[0].error, row.expected_error);
        EXPECT_EQ(harness.failures[0].type, row.type);
    } else {
        ASSERT_EQ(harness.blocks.size(), 1u);
        EXPECT_EQ(morvek::utils::sha1_digest::of(harness.blocks[0].data).to_hex(), id);
    }
    const std::string fetched = row.signature_dropped ? morvek::core::signature_resource(resource) : resource;
    EXPECT_EQ(requests_for(fetched), row.expected_gets);
    if (row.switch_value.contains("endless_body")) {
        // The ceiling, and what the sockets on the way hold, went out before the worker hung up.
        const auto endless = row.switch_value.value("times", row.expected_gets);
        const auto sent = service_->bodies_sent(fetched, endless);
        EXPECT_EQ(sent.size(), endless);
        for (const auto bytes : sent) EXPECT_LT(bytes, row.ceiling + 32 * mib);
    }
    // Nothing else followed: one request, one result.
    ASSERT_TRUE(harness.drain());
    EXPECT_EQ(harness.results(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    rows, download_ceiling_test,
    ::testing::Values(
        ceiling_row{"database_announced_above_its_ceiling", queue_file_type_t::remote_db_json, "db",
                    {{"content_length", morvek::core::max_patchdb_bytes + 1}, {"hang_ms", held_past_the_bound_ms}}, false,
                    QNetworkReply::UnknownContentError, 4, morvek::core::max_patchdb_bytes},
        ceiling_row{"launcher_announced_above_512_mib", queue_file_type_t::exe, "dat",
                    {{"content_length", 512 * mib + 1}, {"hang_ms", held_past_the_bound_ms}}, false,
                    QNetworkReply::UnknownContentError, 4, 512 * mib},
        ceiling_row{"signature_announced_above_64_bytes", queue_file_type_t::exe, "sig",
                    {{"content_length", 65}, {"hang_ms", held_past_the_bound_ms}}, true, 0, 4, 64},
        ceiling_row{"signature_without_end", queue_file_type_t::exe, "sig", {{"endless_body", true}}, true, 0, 4, 64},
        ceiling_row{"block_of_unknown_size_without_end_once", queue_file_type_t::data_block, "block",
                    {{"endless_body", true}, {"times", 1}}, false, 0, 2, 64 * mib},
        ceiling_row{"block_announced_above_64_mib", queue_file_type_t::data_block, "block",
                    {{"content_length", 64 * mib + 1}, {"hang_ms", held_past_the_bound_ms}}, false,
                    QNetworkReply::UnknownContentError, 4, 64 * mib}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(downloader_test, a_block_is_cut_off_one_byte_past_the_size_the_database_announces)
{
    // The blocks here are 1024 bytes long; the database's block size is what the request carries.
    const std::string id = blocks_[0];
    const std::string resource = morvek::core::block_resource(id);
    worker_harness harness(service_->patch_url());
    harness.push({resource, queue_file_type_t::data_block, id, 1, 1024});
    harness.push({resource, queue_file_type_t::data_block, id, 2, 1023});
    harness.start();
    ASSERT_TRUE(harness.wait_results(2));

    ASSERT_EQ(harness.blocks.size(), 1u);
    EXPECT_EQ(harness.blocks[0].tag, 1u);
    EXPECT_EQ(morvek::utils::sha1_digest::of(harness.blocks[0].data).to_hex(), id);
    ASSERT_EQ(harness.failures.size(), 1u);
    EXPECT_EQ(harness.failures[0].tag, 2u);
    EXPECT_EQ(harness.failures[0].error, QNetworkReply::UnknownContentError);
    EXPECT_EQ(requests_for(resource), 1u + 4u);
}

// --- framing that never ends -------------------------------------------------------------------

// A reply whose status line, a header line or a chunk-size line never ends brings no body byte at
// all, so no body ceiling sees it: what the transport keeps of it meanwhile must stay small, and
// the download must still fail (and be retried) rather than wait for the end.
struct framing_row {
    const char* name;
    queue_file_type_t type;
    const char* switch_key;
    const char* framing;
};

void PrintTo(const framing_row& row, std::ostream* out) { *out << row.name; }

class download_framing_test : public downloader_test, public ::testing::WithParamInterface<framing_row> {};

constexpr long long peak_memory_bound = 300 * mib;

TEST_P(download_framing_test, keeps_memory_bounded_and_fails_like_any_download)
{
    const framing_row& row = GetParam();
    const auto [resource, id] = resource_of(row.type, 1, 14);
    ASSERT_TRUE(service_->set_patch_switch(row.switch_key, {{"endless_framing", row.framing}}));

    const morvek::test::memory_watch memory;
    worker_harness harness(service_->patch_url());
    harness.push({resource, row.type, id, 9});
    harness.start();
    // The framing never ends: a download that waits for it is still waiting here.
    const bool ended = harness.wait_results(1);
    const auto peak = memory.peak_growth();
    std::printf("[ peak memory ] %s: %lld MiB\n", row.name, static_cast<long long>(peak / mib));
    EXPECT_LT(peak, peak_memory_bound) << "peak growth of resident memory: " << peak / mib << " MiB";
    ASSERT_TRUE(ended) << "no result";
    ASSERT_EQ(harness.failures.size(), 1u);
    EXPECT_EQ(harness.failures[0].resource, resource);
    EXPECT_EQ(harness.failures[0].type, row.type);
    EXPECT_EQ(requests_for(resource), 4u) << "retried like any failed download";
}

INSTANTIATE_TEST_SUITE_P(
    rows, download_framing_test,
    ::testing::Values(
        framing_row{"block_chunk_extension", queue_file_type_t::data_block, "block", "chunk_extension"},
        framing_row{"block_header_line", queue_file_type_t::data_block, "block", "header_line"},
        framing_row{"block_status_line", queue_file_type_t::data_block, "block", "status_line"},
        framing_row{"database_chunk_extension", queue_file_type_t::remote_db_json, "db", "chunk_extension"},
        framing_row{"database_header_line", queue_file_type_t::remote_db_json, "db", "header_line"},
        framing_row{"database_status_line", queue_file_type_t::remote_db_json, "db", "status_line"},
        framing_row{"launcher_chunk_extension", queue_file_type_t::exe, "dat", "chunk_extension"},
        framing_row{"launcher_header_line", queue_file_type_t::exe, "dat", "header_line"},
        framing_row{"launcher_status_line", queue_file_type_t::exe, "dat", "status_line"}),
    [](const auto& info) { return std::string(info.param.name); });

struct cut_log_row {
    const char* name;
    nlohmann::json switch_value;
    std::int64_t max_bytes;
    const char* logged;
    const char* not_logged;
};

void PrintTo(const cut_log_row& row, std::ostream* out) { *out << row.name; }

class download_cut_log : public downloader_test, public ::testing::WithParamInterface<cut_log_row> {};

TEST_P(download_cut_log, tells_a_body_past_its_ceiling_from_framing_past_its_allowance)
{
    const auto& row = GetParam();
    ASSERT_TRUE(service_->set_patch_switch("/client.qpdb", row.switch_value));
    const morvek::test::log_capture log;
    const auto result = get_on_thread(service_->patch_url() + "/client.qpdb", {}, row.max_bytes);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().reply_error, QNetworkReply::UnknownContentError);
    EXPECT_TRUE(log.contains(row.logged)) << "nothing logged of the cut";
    EXPECT_FALSE(log.contains(row.not_logged));
}

INSTANTIATE_TEST_SUITE_P(
    rows, download_cut_log,
    ::testing::Values(
        cut_log_row{"endless_body", {{"endless_body", true}, {"times", 1}}, 64 * 1024, "brought more than its ceiling",
                    "framing"},
        cut_log_row{"endless_chunk_extension", {{"endless_framing", "chunk_extension"}, {"times", 1}}, 64 * 1024,
                    "brought more framing than its body allows", "ceiling"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- a transfer that crawls --------------------------------------------------------------------

TEST_F(downloader_test, a_trickling_block_is_cut_off_by_the_low_speed_limit_and_retried)
{
    // A byte every two seconds: the 1024-byte block would take over half an hour an attempt, far
    // below the floor however late the bytes come. The window counts from the connection on, so a
    // loaded machine may cut an attempt before the server sees it: the worker tells of each
    // attempt, and each one the server saw was cut before its body was out.
    const std::string id = blocks_[2];
    const std::string resource = morvek::core::block_resource(id);
    ASSERT_TRUE(service_->set_patch_switch(resource, {{"trickle_ms", 2000}}));
    auto limits = morvek::test::patient_transfer_limits();
    limits.low_speed_floor = 1024;
    limits.low_speed_window = 5s;
    const morvek::test::log_capture log;
    worker_harness harness(service_->patch_url(), limits);
    harness.push({resource, queue_file_type_t::data_block, id, 4});
    harness.start();
    ASSERT_TRUE(harness.wait_results(1)) << "the crawl was waited for";
    ASSERT_EQ(harness.failures.size(), 1u);
    EXPECT_EQ(harness.failures[0].error, morvek::core::too_slow_reply_error);
    for (int attempt = 1; attempt <= 4; ++attempt) {
        EXPECT_TRUE(log.contains("Download of " + resource + " failed (attempt " + std::to_string(attempt) +
                                 " of 4): error 1001 (the server is too slow)"))
            << "retried like any failed download";
    }
    for (const auto sent : service_->bodies_sent(resource, requests_for(resource))) EXPECT_LT(sent, 1024);
}

TEST_F(downloader_test, a_transfer_above_the_low_speed_floor_goes_on)
{
    // A byte every 10 ms: the block takes ten seconds at least, so two windows of five pass while
    // it comes, each with far more than the floor's five bytes. The first window also holds the
    // connection, which a loaded machine may stretch past it: that attempt is cut and tried again,
    // and the server sends the whole block at that pace all the same.
    const std::string id = blocks_[0];
    const std::string resource = morvek::core::block_resource(id);
    ASSERT_TRUE(service_->set_patch_switch(resource, {{"trickle_ms", 10}}));
    auto limits = morvek::test::patient_transfer_limits();
    limits.low_speed_floor = 1;
    limits.low_speed_window = 5s;
    worker_harness harness(service_->patch_url(), limits);
    harness.push({resource, queue_file_type_t::data_block, id, 6});
    harness.start();
    ASSERT_TRUE(harness.wait_results(1));
    ASSERT_EQ(harness.blocks.size(), 1u) << "cut off: error " << (harness.failures.empty() ? 0 : harness.failures[0].error);
    EXPECT_EQ(morvek::utils::sha1_digest::of(harness.blocks[0].data).to_hex(), id);
    const auto sent = service_->bodies_sent(resource, requests_for(resource));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), 1024) << "the block came at the crawl's pace";
}
