#include "core/src/config/settings_file.h"

#include "core/src/patch/file_io.h"
#include "platform/src/descriptor.h"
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
    QFile file;
    auto reason = open_as_regular_file(file, temporary, QIODevice::WriteOnly);
    if (!reason.empty()) return reason;
    const bool written = file.resize(0) && write_whole(file, content.data(), qint64(content.size())) && file.flush();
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
