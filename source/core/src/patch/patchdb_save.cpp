#include "core/src/patch/patchdb_save.h"

#include "core/src/config/launcher_files.h"
#include "core/src/patch/file_io.h"
#include "platform/src/file_replace.h"
#include "platform/src/new_file.h"
#include "platform/src/process_liveness.h"
#include "utils/src/format.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace morvek::core {

namespace fs = std::filesystem;

namespace {

// The reader refuses a whole database for one entry it cannot believe, and the next start would
// then hash every file again. Such an entry is left out instead, and the data set saved as dirty,
// so that its file is looked at again.
std::optional<patchdb> without_unreadable_entries(const patchdb& db)
{
    const std::int64_t b = db.block_size;
    const auto fits = [b](const auto& item) { return blocks_fit_size(item.second, b); };
    if (std::all_of(db.files.begin(), db.files.end(), fits)) return std::nullopt;
    patchdb trimmed = db;
    std::erase_if(trimmed.files, [&](const auto& item) {
        if (fits(item)) return false;
        MORVEK_LOG_WARNING("Left out of the saved patch database: {} ({} bytes in {} blocks of {})",
                           utils::path_to_string(item.first), item.second.size, item.second.blocks.size(), b);
        return true;
    });
    trimmed.is_dirty = true;
    return trimmed;
}

// A token is drawn again only when a file already holds its name; a few draws are plenty.
constexpr int name_attempts = 16;

struct new_temporary {
    fs::path path;
    int handle = -1;
};

std::expected<new_temporary, std::error_code> create_temporary(const fs::path& file)
{
    std::error_code refused;
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        const auto token = utils::format("{:016x}", QRandomGenerator::global()->generate64());
        auto path = launcher_files::own_save_temporary(file, platform::current_process_id(), token);
        const auto handle = platform::create_new_file(path);
        if (handle) return new_temporary{std::move(path), *handle};
        refused = handle.error();
        if (refused != std::errc::file_exists) break;
    }
    return std::unexpected(refused);
}

} // namespace

utils::result<void> write_patchdb(const patchdb& db, const fs::path& file)
{
    const auto trimmed = without_unreadable_entries(db);
    std::string text;
    try {
        text = patchdb_to_text(trimmed ? *trimmed : db);
    } catch (const nlohmann::json::exception&) {
        // A path or version that is not UTF-8 has no JSON form.
        return utils::fail(utils::error::invalid_argument);
    }
    const auto temporary = create_temporary(file);
    if (!temporary) return utils::fail(utils::error::win32_object_failed);
    std::error_code ec;
    {
        QFile out;
        if (!adopt_descriptor(out, temporary->handle, QIODevice::WriteOnly | QIODevice::Unbuffered).empty()
            || !write_whole(out, text.data(), static_cast<qint64>(text.size()))) {
            out.close();
            fs::remove(temporary->path, ec);
            return utils::fail(utils::error::win32_object_failed);
        }
    }
    if (platform::sync_file(temporary->path) || platform::replace_file(temporary->path, file)) {
        fs::remove(temporary->path, ec);
        return utils::fail(utils::error::win32_object_failed);
    }
    return {};
}

void remove_save_leftovers(const fs::path& file)
{
    std::error_code ec;
    const auto folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto owner = launcher_files::save_temporary_owner(file, utils::path_to_string(it->path().filename()));
        if (!owner || (*owner != 0 && platform::process_is_running(*owner))) continue;
        leftovers.push_back(it->path());
    }
    for (const auto& leftover : leftovers) {
        if (fs::remove(leftover, ec)) {
            MORVEK_LOG_INFO("Removed {}, left by a save that was cut short", utils::path_to_string(leftover));
        }
    }
}

} // namespace morvek::core
