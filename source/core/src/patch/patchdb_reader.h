#pragma once

#include "core/src/patch/patchdb.h"
#include "core/src/patch/patchdb_error.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <memory>
#include <optional>
#include <string_view>

class QIODevice;

namespace morvek::core {

using patchdb_result = std::expected<std::shared_ptr<patchdb>, patchdb_error>;

// A database from its text, read while it is parsed: the parsed document is never held.
patchdb_result read_patchdb_text(std::string_view text);
// The same, from a device read piece by piece; one larger than max_patchdb_bytes is refused unread.
patchdb_result read_patchdb_device(QIODevice& device);

// The pieces both readers are made of, each checking what the format says of its part.
// Everything of a document but its file list, and the check that there is one.
patchdb_result read_patchdb_header(const nlohmann::json& document);
std::expected<patchdb::listed_file, patchdb_error> read_patchdb_file_entry(const nlohmann::json& value);
// Takes an entry read from the list, in list order; a later entry for the same path wins.
std::optional<patchdb_error> add_patchdb_entry(patchdb& db, patchdb::listed_file&& listed);

} // namespace morvek::core
