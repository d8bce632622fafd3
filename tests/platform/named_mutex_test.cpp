/*
 * Checks system_mutex, a lock whose file lies in the folder named by XDG_RUNTIME_DIR. Each test
 * first points that variable at its own temporary folder through runtime_folder. lock_file_path
 * maps a lock name to a file there, open makes a handle on it, and try_lock, is_locked and unlock
 * take and give back ownership. The tests check the path's shape, that one handle at a time owns a
 * name even within one process, that a lock taken by flock(1) in another process refuses this one,
 * and that open fails when a folder stands at the path.
 */
#include "platform/src/named_mutex.h"
#include "support/wait_bounds.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using morvek::platform::system_mutex;

namespace {

// Points the runtime folder at a temporary one, so tests never touch the user's locks.
class runtime_folder {
public:
    runtime_folder()
    {
        // getenv gives null when the variable is unset; old_ then stays empty, so the destructor
        // unsets it rather than setting it to an empty value.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
        qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
    }
    ~runtime_folder()
    {
        // Runs before the members are destroyed, so the variable is restored while the temporary
        // folder still exists.
        if (old_) qputenv("XDG_RUNTIME_DIR", old_->c_str());
        else qunsetenv("XDG_RUNTIME_DIR");
    }
    std::string path() const { return dir_.path().toStdString(); }

private:
    QTemporaryDir dir_;
    std::optional<std::string> old_;
};

} // namespace

TEST(system_mutex, lock_file_lies_in_the_runtime_folder_named_by_digest)
{
    runtime_folder folder;
    // The same name gives the same path and different names give different paths; the file name
    // has a fixed length however long the lock name is.
    const auto a = system_mutex::lock_file_path("Global\\quilmar_client::/games/a/gamedata");
    const auto b = system_mutex::lock_file_path("Global\\quilmar_client::/games/b/gamedata");
    // The lock file lies directly in the runtime folder, not in a folder below it.
    EXPECT_EQ(a.parent_path().string(), folder.path());
    EXPECT_NE(a, b);
    EXPECT_EQ(a, system_mutex::lock_file_path("Global\\quilmar_client::/games/a/gamedata"));
    // "quilmar-" + 40 hex digits + ".lock"
    EXPECT_EQ(a.filename().string().size(), 8u + 40u + 5u);
}

TEST(system_mutex, one_owner_at_a_time_and_free_again_after_release)
{
    runtime_folder folder;
    auto first = system_mutex::open("lock-a");
    // A second handle on the same name in the same process; the refusal below shows that it is
    // excluded like any other owner.
    auto second = system_mutex::open("lock-a");
    auto other = system_mutex::open("lock-b");
    ASSERT_TRUE(first && second && other);

    EXPECT_FALSE((*first)->is_locked());
    // try_lock holds a value on success and a failure_t otherwise.
    ASSERT_TRUE((*first)->try_lock().has_value());
    EXPECT_TRUE((*first)->is_locked());
    auto refused = (*second)->try_lock();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), system_mutex::failure_t::held_elsewhere);
    EXPECT_TRUE((*other)->try_lock().has_value()) << "another name is another lock";

    (*first)->unlock();
    EXPECT_TRUE((*second)->try_lock().has_value());
    // Destroys the second handle, which owns the lock at this point.
    second->reset();
    EXPECT_TRUE((*first)->try_lock().has_value()) << "destroying the owner releases the lock";
}

TEST(system_mutex, a_lock_held_by_another_process_is_held_elsewhere)
{
    runtime_folder folder;
    const auto file = system_mutex::lock_file_path("shared-lock");
    {
        // Creates the lock file before the other process locks it; the handle is destroyed at the
        // end of the block and leaves no lock behind.
        auto created = system_mutex::open("shared-lock");
        ASSERT_TRUE(created.has_value());
    }
    // flock(1) holds the lock for as long as cat waits on its input.
    QProcess holder;
    holder.start("flock", {"-x", QString::fromStdString(file.string()), "-c", "echo locked; exec cat"});
    ASSERT_TRUE(holder.waitForStarted(morvek::test::must_happen_within_ms));
    // Waiting for the echoed word makes sure the lock is taken before this process tries it.
    ASSERT_TRUE(holder.waitForReadyRead(morvek::test::must_happen_within_ms));
    EXPECT_EQ(holder.readAll().trimmed(), "locked");

    auto mine = system_mutex::open("shared-lock");
    ASSERT_TRUE(mine.has_value());
    auto refused = (*mine)->try_lock();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), system_mutex::failure_t::held_elsewhere);

    // Closing cat's input ends it, and with it the flock process, which releases the lock.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(morvek::test::must_happen_within_ms));
    EXPECT_TRUE((*mine)->try_lock().has_value());
}

TEST(system_mutex, an_unusable_lock_folder_fails_to_open)
{
    runtime_folder folder;
    // A folder where the lock file should be cannot be opened as the lock.
    std::filesystem::create_directory(system_mutex::lock_file_path("blocked"));
    auto opened = system_mutex::open("blocked");
    ASSERT_FALSE(opened.has_value());
    // open_failed, not held_elsewhere: the path cannot serve as a lock at all.
    EXPECT_EQ(opened.error(), system_mutex::failure_t::open_failed);
}
