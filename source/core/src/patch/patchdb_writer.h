#pragma once

#include "core/src/patch/patchdb.h"

#include <functional>
#include <string_view>
#include <system_error>

namespace morvek::core {

// The text a database is stored as, handed to write a piece at a time, so that the whole text of
// a large database is never held; what write answers other than success ends the writing. A path
// or version that is not UTF-8 has no JSON form and throws nlohmann::json::exception.
std::error_code write_patchdb_text(const patchdb& db, const std::function<std::error_code(std::string_view)>& write);

} // namespace morvek::core
