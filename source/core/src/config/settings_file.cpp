#include "core/src/config/settings_file.h"

#include "core/src/patch/file_io.h"
#include "platform/src/descriptor.h"
#include "platform/src/new_file.h"
#include "platform/src/regular_file.h"

#include <QFile>

namespace morvek::core {

std::error_code settings_file_refusal(const std::filesystem::path& file)
{
    const auto handle = platform::open_regular_file(file, false);
    if (!handle) {
        if (handle.error() == std::errc::no_such_file_or_directory) return {};
        return handle.error();
    }
    platform::close_descriptor(*handle);
    return {};
}

std::string write_save_temporary(const std::filesystem::path& temporary, std::string_view content)
{
    // Whatever stands at the name (a link above all, which anyone who can write in the folder may
    // place) goes, and the file is made anew: nothing is written through a name someone else made.
    // A folder is left, and says why.
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(temporary, ec))) {
        return std::make_error_code(std::errc::is_a_directory).message();
    }
    std::filesystem::remove(temporary, ec);
    const auto handle = platform::create_new_file(temporary);
    if (!handle) return handle.error().message();
    QFile file;
    auto reason = adopt_descriptor(file, *handle, QIODevice::WriteOnly);
    if (!reason.empty()) return reason;
    const bool written = write_whole(file, content.data(), qint64(content.size())) && file.flush();
    if (!written) reason = file_error_text(file);
    file.close();
    // A full disk shows here at the latest; the old file must not be replaced by a stump.
    if (reason.empty() && file.error() != QFileDevice::NoError) reason = file_error_text(file);
    if (!reason.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
    return reason;
}

} // namespace morvek::core
