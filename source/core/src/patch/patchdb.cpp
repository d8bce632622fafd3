#include "core/src/patch/patchdb.h"

#include "utils/src/format.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace morvek::core {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

bool operator==(const patchdb::file_entry& a, const patchdb::file_entry& b)
{
    if (a.path != b.path || a.checksum != b.checksum || a.size != b.size || a.blocks != b.blocks) {
        return false;
    }
    return !a.mtime || !b.mtime || *a.mtime == *b.mtime;
}

bool blocks_fit_size(const patchdb::file_entry& entry, std::int64_t block_size)
{
    const auto n = static_cast<std::int64_t>(entry.blocks.size());
    return std::max<std::int64_t>(n - 1, 0) * block_size <= entry.size && entry.size <= n * block_size;
}

namespace {

// The number as the document wrote it, for messages.
std::string number_text(const json& value)
{
    return value.dump();
}

std::optional<std::int64_t> as_int64(const json& value)
{
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return {};
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return {};
}

} // namespace

bool is_safe_relative_path(const std::string& utf8_path)
{
    if (utf8_path.empty() || utf8_path.front() == '/') return false;
    if (utf8_path.find('\\') != std::string::npos || utf8_path.find('\0') != std::string::npos) {
        return false;
    }
    std::size_t start = 0;
    while (start <= utf8_path.size()) {
        const auto end = std::min(utf8_path.find('/', start), utf8_path.size());
        const std::string_view element(utf8_path.data() + start, end - start);
        if (element.empty() || element == "." || element == "..") return false;
        start = end + 1;
    }
    return true;
}

std::expected<patchdb::file_entry, patchdb_error> read_patchdb_file_entry(const json& value)
{
    if (!value.is_object() || !value.contains("checksum") || !value.contains("path")
        || !value.contains("size") || !value.contains("blocks")) {
        return patchdb_failure("Missing file data");
    }
    const auto& checksum = value["checksum"];
    const auto& path = value["path"];
    const auto& size = value["size"];
    const auto& blocks = value["blocks"];
    if (!checksum.is_string() || !path.is_string() || !size.is_number_integer() || !blocks.is_array()) {
        return patchdb_failure("Invalid file data");
    }

    patchdb::file_entry entry;
    const auto& path_text = path.get_ref<const std::string&>();
    if (path_text.size() > max_patchdb_path_length || !is_safe_relative_path(path_text)) {
        return patchdb_failure(utils::format("Invalid file path: {}", utils::shortened(path_text)));
    }
    entry.path = utils::path_from_string(path_text);
    const auto shown_path = utils::path_to_string(entry.path);

    const auto& checksum_text = checksum.get_ref<const std::string&>();
    entry.checksum = utils::sha1_digest::from_hex(checksum_text);
    if (entry.checksum.empty()) {
        return patchdb_failure(
            utils::format("Invalid file checksum: {}: {}", shown_path, utils::shortened(checksum_text)));
    }

    const auto file_size = as_int64(size);
    if (!file_size || *file_size < 0) {
        return patchdb_failure(utils::format("Invalid file size: {}: {}", shown_path, number_text(size)));
    }
    entry.size = *file_size;

    entry.blocks.reserve(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto& block = blocks[i];
        if (!block.is_string()) {
            return patchdb_failure(utils::format("Invalid block data: {}", shown_path));
        }
        const auto& block_text = block.get_ref<const std::string&>();
        auto digest = utils::sha1_digest::from_hex(block_text);
        if (digest.empty()) {
            return patchdb_failure(
                utils::format("Invalid block checksum: {}[{}]: {}", shown_path, i, utils::shortened(block_text)));
        }
        entry.blocks.push_back(std::move(digest));
    }

    if (value.contains("mtime")) {
        const auto milliseconds = as_int64(value["mtime"]);
        if (!milliseconds) return patchdb_failure("Invalid file mtime");
        entry.mtime = QDateTime::fromMSecsSinceEpoch(*milliseconds, Qt::UTC);
    }
    return entry;
}

std::expected<std::shared_ptr<patchdb>, patchdb_error> read_patchdb(const json& document)
{
    if (!document.is_object()) return patchdb_failure("Failed to parse data");
    if (!document.contains("version")) return patchdb_failure("Missing data version");
    const auto& format_version = document["version"];
    if (!format_version.is_number_integer()) return patchdb_failure("Invalid data version");
    if (format_version.is_number_unsigned()) {
        const auto number = format_version.get<std::uint64_t>();
        if (number == 0) return patchdb_failure("Invalid data version");
        if (number >= 2) {
            return patchdb_failure(utils::format("Unknown data version: {}", number_text(format_version)));
        }
    } else if (format_version.get<std::int64_t>() <= 0) {
        return patchdb_failure("Invalid data version");
    } else if (format_version.get<std::int64_t>() >= 2) {
        return patchdb_failure(utils::format("Unknown data version: {}", number_text(format_version)));
    }

    if (!document.contains("patchdb")) return patchdb_failure("Missing patch database");
    const auto& source = document["patchdb"];
    if (!source.is_object()) return patchdb_failure("Invalid patch database");
    for (const char* key : {"version", "block_size", "files"}) {
        if (!source.contains(key)) {
            return patchdb_failure(utils::format("Incomplete patch database ({})", key));
        }
    }

    auto db = std::make_shared<patchdb>();
    const auto& version = source["version"];
    if (!version.is_string()) return patchdb_failure("Invalid patch database version");
    db->version = version.get<std::string>();

    if (source.contains("is_dirty")) {
        const auto& dirty = source["is_dirty"];
        if (!dirty.is_boolean()) return patchdb_failure("Invalid dirty flag");
        db->is_dirty = dirty.get<bool>();
    }

    if (source.contains("filters_hash")) {
        const auto& hash = source["filters_hash"];
        if (!hash.is_string()) return patchdb_failure("Invalid filters hash");
        db->filters_hash = utils::sha1_digest::from_hex(hash.get_ref<const std::string&>());
    }

    const auto block_size = as_int64(source["block_size"]);
    if (!source["block_size"].is_number_integer() || !block_size || *block_size < 1
        || *block_size > max_block_size) {
        return patchdb_failure("Invalid block size");
    }
    db->block_size = static_cast<std::uint32_t>(*block_size);

    const auto& files = source["files"];
    if (!files.is_array()) return patchdb_failure("Invalid file list");
    const std::int64_t b = db->block_size;
    for (const auto& value : files) {
        auto entry = read_patchdb_file_entry(value);
        if (!entry) return std::unexpected(std::move(entry.error()));
        if (!blocks_fit_size(*entry, b)) {
            return patchdb_failure(utils::format("File size/blocksize mismatch: {}: {}; {}; {}",
                                                 utils::path_to_string(entry->path), entry->size,
                                                 entry->blocks.size(), b));
        }
        auto path = entry->path;
        db->files.insert_or_assign(std::move(path), std::move(*entry));
    }
    return db;
}

ordered_json file_entry_to_json(const patchdb::file_entry& entry)
{
    ordered_json object = ordered_json::object();
    object["checksum"] = entry.checksum.to_hex();
    object["path"] = utils::path_to_string(entry.path);
    object["size"] = entry.size;
    auto blocks = ordered_json::array();
    for (const auto& block : entry.blocks) blocks.push_back(block.to_hex());
    object["blocks"] = std::move(blocks);
    if (entry.mtime) object["mtime"] = entry.mtime->toMSecsSinceEpoch();
    return object;
}

ordered_json patchdb_to_json(const patchdb& db)
{
    ordered_json inner = ordered_json::object();
    inner["version"] = db.version;
    inner["block_size"] = db.block_size;
    if (db.is_dirty) inner["is_dirty"] = *db.is_dirty;
    if (db.filters_hash) inner["filters_hash"] = db.filters_hash->to_hex();
    auto files = ordered_json::array();
    for (const auto& [path, entry] : db.files) files.push_back(file_entry_to_json(entry));
    inner["files"] = std::move(files);

    ordered_json document = ordered_json::object();
    document["version"] = 1;
    document["patchdb"] = std::move(inner);
    return document;
}

std::string patchdb_to_text(const patchdb& db)
{
    return patchdb_to_json(db).dump(4, ' ', false);
}

} // namespace morvek::core
