#pragma once

#include <QByteArray>
#include <QFile>

#include <expected>
#include <filesystem>
#include <string>

namespace morvek::core {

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

// Reads the rest of the file, refusing one that holds more than max_bytes. It never reads more than
// max_bytes + 1, whatever size the file gives itself: a device gives none, and a file may grow.
// The reason on failure.
std::expected<QByteArray, std::string> read_bounded(QFile& file, qint64 max_bytes);

// Writes all the bytes, trying a short write again, so that a write that stops for good does so
// with the system's reason in the file's error.
bool write_whole(QFile& file, const char* data, qint64 size);

} // namespace morvek::core
