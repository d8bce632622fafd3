/*
 * Converts between patch databases and JSON for tests. read_patchdb builds a database from a
 * parsed document through the launcher's own header, entry and add functions. The writers turn a
 * database back into an ordered document, or into the text the launcher stores.
 */
#include "support/patchdb_json.h"

#include "core/src/patch/patchdb_writer.h"

namespace morvek::test {

using nlohmann::json;
using nlohmann::ordered_json;

core::patchdb_result read_patchdb(const json& document)
{
    auto db = core::read_patchdb_header(document);
    if (!db) return db;
    // Reading stops at the first entry that fails to parse or that add_patchdb_entry refuses, and
    // it returns that error rather than a partial database.
    for (const auto& value : document["patchdb"]["files"]) {
        auto entry = core::read_patchdb_file_entry(value);
        if (!entry) return std::unexpected(std::move(entry.error()));
        if (auto refused = core::add_patchdb_entry(**db, std::move(*entry))) {
            return std::unexpected(std::move(*refused));
        }
    }
    return db;
}

ordered_json file_entry_to_json(std::string_view path, const core::patchdb::file_entry& entry)
{
    ordered_json object = ordered_json::object();
    object["checksum"] = entry.checksum.to_hex();
    object["path"] = path;
    object["size"] = entry.size;
    auto blocks = ordered_json::array();
    for (const auto& block : entry.blocks) blocks.push_back(block.to_hex());
    object["blocks"] = std::move(blocks);
    if (entry.mtime) object["mtime"] = entry.mtime->toMSecsSinceEpoch();
    return object;
}

ordered_json patchdb_to_json(const core::patchdb& db)
{
    ordered_json inner = ordered_json::object();
    inner["version"] = db.version;
    inner["block_size"] = db.block_size;
    // Optional fields appear only when set, so a database without them has just version,
    // block_size and files.
    if (db.is_dirty) inner["is_dirty"] = *db.is_dirty;
    if (db.filters_hash) inner["filters_hash"] = db.filters_hash->to_hex();
    auto files = ordered_json::array();
    for (const auto& [path, entry] : db.files) files.push_back(file_entry_to_json(path, entry));
    inner["files"] = std::move(files);

    ordered_json document = ordered_json::object();
    document["version"] = 1;
    document["patchdb"] = std::move(inner);
    return document;
}

std::string patchdb_to_text(const core::patchdb& db)
{
    std::string text;
    (void)core::write_patchdb_text(db, [&text](std::string_view piece) {
        text += piece;
        return std::error_code();
    });
    return text;
}

} // namespace morvek::test
