#pragma once

#include <QByteArray>
#include <QSettings>
#include <QTemporaryDir>

#include <expected>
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

    QSettings& settings() { return *settings_; }

    // The settings as the store writes them.
    std::expected<QByteArray, std::error_code> text();

private:
    ini_document() = default;

    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<QSettings> settings_;
};

} // namespace morvek::core
