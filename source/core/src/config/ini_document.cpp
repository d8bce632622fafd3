#include "core/src/config/ini_document.h"

#include "core/src/config/launcher_files.h"
#include "core/src/config/settings_file.h"
#include "platform/src/file_io.h"
#include "platform/src/whole_file.h"
#include "utils/src/text.h"

namespace morvek::core {
namespace {

// The copy's name in the private folder; nothing else is ever there.
constexpr const char* copy_name = "settings.ini";

} // namespace

std::expected<ini_document, std::error_code> ini_document::from_text(const QByteArray& text)
{
    ini_document document;
    document.folder_ = std::make_unique<QTemporaryDir>();
    if (!document.folder_->isValid()) return std::unexpected(std::make_error_code(std::errc::io_error));
    const auto copy = document.folder_->filePath(copy_name);
    if (!text.isEmpty()) {
        // Only the settings store reads the copy, and only in this run.
        platform::whole_file_options scratch;
        scratch.durable = false;
        const auto written = platform::write_whole_file(utils::path_from_string(copy.toStdString()),
                                                        std::string_view(text.constData(), text.size()),
                                                        launcher_files::save_suffix, scratch);
        if (written) return std::unexpected(written);
    }
    document.settings_ = std::make_unique<QSettings>(copy, QSettings::IniFormat);
    return document;
}

std::expected<ini_document, std::error_code> ini_document::read(const std::filesystem::path& file)
{
    auto text = platform::read_bounded(file, max_settings_file_bytes);
    if (!text && text.error() == std::errc::no_such_file_or_directory) text = QByteArray();
    if (!text) return std::unexpected(text.error());
    return from_text(*text);
}

std::expected<QByteArray, std::error_code> ini_document::text()
{
    settings_->sync();
    // A format error says that lines of the text read were not the store's; they are left out, as
    // the store does with them. Only a copy that could not be written fails.
    if (settings_->status() == QSettings::AccessError) return std::unexpected(std::make_error_code(std::errc::io_error));
    const auto copy = utils::path_from_string(settings_->fileName().toStdString());
    auto content = platform::read_bounded(copy, max_settings_file_bytes);
    // Settings without a single key leave no file.
    if (!content && content.error() == std::errc::no_such_file_or_directory) return QByteArray();
    return content;
}

std::error_code ini_document::write(const std::filesystem::path& file)
{
    const auto content = text();
    if (!content) return content.error();
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return ec;
    return write_settings_file(file, std::string_view(content->constData(), content->size()));
}

} // namespace morvek::core
