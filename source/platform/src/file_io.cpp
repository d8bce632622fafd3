#include "platform/src/file_io.h"

#include "platform/src/descriptor.h"
#include "platform/src/regular_file.h"

namespace morvek::platform {

std::string file_error_text(const QFileDevice& file)
{
    if (file.error() == QFileDevice::NoError) return std::make_error_code(std::errc::io_error).message();
    return file.errorString().toStdString();
}

std::string open_as_regular_file(QFile& file, const std::filesystem::path& path, QIODevice::OpenMode mode)
{
    const auto handle = open_regular_file(path, (mode & QIODevice::WriteOnly) != 0);
    if (!handle) return handle.error().message();
    return adopt_descriptor(file, *handle, mode);
}

std::string adopt_descriptor(QFile& file, int handle, QIODevice::OpenMode mode)
{
    if (file.open(handle, mode, QFileDevice::AutoCloseHandle)) return {};
    const auto reason = file.isOpen() ? std::string("The file is open already") : file_error_text(file);
    close_descriptor(handle);
    return reason;
}

std::expected<QByteArray, std::error_code> read_bounded(const std::filesystem::path& path, std::int64_t max_bytes)
{
    const auto handle = open_regular_file(path, false);
    if (!handle) return std::unexpected(handle.error());
    QFile file;
    if (!adopt_descriptor(file, *handle, QIODevice::ReadOnly).empty()) {
        return std::unexpected(std::make_error_code(std::errc::io_error));
    }
    const auto too_large = std::make_error_code(std::errc::file_too_large);
    const qint64 size = file.size();
    if (size > max_bytes) return std::unexpected(too_large);
    // The buffer is sized by what is asked for, so the file's size sizes it, not the bound: a
    // settings file of a few bytes costs a few bytes. The byte more tells a file that grew.
    QByteArray content = file.read(size + 1);
    if (content.size() > size && content.size() <= max_bytes) content += file.read(max_bytes + 1 - content.size());
    if (file.error() != QFileDevice::NoError) return std::unexpected(std::make_error_code(std::errc::io_error));
    if (content.size() > max_bytes) return std::unexpected(too_large);
    return content;
}

} // namespace morvek::platform
