/*
 * Wraps a system-wide mutex opened by the platform layer, optionally taking its lock at creation.
 * create converts the wide name to UTF-8 and opens it. With try_acquire, a lock held elsewhere is
 * reported as held_elsewhere_value in the utils category, and any other failure as
 * win32_object_failed. acquired_ is set only when the lock was taken. make_name derives the name
 * from a folder, so each folder gets its own mutex.
 */
#include "core/src/update/named_mutex.h"

#include "platform/src/named_mutex.h"

#include <QString>

#include <algorithm>

namespace morvek::core {

named_mutex::named_mutex(std::unique_ptr<platform::system_mutex> handle) noexcept
    : handle_(std::move(handle))
{
}

named_mutex::~named_mutex()
{
    // The handle's own destructor releases the lock and closes it, in that order.
}

utils::result<std::unique_ptr<named_mutex>> named_mutex::create(const std::wstring& name,
                                                                bool try_acquire)
{
    const std::string utf8 = QString::fromStdWString(name).toStdString();
    auto opened = platform::system_mutex::open(utf8);
    if (!opened) return utils::fail(utils::error::win32_object_failed);

    std::unique_ptr<named_mutex> holder(new named_mutex(std::move(*opened)));
    // Without try_acquire the mutex is opened but not locked, and acquired_ stays false.
    if (!try_acquire) return holder;

    auto locked = holder->handle_->try_lock();
    if (!locked) {
        if (locked.error() == platform::system_mutex::failure_t::held_elsewhere) {
            return std::unexpected(std::error_code(held_elsewhere_value, utils::utils_category()));
        }
        return utils::fail(utils::error::win32_object_failed);
    }
    holder->acquired_ = true;
    return holder;
}

std::wstring named_mutex::make_name(const std::filesystem::path& folder)
{
    std::wstring name = L"Global\\quilmar_client::";
    std::wstring path = QString::fromStdString(folder.string()).toStdWString();
    // Backslashes become colons, so the folder C:\Games gives the name ending "::C::Games".
    std::replace(path.begin(), path.end(), L'\\', L':');
    name += path;
    // Names of 260 characters or more are cut to 259, so long folders that share their first
    // characters share one mutex.
    if (name.size() >= 260) name.resize(259);
    return name;
}

} // namespace morvek::core
