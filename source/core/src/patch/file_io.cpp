/*
 * Wraps Qt file operations so each failure comes back as readable text: opening only regular files
 * through a platform descriptor, reading under a hard size cap, and writing until every byte
 * lands.
 */
#include "core/src/patch/file_io.h"

#include "platform/src/descriptor.h"
#include "platform/src/regular_file.h"
#include "utils/src/format.h"

#include <system_error>

namespace morvek::core {

std::string file_error_text(const QFileDevice& file)
{
    if (file.error() == QFileDevice::NoError) return std::make_error_code(std::errc::io_error).message();
    return file.errorString().toStdString();
}

std::string open_as_regular_file(QFile& file, const std::filesystem::path& path, QIODevice::OpenMode mode)
{
    const auto handle = platform::open_regular_file(path, (mode & QIODevice::WriteOnly) != 0);
    if (!handle) return handle.error().message();
    return adopt_descriptor(file, *handle, mode);
}

std::string adopt_descriptor(QFile& file, int handle, QIODevice::OpenMode mode)
{
    if (file.open(handle, mode, QFileDevice::AutoCloseHandle)) return {};
    // The file did not take the descriptor, so it is closed here whichever way the open failed.
    const auto reason = file.isOpen() ? std::string("The file is open already") : file_error_text(file);
    platform::close_descriptor(handle);
    return reason;
}

std::expected<QByteArray, std::string> read_bounded(QFile& file, qint64 max_bytes)
{
    QByteArray bytes;
    // At most max_bytes + 1 are read in all; the extra byte tells a file over the limit from one
    // exactly at it, e.g. with max 10, reading 11 bytes ends the loop as a refusal.
    while (bytes.size() <= max_bytes) {
        const auto chunk = file.read(max_bytes + 1 - bytes.size());
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError) return std::unexpected(file_error_text(file));
            return bytes;
        }
        bytes += chunk;
    }
    return std::unexpected(utils::format("The file holds more than {} bytes", max_bytes));
}

bool write_whole(QFile& file, const char* data, qint64 size)
{
    while (size > 0) {
        const auto written = file.write(data, size);
        // A write of zero counts as failure too, or the loop would spin without progress.
        if (written <= 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

} // namespace morvek::core
