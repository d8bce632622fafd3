#pragma once

#include "core/src/patch/patchdb_reader.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace morvek::test {

// The database of a parsed document, checked as the launcher's readers check it: the oracle the
// readers that never hold a document are compared with.
core::patchdb_result read_patchdb(const nlohmann::json& document);

// A database as a document, keys in the order the stored text has them.
nlohmann::ordered_json patchdb_to_json(const core::patchdb& db);
nlohmann::ordered_json file_entry_to_json(std::string_view path, const core::patchdb::file_entry& entry);

// The text the launcher stores, whole.
std::string patchdb_to_text(const core::patchdb& db);

} // namespace morvek::test
