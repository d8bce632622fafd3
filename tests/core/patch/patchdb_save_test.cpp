// The local database's save: whatever fails, and wherever the process dies, what is on disk passes
// the reader's checks, so that the next start resumes from it; the save writes through no name that
// someone placed, and two launchers over one folder leave each other's saves alone.

#include "core/src/patch/patchdb.h"
#include "core/src/patch/patchdb_save.h"
#include "core/src/patch/patcher.h"
#include "support/folder_states.h"
#include "support/patch_tree_builder.h"
#include "support/patch_tree_fixture.h"
#include "support/patchdb_json.h"
#include "support/process_ids.h"
#include "support/wait_bounds.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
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

constexpr const char* child_variable = "QUILMAR_PATCHDB_SAVE_CHILD";
constexpr const char* child_pid_variable = "QUILMAR_PATCHDB_SAVE_CHILD_PID";

// Names beside the local database other than its own: what a save leaves while under way.
QStringList siblings_of_the_database(const fs::path& db_path)
{
    const QDir folder(QString::fromStdString(db_path.parent_path().string()));
    const auto name = QString::fromStdString(db_path.filename().string());
    return folder.entryList({name + ".*", name + "~*"}, QDir::Files | QDir::Hidden | QDir::System);
}

// Scans the launcher folder named by the variable and saves its database; the parent test kills
// it in the middle of that save. Disabled, so that it runs only when asked for by name.
TEST(patchdb_save_child, DISABLED_scan_and_save)
{
    const auto root = fs::path(qEnvironmentVariable(child_variable).toStdString());
    ASSERT_FALSE(root.empty());
    patcher p(root, root / "gamedata" / "quilmar-client.qldb");
    ASSERT_TRUE(p.load_local_db());
    const auto filters = morvek::test::make_filters(morvek::test::standard_filters);
    (void)p.scan_local_files(true, filters, std::nullopt);
}

// Another launcher's save over the same folder: it says which process it is, then saves a database
// of its own and fails when that save does. The parent test holds it just before the save's rename.
TEST(patchdb_save_child, DISABLED_save_as_a_second_launcher)
{
    const auto root = fs::path(qEnvironmentVariable(child_variable).toStdString());
    const auto pid_file = fs::path(qEnvironmentVariable(child_pid_variable).toStdString());
    ASSERT_FALSE(root.empty());
    ASSERT_FALSE(pid_file.empty());
    {
        std::ofstream out(pid_file.string() + ".part");
        out << ::getpid();
    }
    fs::rename(pid_file.string() + ".part", pid_file);
    patchdb db;
    db.version = "saved by the second launcher";
    db.block_size = 4;
    ASSERT_TRUE(morvek::core::write_patchdb(db, root / "gamedata" / "quilmar-client.qldb"));
}

std::optional<pid_t> read_pid(const fs::path& file)
{
    std::ifstream in(file);
    long pid = 0;
    if (!(in >> pid) || pid < 1) return std::nullopt;
    return static_cast<pid_t>(pid);
}

TEST_F(patch_tree, a_second_launcher_leaves_a_save_under_way_alone)
{
    const auto strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty()) GTEST_SKIP() << "strace is not installed";
    install(standard_target());
    const auto pid_file = root() / "second-launcher.pid";

    // The other launcher stops once its temporary is written and synced, just before it renames it
    // over the database (a signal lands as a system call returns, so the sync's is the last before).
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(child_variable, QString::fromStdString(root().string()));
    environment.insert(child_pid_variable, QString::fromStdString(pid_file.string()));
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    child.setProcessEnvironment(environment);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto trace = root() / "second-launcher.trace";
    child.start(strace, {"-f", "-qq", "-o", QString::fromStdString(trace.string()), "-e", "trace=fsync", "-e",
                         "inject=fsync:signal=SIGSTOP:when=1",
                         QCoreApplication::applicationFilePath(),
                         "--gtest_filter=patchdb_save_child.DISABLED_save_as_a_second_launcher",
                         "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForStarted(morvek::test::must_happen_within_ms));
    // strace writes the stop down once the process has stopped.
    const auto stopped = [&trace] {
        QFile file(QString::fromStdString(trace.string()));
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("--- stopped by SIGSTOP ---");
    };
    const QDeadlineTimer deadline(morvek::test::must_happen_within_ms);
    while (child.state() == QProcess::Running && !stopped() && !deadline.hasExpired()) QThread::msleep(5);
    if (child.state() != QProcess::Running) {
        GTEST_SKIP() << "strace cannot hold the process here (exit code " << child.exitCode() << ")";
    }
    ASSERT_TRUE(stopped()) << "the second launcher did not reach the end of its save";
    const auto pid = read_pid(pid_file);
    ASSERT_TRUE(pid);
    const auto under_way = siblings_of_the_database(db_path()).join(", ").toStdString();

    // This launcher starts, reads the database and saves it meanwhile.
    {
        auto first = make_patcher();
        ASSERT_TRUE(first->load_local_db());
        EXPECT_EQ(siblings_of_the_database(db_path()).join(", ").toStdString(), under_way)
            << "the save under way was removed";
        ASSERT_TRUE(morvek::core::write_patchdb(*first->local_db(), db_path()));
    }

    ASSERT_EQ(::kill(*pid, SIGCONT), 0);
    ASSERT_TRUE(child.waitForFinished(morvek::test::must_happen_within_ms));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << "the second launcher's save failed";
    // The later save wins, whole; neither leaves anything beside the database.
    EXPECT_EQ(saved_db()->version, "saved by the second launcher");
    EXPECT_EQ(siblings_of_the_database(db_path()).join(", ").toStdString(), "");
}

// Someone who may write in the game folder places a link where a save might write.
struct placed_link_row {
    const char* name;
    // The name of the link, beside the database.
    std::function<std::string(const std::string& db_name)> link_name;
    // Whether the link leads to a file that exists.
    bool target_exists;
};

void PrintTo(const placed_link_row& row, std::ostream* out)
{
    *out << row.name;
}

class placed_link : public patch_tree, public ::testing::WithParamInterface<placed_link_row> {};

TEST_P(placed_link, the_save_writes_nothing_through_it)
{
    const auto& row = GetParam();
    install(standard_target());
    QTemporaryDir elsewhere;
    const auto target = fs::path(elsewhere.filePath("victim").toStdString());
    if (row.target_exists) morvek::test::write_file(target, "precious");
    const auto link = db_path().parent_path() / row.link_name(db_path().filename().string());
    {
        auto p = make_patcher();
        ASSERT_TRUE(p->load_local_db());
        fs::create_symlink(target, link);
        // A new version on the server: the scan records it and saves the database.
        const auto installed = standard_target();
        patch_tree_builder next(4, "saved past the link");
        for (const auto& [path, content] : installed.files()) next.file(path, content);
        ASSERT_TRUE(p->set_remote_db(remote_of(next)));
        ASSERT_TRUE(p->scan_local_files(false, filters, std::nullopt));
    }
    if (row.target_exists) {
        EXPECT_EQ(morvek::test::read_file(target), QByteArray("precious"));
    } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    }
    EXPECT_FALSE(fs::is_symlink(db_path()));
    const auto saved = saved_db();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->version, "saved past the link");

    // The next start clears the link away, and only the link.
    ASSERT_TRUE(make_patcher()->load_local_db());
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_EQ(fs::exists(target), row.target_exists);
}

INSTANTIATE_TEST_SUITE_P(
    rows, placed_link,
    ::testing::Values(
        placed_link_row{"at_the_name_older_saves_used_to_a_file", [](const std::string& db) { return db + ".save_tmp"; },
                        true},
        placed_link_row{"at_the_name_older_saves_used_to_nothing", [](const std::string& db) { return db + ".save_tmp"; },
                        false}),
    [](const auto& info) { return std::string(info.param.name); });

// What may lie beside the database when a launcher starts.
struct leftover_row {
    const char* name;
    std::function<std::string(const std::string& db_name)> file_name;
    bool removed;
};

void PrintTo(const leftover_row& row, std::ostream* out)
{
    *out << row.name;
}

class save_leftover : public patch_tree, public ::testing::WithParamInterface<leftover_row> {};

TEST_P(save_leftover, goes_at_the_start_only_when_nobody_writes_it)
{
    const auto& row = GetParam();
    install(standard_target());
    const auto file = db_path().parent_path() / row.file_name(db_path().filename().string());
    morvek::test::write_file(file, "half a database");
    ASSERT_TRUE(make_patcher()->load_local_db());
    EXPECT_EQ(!fs::exists(file), row.removed);
    EXPECT_TRUE(saved_db());
}

INSTANTIATE_TEST_SUITE_P(
    rows, save_leftover,
    ::testing::Values(
        leftover_row{"name_older_saves_used", [](const std::string& db) { return db + ".save_tmp"; }, true},
        leftover_row{"save_of_a_launcher_that_ended",
                     [](const std::string& db) { return db + ".save_tmp." + std::to_string(morvek::test::id_of_no_process()) + ".3f2a5b6c7d8e9f01"; },
                     true},
        // A process of that id runs (the first one, or another after a reboot), but no save holds the file.
        leftover_row{"save_named_after_a_process_that_runs",
                     [](const std::string& db) {
                         return db + ".save_tmp." + std::to_string(morvek::test::id_of_a_running_process) + ".3f2a5b6c7d8e9f01";
                     },
                     true},
        leftover_row{"save_named_after_this_launcher",
                     [](const std::string& db) { return db + ".save_tmp." + std::to_string(::getpid()) + ".3f2a5b6c7d8e9f01"; },
                     true},
        leftover_row{"temporary_of_another_file", [](const std::string&) { return "quilmar-launcher.qldb.save_tmp"; },
                     false},
        leftover_row{"name_that_only_begins_alike", [](const std::string& db) { return db + ".save_tmpx"; }, false},
        leftover_row{"name_without_a_process", [](const std::string& db) { return db + ".save_tmp.x.3f2a5b6c7d8e9f01"; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A save under way holds a lock on its temporary for as long as it writes: whatever process id its
// name carries, that file is not a leftover.
TEST_F(patch_tree, a_temporary_a_save_holds_stays_whatever_its_name_says)
{
    install(standard_target());
    const auto file = fs::path(db_path().string() + ".save_tmp." + std::to_string(morvek::test::id_of_no_process()) + ".3f2a5b6c7d8e9f01");
    morvek::test::write_file(file, "a database being written");
    const int held = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    ASSERT_TRUE(make_patcher()->load_local_db());
    EXPECT_TRUE(fs::exists(file));
    ::close(held);

    // Once the save has let go of it, the next start removes it.
    ASSERT_TRUE(make_patcher()->load_local_db());
    EXPECT_FALSE(fs::exists(file));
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
                         "--gtest_filter=patchdb_save_child.DISABLED_scan_and_save",
                         "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForStarted(morvek::test::must_happen_within_ms));
    ASSERT_TRUE(child.waitForFinished(morvek::test::must_happen_within_ms));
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
    whole.size = 5;
    const auto digest_of = [](std::string_view text) { return morvek::utils::sha1_digest::of(text.data(), text.size()); };
    whole.checksum = digest_of("12345");
    whole.blocks = {digest_of("1234"), digest_of("5")};
    auto torn = whole;
    torn.size = 0; // blocks of a size it no longer has
    db.files.emplace("data/whole.bin", whole);
    db.files.emplace("data/torn.bin", torn);

    ASSERT_TRUE(morvek::core::write_patchdb(db, file));
    const auto text = morvek::test::read_file(file);
    const auto read = morvek::test::read_patchdb(nlohmann::json::parse(text.toStdString()));
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ((*read)->files.size(), 1u);
    EXPECT_TRUE((*read)->files.contains("data/whole.bin"));
    EXPECT_EQ((*read)->is_dirty, std::optional<bool>(true));
}

} // namespace
