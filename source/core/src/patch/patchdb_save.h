#pragma once

#include "core/src/patch/patchdb.h"
#include "utils/src/error.h"

#include <filesystem>

namespace morvek::core {

// Writes the database whole (platform::write_whole_file), so a crash leaves the old database or
// the new one, never a half-written one, never through a link someone placed at a name, and never
// into a file another launcher's save over the same folder is writing. What is written always passes
// the reader: an entry whose blocks do not fit its size is left out, and the database then says it
// is dirty. A file that cannot be written is file_write_failed.
utils::result<void> write_patchdb(const patchdb& db, const std::filesystem::path& file);

// Removes what saves of the database at file left when they were cut short: the temporaries no
// save holds, whichever process their names name, and the shared name older saves wrote. A
// temporary a save holds is a save under way and stays. Links among them go as links; their
// targets stay.
void remove_save_leftovers(const std::filesystem::path& file);

} // namespace morvek::core
