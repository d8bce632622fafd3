#pragma once

#include "core/src/patch/patchdb.h"
#include "utils/src/error.h"

#include <filesystem>

namespace morvek::core {

// Writes a new file beside the old one and renames it over, so a crash leaves the old database or
// the new one, never a half-written one. The new file is created for this save alone
// (launcher_files::own_save_temporary): never through a link someone placed at a name, and never
// one that another launcher's save over the same folder is writing. What is written always passes
// the reader: an entry whose blocks do not fit its size is left out, and the database then says it
// is dirty. A file that cannot be written is win32_object_failed.
utils::result<void> write_patchdb(const patchdb& db, const std::filesystem::path& file);

// Removes what saves of the database at file left when they were cut short: the temporaries of
// processes that no longer run, and the shared name older saves wrote. A temporary of a process
// that runs is a save under way and stays. Links among them go as links; their targets stay.
void remove_save_leftovers(const std::filesystem::path& file);

} // namespace morvek::core
