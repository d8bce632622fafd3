#include "platform/src/named_mutex.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace morvek::platform {
namespace {

std::filesystem::path lock_folder()
{
    // The runtime folder is private to the user and emptied at log-out, so a stale lock file
    // never outlives the session; elsewhere the temporary folder has to do.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        std::error_code ec;
        std::filesystem::path folder(runtime);
        if (std::filesystem::is_directory(folder, ec)) return folder;
    }
    std::error_code ec;
    auto temp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : temp;
}

} // namespace

system_mutex::~system_mutex()
{
    unlock();
    if (handle_ >= 0) ::close(handle_);
}

std::filesystem::path system_mutex::lock_file_path(std::string_view name)
{
    // The name holds a whole path; its digest gives a file name of fixed length and alphabet.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(name.data(), static_cast<qsizetype>(name.size())), QCryptographicHash::Sha1);
    return lock_folder() / ("quilmar-" + digest.toHex().toStdString() + ".lock");
}

std::expected<std::unique_ptr<system_mutex>, system_mutex::failure_t> system_mutex::open(
    std::string_view name)
{
    const std::string file = lock_file_path(name).string();
    // O_NOFOLLOW: in a shared temporary folder somebody else could plant a link under our name.
    // O_CLOEXEC: a started game client must not inherit (and so keep) the lock.
    int handle = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (handle < 0) return std::unexpected(failure_t::open_failed);
    return std::unique_ptr<system_mutex>(new system_mutex(handle));
}

std::expected<void, system_mutex::failure_t> system_mutex::try_lock()
{
    if (locked_) return {};
    while (::flock(handle_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return std::unexpected(failure_t::held_elsewhere);
        return std::unexpected(failure_t::lock_failed);
    }
    locked_ = true;
    return {};
}

void system_mutex::unlock()
{
    if (!locked_) return;
    ::flock(handle_, LOCK_UN);
    locked_ = false;
}

} // namespace morvek::platform
