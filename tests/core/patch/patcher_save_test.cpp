// The local database the patcher leaves behind: whatever fails, and wherever the process dies,
// what is on disk passes the reader's checks, so that the next start resumes from it.

#include "core/src/patch/patchdb.h"
#include "core/src/patch/patcher.h"
#include "support/folder_states.h"
#include "support/patch_tree_builder.h"
#include "support/patch_tree_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;
using morvek::core::patchdb;
using morvek::core::patcher;
using morvek::test::patch_tree;
using morvek::test::patch_tree_builder;
using morvek::test::remote_of;
using morvek::test::standard_target;
using morvek::utils::error;

constexpr const char* child_variable = "QUILMAR_PATCHER_SAVE_CHILD";

// Names beside the local database other than its own: what a save leaves while under way.
QStringList siblings_of_the_database(const fs::path& db_path)
{
    const QDir folder(QString::fromStdString(db_path.parent_path().string()));
    const auto name = QString::fromStdString(db_path.filename().string());
    return folder.entryList({name + ".*", name + "~*"}, QDir::Files | QDir::Hidden | QDir::System);
}

// Scans the launcher folder named by the variable and saves its database; the parent test kills
// it in the middle of that save. Disabled, so that it runs only when asked for by name.
TEST(patcher_save_child, DISABLED_scan_and_save)
{
    const auto root = fs::path(qEnvironmentVariable(child_variable).toStdString());
    ASSERT_FALSE(root.empty());
    patcher p(root, root / "gamedata" / "quilmar-client.qldb");
    ASSERT_TRUE(p.load_local_db());
    const auto filters = morvek::test::make_filters(morvek::test::standard_filters);
    (void)p.scan_local_files(true, filters, std::nullopt);
}

TEST_F(patch_tree, a_kill_during_the_save_leaves_a_temporary_that_the_next_start_removes)
{
    const auto strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty()) GTEST_SKIP() << "strace is not installed";
    install(standard_target());
    const auto before = morvek::test::read_file(db_path());
    // A change, so that the save writes something else.
    write("data/new.bin", "new file");

    // The child dies the moment it renames its temporary file over the database: the rename is
    // the last step of a save, when everything else of it has happened.
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(child_variable, QString::fromStdString(root().string()));
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    child.setProcessEnvironment(environment);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(strace, {"-f", "-qq", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2", "-e",
                         "inject=rename,renameat,renameat2:signal=SIGKILL", QCoreApplication::applicationFilePath(),
                         "--gtest_filter=patcher_save_child.DISABLED_scan_and_save",
                         "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForStarted(10'000));
    ASSERT_TRUE(child.waitForFinished(60'000));
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() != 0 && siblings_of_the_database(db_path()).isEmpty()) {
        GTEST_SKIP() << "strace cannot trace here (exit code " << child.exitCode() << ")";
    }
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child saved without a rename";
    const auto leftovers = siblings_of_the_database(db_path());
    ASSERT_FALSE(leftovers.isEmpty()) << "the kill did not land in a save";

    // The old database is whole, and the next start clears what the save left.
    EXPECT_EQ(morvek::test::read_file(db_path()), before);
    auto next = make_patcher();
    ASSERT_TRUE(next->load_local_db());
    EXPECT_EQ(siblings_of_the_database(db_path()).join(", ").toStdString(), "");
}

TEST_F(patch_tree, a_file_that_cannot_be_written_keeps_its_entry_and_the_database_readable)
{
    const auto installed = standard_target();
    install(installed);
    patch_tree_builder target(4, "r2");
    for (const auto& [path, content] : installed.files()) target.file(path, content);
    target.file("data/new.bin", "0123456789");
    // A folder where the new file belongs.
    fs::create_directories(root() / "data/new.bin/inside");
    {
        auto p = make_patcher();
        ASSERT_TRUE(p->load_local_db());
        ASSERT_TRUE(p->set_remote_db(remote_of(target)));
        const auto scanned = p->scan_local_files(false, filters, std::nullopt);
        ASSERT_FALSE(scanned);
        EXPECT_EQ(p->last_failure(), "Is a directory: data/new.bin");
    }
    fs::remove_all(root() / "data/new.bin");
    fs::create_directories(root() / "data");
    {
        auto p = make_patcher();
        ASSERT_TRUE(p->load_local_db());
        ASSERT_TRUE(p->set_remote_db(remote_of(target)));
        ASSERT_TRUE(p->scan_local_files(false, filters, std::nullopt));
        ASSERT_EQ(p->outdated_files().count("data/new.bin"), 1u);
        const auto entry_before = p->local_db()->files.at("data/new.bin");
        // Now the folder cannot take the file, not even from the super-user.
        std::optional<morvek::test::scoped_immutable> immutable;
        if (::geteuid() == 0) {
            immutable.emplace(root() / "data");
            if (!immutable->set()) GTEST_SKIP() << "no immutable folders here: " << immutable->error();
        } else {
            fs::permissions(root() / "data", fs::perms::owner_read | fs::perms::owner_exec);
        }
        const auto blocks = target.blocks();
        for (const auto& id : p->missing_blocks()) {
            const auto& block = blocks.at(id.to_hex());
            ASSERT_TRUE(p->accept_block(id, std::vector<std::uint8_t>(block.begin(), block.end()), std::nullopt));
        }
        const auto flushed = p->flush(std::nullopt);
        ASSERT_FALSE(flushed);
        EXPECT_TRUE(std::regex_match(p->last_failure(),
                                     std::regex("(Operation not permitted|Permission denied): data/new\\.bin")))
            << p->last_failure();
        // An entry changes only once its file does.
        EXPECT_EQ(p->local_db()->files.at("data/new.bin"), entry_before);
        EXPECT_EQ(p->local_db()->files.at("data/new.bin").blocks.size(), entry_before.blocks.size());
        p.reset();
        immutable.reset();
        fs::permissions(root() / "data", fs::perms::owner_all);
    }
    EXPECT_TRUE(saved_db());
}

TEST(patchdb_writer, leaves_out_entries_the_reader_would_refuse_and_says_the_data_is_dirty)
{
    QTemporaryDir dir;
    const auto file = fs::path(dir.filePath("db.qldb").toStdString());
    patchdb db;
    db.version = "v";
    db.block_size = 4;
    db.is_dirty = false;
    patchdb::file_entry whole;
    whole.path = "data/whole.bin";
    whole.size = 5;
    const auto digest_of = [](std::string_view text) { return morvek::utils::sha1_digest::of(text.data(), text.size()); };
    whole.checksum = digest_of("12345");
    whole.blocks = {digest_of("1234"), digest_of("5")};
    auto torn = whole;
    torn.path = "data/torn.bin";
    torn.size = 0; // blocks of a size it no longer has
    db.files.emplace(whole.path, whole);
    db.files.emplace(torn.path, torn);

    ASSERT_TRUE(morvek::core::write_patchdb(db, file));
    const auto text = morvek::test::read_file(file);
    const auto read = morvek::core::read_patchdb(nlohmann::json::parse(text.toStdString()));
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ((*read)->files.size(), 1u);
    EXPECT_TRUE((*read)->files.contains("data/whole.bin"));
    EXPECT_EQ((*read)->is_dirty, std::optional<bool>(true));
}

} // namespace
