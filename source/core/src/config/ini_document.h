#pragma once

#include <QByteArray>
#include <QSettings>
#include <QTemporaryDir>

#include <expected>
#include <filesystem>
#include <memory>
#include <system_error>

namespace morvek::core {

// The launcher's ini as Qt's settings store reads and writes it (its sections, quoting and
// escaping), worked on in a copy inside a private folder of this process. The store locks a file
// it writes with a second file beside it, and waits for that lock without end: in the game folder
// anyone can place a folder or a FIFO at that name. The ini itself is read with the bounded read
// and written with the one replace step, like every other file of the launcher.
class ini_document {
public:
    // Settings holding what the text holds (nothing for an empty text).
    static std::expected<ini_document, std::error_code> from_text(const QByteArray& text);
    // Settings holding what the file holds, none when it is missing. A file that is no regular file
    // or larger than max_settings_file_bytes is refused with platform::read_bounded's reason.
    static std::expected<ini_document, std::error_code> read(const std::filesystem::path& file);

    QSettings& settings() { return *settings_; }

    // The settings as the store writes them.
    std::expected<QByteArray, std::error_code> text();
    // Writes them whole to the file (platform::write_whole_file), its folder made when missing.
    std::error_code write(const std::filesystem::path& file);

private:
    ini_document() = default;

    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<QSettings> settings_;
};

} // namespace morvek::core
