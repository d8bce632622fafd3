#include "core/src/patch/patchdb_save.h"

#include "core/src/config/launcher_files.h"
#include "core/src/patch/patchdb_writer.h"
#include "platform/src/whole_file.h"
#include "utils/src/format.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <string>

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
        MORVEK_LOG_WARNING("Left out of the saved patch database: {} ({} bytes in {} blocks of {})", item.first,
                           item.second.size, item.second.blocks.size(), b);
        return true;
    });
    trimmed.is_dirty = true;
    return trimmed;
}

} // namespace

utils::result<void> write_patchdb(const patchdb& db, const fs::path& file)
{
    const auto trimmed = without_unreadable_entries(db);
    const auto& saved = trimmed ? *trimmed : db;
    try {
        // The text goes to the file as it is made: a database of a million files has hundreds of
        // megabytes of it.
        const auto produce = [&saved](const platform::whole_file_write& write) {
            return write_patchdb_text(saved, write);
        };
        if (platform::write_whole_file(file, produce, launcher_files::save_suffix)) {
            return utils::fail(utils::error::file_write_failed);
        }
    } catch (const nlohmann::json::exception&) {
        // A path or version that is not UTF-8 has no JSON form; the temporary goes with the throw.
        return utils::fail(utils::error::invalid_argument);
    }
    return {};
}

void remove_save_leftovers(const fs::path& file)
{
    for (const auto& leftover : platform::remove_dead_temporaries(file, launcher_files::save_suffix)) {
        MORVEK_LOG_INFO("Removed {}, left by a save that was cut short", utils::path_to_string(leftover));
    }
}

} // namespace morvek::core
