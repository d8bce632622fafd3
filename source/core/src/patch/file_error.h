#pragma once

#include <QFileDevice>

#include <string>
#include <system_error>

namespace morvek::core {

// Why an operation on the file failed, in the operating system's words. A device that set no
// error of its own would say "Unknown error"; the operation failed all the same, as an I/O error.
inline std::string file_error_text(const QFileDevice& file)
{
    if (file.error() == QFileDevice::NoError) return std::make_error_code(std::errc::io_error).message();
    return file.errorString().toStdString();
}

} // namespace morvek::core
