/*
 * Exercises the file-replacing steps on real folders. replace_file moves a new file over a target,
 * and replace_file_keeping_backup also leaves the old file under a backup name. add_name gives an
 * existing file a second name, restore_from_backup puts a backup back, write_whole_file writes
 * bytes at a name, and take_own_copy splits a hard-linked file. Every step gets the suffix its
 * staging temporaries carry, and many checks list the folder to show none was left behind. Other
 * groups kill a child process under strace at a link or rename, place things beside the target
 * through support/folder_states, and set file privileges aside to make a folder unsyncable.
 */
#include "platform/src/descriptor.h"
#include "platform/src/file_replace.h"
#include "platform/src/whole_file.h"
#include "support/folder_states.h"
#include "support/wait_bounds.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// Binary mode so the bytes land unchanged; an existing file is truncated first.
void write(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

// A name that cannot be opened reads as an empty string rather than failing.
std::string read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lists every entry's name, so a staged temporary left in the folder shows up as an extra name.
std::set<std::string> names_in(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The suffix of the temporaries the steps stage; the tests' files carry other names.
constexpr std::string_view suffix = ".staged";

} // namespace

TEST(file_replace, replaces_an_existing_file_and_removes_the_source)
{
    QTemporaryDir dir;
    const fs::path from = dir.filePath("new").toStdString();
    const fs::path to = dir.filePath("target").toStdString();
    write(from, "new content");
    write(to, "old");
    // The step reports through a std::error_code, where false means success.
    EXPECT_FALSE(morvek::platform::replace_file(from, to, suffix));
    EXPECT_EQ(read(to), "new content");
    EXPECT_FALSE(fs::exists(from));
}

TEST(file_replace, moves_across_file_systems)
{
    // /dev/shm is a file system of its own on Linux; without it the case cannot be shown.
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    // The XXXXXX tail becomes a unique name, and the folder goes away with the object; the ASSERT
    // below stops the test if either folder could not be made.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/quilmar-test-XXXXXX"));
    QTemporaryDir here;
    ASSERT_TRUE(elsewhere.isValid() && here.isValid());
    const fs::path from = elsewhere.filePath("new").toStdString();
    const fs::path to = here.filePath("target").toStdString();
    write(from, "across");
    write(to, "old");
    // Sets the exec bit on the source, so the last check shows the permissions crossed along with
    // the content.
    fs::permissions(from, fs::perms::owner_all);
    // A plain rename cannot cross file systems, yet the step must still leave the content at the
    // target and the source gone.
    EXPECT_FALSE(morvek::platform::replace_file(from, to, suffix));
    EXPECT_EQ(read(to), "across");
    EXPECT_FALSE(fs::exists(from));
    // Only the target is left, so no staged temporary survives in its folder.
    EXPECT_EQ(names_in(to.parent_path()), std::set<std::string>{"target"});
    EXPECT_EQ(fs::status(to).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
}

TEST(file_replace, a_missing_source_is_an_error_and_leaves_the_target)
{
    QTemporaryDir dir;
    const fs::path to = dir.filePath("target").toStdString();
    write(to, "old");
    // true means an error was returned; the old target must stay as it was.
    EXPECT_TRUE(morvek::platform::replace_file(dir.filePath("none").toStdString(), to, suffix));
    EXPECT_EQ(read(to), "old");
}


// --- replacing a file and keeping the old one ----------------------------------------------------

namespace {

// Carries the swap folder's path from the killing test to the child process it starts.
constexpr const char* swap_child_variable = "QUILMAR_FILE_REPLACE_CHILD";

// Three names in one temporary folder: the live launcher, the new file staged beside it, and the
// backup. Each path is rebuilt from the folder on every call.
struct swap_folder {
    QTemporaryDir dir;
    fs::path target() const { return fs::path(dir.path().toStdString()) / "launcher"; }
    fs::path replacement() const { return fs::path(dir.path().toStdString()) / "launcher.tmp"; }
    fs::path backup() const { return fs::path(dir.path().toStdString()) / "launcher.bak"; }
};

} // namespace

TEST(file_replace, keeping_a_backup_puts_the_new_file_in_place_and_the_old_one_beside_it)
{
    swap_folder folder;
    write(folder.target(), "old launcher");
    write(folder.replacement(), "new launcher");
    // A backup from an earlier run must be overwritten, not kept.
    write(folder.backup(), "backup of an earlier run");
    fs::permissions(folder.target(), fs::perms::owner_all);
    EXPECT_FALSE(morvek::platform::replace_file_keeping_backup(folder.replacement(), folder.target(), folder.backup(), suffix));
    EXPECT_EQ(read(folder.target()), "new launcher");
    EXPECT_EQ(read(folder.backup()), "old launcher");
    // Masked with all so only permission bits compare: the owner_all bits set on the old target
    // show up on the backup.
    EXPECT_EQ(fs::status(folder.backup()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(folder.replacement()));
    // Neither a staged temporary nor the replacement remains.
    EXPECT_EQ(names_in(folder.target().parent_path()), (std::set<std::string>{"launcher", "launcher.bak"}));
}

// After a restore the launcher and its backup are one file under two names; the next swap must
// still leave nothing but the two.
TEST(file_replace, keeping_a_backup_that_already_names_the_target_leaves_no_staging_file)
{
    swap_folder folder;
    write(folder.target(), "restored launcher");
    // Both names now lead to the same file, as after a restore. The swap must part them without
    // leaving a staging name behind.
    fs::create_hard_link(folder.target(), folder.backup());
    write(folder.replacement(), "new launcher");
    EXPECT_FALSE(morvek::platform::replace_file_keeping_backup(folder.replacement(), folder.target(), folder.backup(), suffix));
    EXPECT_EQ(read(folder.target()), "new launcher");
    // The backup keeps the restored content, though the target name now holds the new file.
    EXPECT_EQ(read(folder.backup()), "restored launcher");
    EXPECT_EQ(names_in(folder.target().parent_path()), (std::set<std::string>{"launcher", "launcher.bak"}));
}

TEST(file_replace, keeping_a_backup_of_nothing_only_moves_the_new_file)
{
    swap_folder folder;
    write(folder.replacement(), "new launcher");
    EXPECT_FALSE(morvek::platform::replace_file_keeping_backup(folder.replacement(), folder.target(), folder.backup(), suffix));
    EXPECT_EQ(read(folder.target()), "new launcher");
    // With no target there is nothing to keep, so no backup name appears.
    EXPECT_FALSE(fs::exists(folder.backup()));
}

TEST(file_replace, a_failed_replacement_leaves_the_target_and_no_backup)
{
    swap_folder folder;
    write(folder.target(), "old launcher");
    // The replacement was never written, so the step fails; the target keeps its content and no
    // backup is made.
    EXPECT_TRUE(morvek::platform::replace_file_keeping_backup(folder.replacement(), folder.target(), folder.backup(), suffix));
    EXPECT_EQ(read(folder.target()), "old launcher");
    EXPECT_FALSE(fs::exists(folder.backup()));
}

TEST(file_replace, a_second_name_across_file_systems_is_a_whole_copy)
{
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/quilmar-test-XXXXXX"));
    QTemporaryDir here;
    ASSERT_TRUE(elsewhere.isValid() && here.isValid());
    const fs::path existing = elsewhere.filePath("launcher").toStdString();
    const fs::path name = here.filePath("launcher.bak").toStdString();
    write(existing, "old launcher");
    write(name, "older");
    fs::permissions(existing, fs::perms::owner_all);
    // A hard link cannot cross file systems. The second name must end up with the bytes and
    // permission bits, replacing what stood there, while the existing file stays as it was.
    EXPECT_FALSE(morvek::platform::add_name(existing, name, suffix));
    EXPECT_EQ(read(name), "old launcher");
    EXPECT_EQ(read(existing), "old launcher");
    EXPECT_EQ(fs::status(name).permissions() & fs::perms::all, fs::perms::owner_all);
    // Only the new name is in this folder, so no staged temporary is left.
    EXPECT_EQ(names_in(name.parent_path()), std::set<std::string>{"launcher.bak"});
}

// Runs only inside the process that the test below starts under strace, which kills it at one of
// its links or renames.
TEST(file_replace_child, DISABLED_replace_keeping_backup)
{
    // The killing test passes the folder through the environment. The DISABLED_ prefix keeps
    // ordinary runs from reaching this child, and an empty value fails it at once.
    const fs::path folder = qEnvironmentVariable(swap_child_variable).toStdString();
    ASSERT_FALSE(folder.empty());
    // The same swap the keeping-backup tests check, so every link and rename that strace counts
    // belongs to it.
    EXPECT_FALSE(morvek::platform::replace_file_keeping_backup(folder / "launcher.tmp", folder / "launcher",
                                                               folder / "launcher.bak", suffix));
}

// The process is killed as it enters the when-th call of one of these (strace counts each call on
// its own).
struct kill_point {
    const char* name;
    // Comma-separated syscall names whose calls are counted together toward when.
    const char* calls;
    // Counted from 1: a value of 2 kills the process at the second matching call.
    int when;
};

// gtest prints a parameter through operator<<, so each row shows by its name.
std::ostream& operator<<(std::ostream& out, const kill_point& point)
{
    return out << point.name;
}

class file_replace_killed : public ::testing::TestWithParam<kill_point> {};

// Wherever the process stops, a whole launcher, the old one or the new one, is at its name.
TEST_P(file_replace_killed, at_any_step_leaves_a_whole_file_at_the_target)
{
    // Without strace the child cannot be killed mid-call, so the test is skipped rather than
    // failed.
    const auto strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty()) GTEST_SKIP() << "strace is not installed";
    swap_folder folder;
    write(folder.target(), "old launcher");
    write(folder.replacement(), "new launcher");

    // Both the plain forms and the at-forms are traced, so a link or rename is caught whichever
    // form the C library uses for it.
    const QString traced = QStringLiteral("link,linkat,rename,renameat,renameat2");
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(swap_child_variable, folder.dir.path());
    // Leak checking is turned off so that a sanitized child's leak report does not change how it
    // exits.
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    child.setProcessEnvironment(environment);
    // Standard output is discarded, while the child's errors pass through to this test's output.
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child links and renames nothing else, so the count of these calls is the swap's own.
    child.start(strace, {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + traced, "-e",
                         QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(GetParam().calls).arg(GetParam().when),
                         QCoreApplication::applicationFilePath(),
                         "--gtest_filter=file_replace_child.DISABLED_replace_keeping_backup",
                         "--gtest_also_run_disabled_tests"});
    // The child runs this same binary, filtered to the disabled child test. -f follows its
    // processes, -qq and -o /dev/null silence strace, and inject sends SIGKILL at the chosen call.
    ASSERT_TRUE(child.waitForStarted(morvek::test::must_happen_within_ms));
    ASSERT_TRUE(child.waitForFinished(morvek::test::must_happen_within_ms));
    // A normal exit with a non-zero code is taken as strace failing to trace, so the row is
    // skipped. A child that ran the swap to its end exits 0 and fails the next check instead.
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() != 0) {
        GTEST_SKIP() << "strace cannot trace here (exit code " << child.exitCode() << ")";
    }
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "the kill did not land in the swap";

    const auto at_target = read(folder.target());
    // Old or new whole content passes; the empty string read from a missing target fails.
    EXPECT_TRUE(at_target == "old launcher" || at_target == "new launcher") << "target holds \"" << at_target << "\"";
}

// The swap dies at its first link, at its first rename, or at its second rename.
INSTANTIATE_TEST_SUITE_P(steps, file_replace_killed,
                         ::testing::Values(kill_point{"first_link", "link,linkat", 1},
                                           kill_point{"first_rename", "rename,renameat,renameat2", 1},
                                           kill_point{"second_rename", "rename,renameat,renameat2", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// One restore case: what stands at the target and backup names beforehand, whether
// restore_from_backup reports a restore, and what the target holds afterwards, where nullptr means
// it must not exist.
struct restore_row {
    const char* name;
    const char* target;  // nullptr: missing
    const char* backup;  // nullptr: missing; "/": a folder
    bool restored;
    const char* target_after;
};

std::ostream& operator<<(std::ostream& out, const restore_row& row)
{
    return out << row.name;
}

class file_replace_restore : public ::testing::TestWithParam<restore_row> {};

TEST_P(file_replace_restore, puts_the_backup_back_only_where_nothing_is)
{
    const auto& row = GetParam();
    swap_folder folder;
    write(folder.replacement(), "new launcher");
    if (row.target) write(folder.target(), row.target);
    // The "/" marker makes a folder stand at the backup name.
    if (row.backup && std::string(row.backup) == "/") {
        fs::create_directory(folder.backup());
    } else if (row.backup) {
        write(folder.backup(), row.backup);
    }

    EXPECT_EQ(morvek::platform::restore_from_backup(folder.target(), folder.backup(), suffix), row.restored);
    if (row.target_after) {
        EXPECT_EQ(read(folder.target()), row.target_after);
    } else {
        EXPECT_FALSE(fs::exists(folder.target()));
    }
    // A backup that is a file is left in place by the restore in every row.
    if (row.backup && std::string(row.backup) != "/") {
        EXPECT_EQ(read(folder.backup()), row.backup) << "kept";
    }
    EXPECT_EQ(read(folder.replacement()), "new launcher") << "left for the next update to remove";
}

// Only the first row restores, because its target is missing and a regular file stands at the
// backup name. A present launcher, a missing backup or a folder leave things as they were.
INSTANTIATE_TEST_SUITE_P(
    rows, file_replace_restore,
    ::testing::Values(restore_row{"only_backup_and_new_file", nullptr, "old launcher", true, "old launcher"},
                      restore_row{"launcher_present", "launcher", "old launcher", false, "launcher"},
                      restore_row{"no_backup", nullptr, nullptr, false, nullptr},
                      restore_row{"backup_is_a_folder", nullptr, "/", false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// --- what stands beside the target ----------------------------------------------------------------

namespace {

// A step that puts a file at name, made in here (where the target lies) or elsewhere (another file
// system, where one exists).
struct step_row {
    const char* name;
    bool across_file_systems;
    // Puts the source's content at name and returns the failure, if any.
    std::function<std::error_code(const fs::path& source, const fs::path& name)> run;
};

// add_name and replace_file also run from another file system; write_whole_file gets the source's
// bytes rather than the file.
const step_row steps[] = {
    {"add_name", false, [](const fs::path& source, const fs::path& name) { return morvek::platform::add_name(source, name, suffix); }},
    {"add_name_across", true, [](const fs::path& source, const fs::path& name) { return morvek::platform::add_name(source, name, suffix); }},
    {"replace_file_across", true,
     [](const fs::path& source, const fs::path& name) { return morvek::platform::replace_file(source, name, suffix); }},
    {"write_whole_file", false,
     [](const fs::path& source, const fs::path& name) {
         return morvek::platform::write_whole_file(name, read(source), suffix);
     }},
};

void PrintTo(const step_row& step, std::ostream* out)
{
    *out << step.name;
}

// Names beside the target that anyone who may write in its folder can take: the fixed name older
// launchers staged through, and the shared name of older temporaries.
const char* const beside[] = {".replacing", ".staged"};

// gtest test names may hold only letters, digits and underscores, so dots become underscores. For
// example, add_name with a kind named K at .staged gives add_name_with_K_at_staged.
std::string row_name(const step_row& step, const char* placed_beside, morvek::test::placed_t kind)
{
    std::string name = std::string(step.name) + "_with_" + morvek::test::placed_name(kind) + "_at" + placed_beside;
    for (auto& c : name) {
        if (c == '.') c = '_';
    }
    return name;
}

} // namespace

class thing_beside_the_target
    : public ::testing::TestWithParam<std::tuple<step_row, const char*, morvek::test::placed_t>> {};

TEST_P(thing_beside_the_target, neither_blocks_the_step_nor_is_written_through)
{
    const auto& [step, placed_beside, kind] = GetParam();
    QTemporaryDir here;
    QTemporaryDir outside;
    std::optional<QTemporaryDir> elsewhere;
    if (step.across_file_systems) {
        if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
        elsewhere.emplace(QStringLiteral("/dev/shm/quilmar-test-XXXXXX"));
    }
    // Steps across file systems take their source from /dev/shm; the others take it from the
    // target's own folder.
    const fs::path source_folder((elsewhere ? *elsewhere : here).path().toStdString());
    const fs::path source = source_folder / "launcher.new";
    // The target is named launcher.bak, so the names beside it are launcher.bak.replacing and
    // launcher.bak.staged.
    const fs::path target = fs::path(here.path().toStdString()) / "launcher.bak";
    write(source, "new launcher");
    write(target, "old");
    // Puts a thing of the row's kind at one of those names and hands it a second folder outside
    // the target's.
    const auto placed = morvek::test::place(kind, fs::path(target.string() + placed_beside), outside.path().toStdString());
    ASSERT_TRUE(placed);

    const auto failed = step.run(source, target);
    EXPECT_FALSE(failed) << failed.message();
    EXPECT_EQ(read(target), "new launcher");
    // symlink_status does not follow links, so this holds only if the target itself is now a
    // regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_TRUE(placed->nothing_written_through());
}

// Every step meets every name beside the target and every placed kind.
INSTANTIATE_TEST_SUITE_P(rows, thing_beside_the_target,
                         ::testing::Combine(::testing::ValuesIn(steps), ::testing::ValuesIn(beside),
                                            ::testing::ValuesIn(morvek::test::all_placed)),
                         [](const auto& info) {
                             return row_name(std::get<0>(info.param), std::get<1>(info.param), std::get<2>(info.param));
                         });

// --- a folder that cannot be synced ---------------------------------------------------------------

// A folder its user may write in and pass through but not read cannot be opened to be synced: a
// rename in it may not outlive a crash, and the step says so as any failed write does.
class unsyncable_folder : public ::testing::TestWithParam<step_row> {};

TEST_P(unsyncable_folder, fails_the_step)
{
    const auto& step = GetParam();
    // The super-user passes folder permissions anyway, so the folder would stay readable unless
    // those privileges are set aside.
    morvek::test::without_file_privileges unprivileged;
    if (!unprivileged.active()) GTEST_SKIP() << "the super-user's file privileges cannot be set aside here";
    QTemporaryDir here;
    std::optional<QTemporaryDir> elsewhere;
    if (step.across_file_systems) {
        if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
        elsewhere.emplace(QStringLiteral("/dev/shm/quilmar-test-XXXXXX"));
    }
    const fs::path folder = fs::path(here.path().toStdString()) / "write-only";
    fs::create_directory(folder);
    const fs::path source = fs::path((elsewhere ? *elsewhere : here).path().toStdString()) / "launcher.new";
    write(source, "new launcher");
    write(folder / "launcher.bak", "old");
    // Write and search for every class of user, but no read.
    fs::permissions(folder, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write
                                | fs::perms::group_exec | fs::perms::others_write | fs::perms::others_exec);

    const auto failed = step.run(source, folder / "launcher.bak");
    // Read is given back before the check so that the temporary folder can list and remove this
    // one when it goes.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(failed, std::errc::permission_denied) << failed.message();
}

INSTANTIATE_TEST_SUITE_P(rows, unsyncable_folder, ::testing::ValuesIn(steps),
                         [](const auto& info) { return std::string(info.param.name); });

// A file with a second name is made one of its own name before it is written: the copy holds its
// bytes and permission bits and takes the name, the other name keeps the old file, and what is
// written through the descriptor handed back lands in the copy alone.
TEST(file_replace, an_own_copy_takes_the_name_and_leaves_the_other_names_their_file)
{
    QTemporaryDir dir;
    const fs::path file = dir.filePath("game.bin").toStdString();
    const fs::path other = dir.filePath("backup.bin").toStdString();
    // 300000 x bytes followed by a tail marker, so a copy that was cut short or shifted would not
    // match.
    write(file, std::string(300000, 'x') + "end");
    const auto bits = fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_read;
    fs::permissions(file, bits);
    fs::create_hard_link(file, other);
    // The step receives an open read-write descriptor on the linked file.
    const int handle = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(handle, 0);

    // Returns a new descriptor on the copy, which now stands at the file's name, so the first
    // descriptor can be closed at once.
    const auto copy = morvek::platform::take_own_copy(handle, file, suffix);
    ::close(handle);
    ASSERT_TRUE(copy) << copy.error().message();
    // Overwrites the first three bytes, so the copy reads new, then 299997 x bytes, then end.
    EXPECT_FALSE(morvek::platform::write_at(*copy, 0, "new", 3));
    ::close(*copy);

    EXPECT_EQ(read(file), "new" + std::string(299997, 'x') + "end");
    EXPECT_EQ(read(other), std::string(300000, 'x') + "end");
    EXPECT_EQ(fs::status(file).permissions(), bits);
    // One link each: the two names now lead to separate files.
    EXPECT_EQ(fs::hard_link_count(file), 1u);
    EXPECT_EQ(fs::hard_link_count(other), 1u);
    EXPECT_EQ(names_in(dir.path().toStdString()), (std::set<std::string>{"game.bin", "backup.bin"}));
}

// Whatever stands at the name when the copy takes it is replaced as a rename replaces it: a folder
// someone put there stays, with what it holds, the copy fails saying so, and no temporary is left.
TEST(file_replace, an_own_copy_leaves_a_folder_at_the_name_and_no_temporary)
{
    QTemporaryDir dir;
    const fs::path file = dir.filePath("game.bin").toStdString();
    const fs::path other = dir.filePath("backup.bin").toStdString();
    const fs::path folder = dir.filePath("placed").toStdString();
    write(file, "old");
    fs::create_hard_link(file, other);
    fs::create_directory(folder);
    write(folder / "kept.txt", "kept");
    const int handle = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(handle, 0);

    // Here the name to be taken is a folder that holds a file.
    const auto copy = morvek::platform::take_own_copy(handle, folder, suffix);
    ::close(handle);
    ASSERT_FALSE(copy);
    EXPECT_EQ(copy.error(), std::errc::is_a_directory);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(read(folder / "kept.txt"), "kept");
    EXPECT_EQ(read(file), "old");
    // The original keeps both its names, so nothing was split or replaced.
    EXPECT_EQ(fs::hard_link_count(file), 2u);
    EXPECT_EQ(names_in(dir.path().toStdString()), (std::set<std::string>{"game.bin", "backup.bin", "placed"}));
}
