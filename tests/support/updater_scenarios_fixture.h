#pragma once

// The updater against the local service: one service for the whole test program, a small game and
// launcher data set published from source folders, and helpers that install and change them.

#include "core/src/update/download_request.h"
#include "core/src/update/updater.h"

#include "support/local_service.h"
#include "support/updater_harness.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace morvek::test {

namespace fs = std::filesystem;

constexpr std::uint32_t game_block_size = 4096;
constexpr std::uint32_t launcher_block_size = 1024;

class updater_scenarios : public ::testing::Test {
protected:
    // One service for the whole program: the suites below share it, and it stops at the end.
    static void SetUpTestSuite()
    {
        if (service_) return;
        work_ = std::make_unique<QTemporaryDir>();
        // Locks of these tests stay in a folder of their own.
        qputenv("XDG_RUNTIME_DIR", work_->filePath("runtime").toUtf8());
        fs::create_directories(work_->filePath("runtime").toStdString());
        service_ = std::make_unique<local_service>(work_->filePath("service"));
        ASSERT_TRUE(service_->start()) << service_->last_error();
        service_->set_env();
    }

public:
    static void stop_service()
    {
        local_service::clear_env();
        service_.reset();
        work_.reset();
    }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(service_ != nullptr);
        ASSERT_TRUE(service_->clear_switches());
        ASSERT_TRUE(source_.isValid());
        game_source_ = fs::path(source_.filePath("game").toStdString());
        launcher_source_ = fs::path(source_.filePath("launcher").toStdString());

        // Blocks are distinct except where a file repeats another's: b.bin starts with the first
        // two blocks of a.bin, so they are fetched once for both.
        const auto a = pseudo_random_bytes(game_block_size * 3 + 1500, 1);
        auto b = std::vector<std::uint8_t>(a.begin(), a.begin() + 2 * game_block_size);
        const auto b_tail = pseudo_random_bytes(game_block_size + 10, 2);
        b.insert(b.end(), b_tail.begin(), b_tail.end());
        ASSERT_TRUE(write_bytes(game_source_ / "gamedata/data/a.bin", a));
        ASSERT_TRUE(write_bytes(game_source_ / "gamedata/data/b.bin", b));
        ASSERT_TRUE(write_bytes(game_source_ / "gamedata/sub/c.bin", pseudo_random_bytes(game_block_size * 5, 3)));
        ASSERT_TRUE(write_bytes(game_source_ / "gamedata/readme.txt", {'h', 'i', '\r', '\n'}));
        ASSERT_TRUE(write_bytes(launcher_source_ / "plugins/tls/libqopenssl.so",
                               pseudo_random_bytes(launcher_block_size * 2 + 7, 4)));
        publish("r1", "l1");
    }

    void TearDown() override
    {
        if (service_) service_->release_waits();
    }

    // Builds both databases and their blocks from the source folders.
    void publish(const std::string& game_version, const std::string& launcher_version)
    {
        auto game = service_->build_patchdb(QString::fromStdString(game_source_.string()), "client", game_block_size,
                                            game_version);
        ASSERT_TRUE(game.value("ok", false)) << game.dump();
        auto launcher = service_->build_patchdb(QString::fromStdString(launcher_source_.string()), "launcher",
                                                launcher_block_size, launcher_version);
        ASSERT_TRUE(launcher.value("ok", false)) << launcher.dump();
        game_rev_ = game_version;
        launcher_rev_ = launcher_version;
    }

    morvek::core::clientupdate_shortdata info(morvek::core::updater::version_triple launcher_ver = {5, 0, 10}) const
    {
        return morvek::test::make_update_info(game_rev_, launcher_rev_, launcher_ver);
    }

    // An update of the published data into the harness's folder; the journal then holds only
    // what comes after.
    void install(updater_harness& harness)
    {
        ASSERT_TRUE(harness.run(info()));
        ASSERT_EQ(harness.ok, std::optional<bool>(false)) << (harness.failures.empty() ? "" : harness.failures[0]);
        ASSERT_TRUE(service_->clear_journal());
    }

    // The installed game files, without the launcher's own records.
    static std::map<std::string, std::vector<std::uint8_t>> installed_game(const updater_harness& h)
    {
        auto tree = read_tree_bytes(h.launcher_directory(), "gamedata/");
        tree.erase("gamedata/quilmar-client.qldb");
        tree.erase("gamedata/quilmar-launcher.qldb");
        return tree;
    }

    std::map<std::string, std::vector<std::uint8_t>> source_game() const { return read_tree_bytes(game_source_); }

    static nlohmann::json journal() { return service_->journal("patch"); }

    static inline std::unique_ptr<QTemporaryDir> work_;
    static inline std::unique_ptr<local_service> service_;

    QTemporaryDir source_;
    fs::path game_source_;
    fs::path launcher_source_;
    std::string game_rev_;
    std::string launcher_rev_;
};

class service_environment : public ::testing::Environment {
public:
    void TearDown() override { updater_scenarios::stop_service(); }
};

// Stops the service once every suite of the program has run.
inline const auto* const registered_service_environment =
    ::testing::AddGlobalTestEnvironment(new service_environment);

// Changes ten bytes inside block 1 of a.bin; returns the resource of the new block.
inline std::string change_ten_bytes(const fs::path& game_source)
{
    auto data = read_bytes(game_source / "gamedata/data/a.bin");
    for (std::size_t i = 0; i < 10; ++i) data[game_block_size + 100 + i] ^= 0x5A;
    write_bytes(game_source / "gamedata/data/a.bin", data);
    return core::block_resource(block_ids_of(data, game_block_size)[1]);
}

} // namespace morvek::test
