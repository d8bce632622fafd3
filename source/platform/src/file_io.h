#pragma once

#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace morvek::platform {

// Why an operation on the file failed, in the operating system's words. A device that set no
// error of its own would say "Unknown error"; the operation failed all the same, as an I/O error.
std::string file_error_text(const QFileDevice& file);

// Opens the file at path in the mode, but only a regular file and without ever waiting on a FIFO
// or a device in its place; a mode that writes creates it. Empty on success, else the reason.
std::string open_as_regular_file(QFile& file, const std::filesystem::path& path, QIODevice::OpenMode mode);

// Hands the descriptor to file, opened in the mode; the file then owns it. When the file does not
// take it (it is open already, or the mode does not suit), the descriptor is closed here. Empty
// on success, else the reason.
std::string adopt_descriptor(QFile& file, int handle, QIODevice::OpenMode mode);

// The whole content of the regular file at path when it holds at most max_bytes. Its size is
// looked at before anything is read, and no more than max_bytes and one are ever read, so that a
// file that grows meanwhile costs no more: a larger file is file_too_large. What it holds costs its
// size, whatever the bound. A missing file is
// no_such_file_or_directory; what is no regular file gives open_regular_file's reasons, never
// waiting.
std::expected<QByteArray, std::error_code> read_bounded(const std::filesystem::path& path, std::int64_t max_bytes);

} // namespace morvek::platform
