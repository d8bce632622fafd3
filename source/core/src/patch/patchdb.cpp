#include "core/src/patch/patchdb.h"

#include "utils/src/format.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"

#include <algorithm>
#include <array>
#include <iterator>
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

namespace {

// Everything but the file list, and the check that there is one.
std::expected<std::shared_ptr<patchdb>, patchdb_error> read_patchdb_header(const json& document)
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

    if (!source["files"].is_array()) return patchdb_failure("Invalid file list");
    return db;
}

// Takes an entry the reader has read, in list order; a later entry for the same path wins.
std::optional<patchdb_error> add_entry(patchdb& db, patchdb::file_entry&& entry)
{
    if (!blocks_fit_size(entry, db.block_size)) {
        return patchdb_failure(utils::format("File size/blocksize mismatch: {}: {}; {}; {}",
                                             utils::path_to_string(entry.path), entry.size, entry.blocks.size(),
                                             db.block_size))
            .error();
    }
    auto path = entry.path;
    db.files.insert_or_assign(std::move(path), std::move(entry));
    return std::nullopt;
}

// Reads a database while it is parsed: each entry of the file list is taken out of the document
// as soon as it is complete, so the document never holds more than one entry, and what is kept
// per file is the entry alone.
class streaming_reader {
public:
    bool on_event(int depth, json::parse_event_t event, json& parsed)
    {
        using event_t = json::parse_event_t;
        if (event == event_t::object_start || event == event_t::array_start) {
            if (static_cast<std::size_t>(depth) < containers_.size()) {
                containers_[static_cast<std::size_t>(depth)] = event == event_t::object_start ? container::object
                                                                                              : container::array;
            }
            return true;
        }
        if (event == event_t::key) {
            if (depth == 1 || depth == 2) keys_[static_cast<std::size_t>(depth)] = parsed.get<std::string>();
            // The same member again replaces the one before, as it does in a document.
            if ((depth == 1 && keys_[1] == "patchdb") || (depth == 2 && in_patchdb() && keys_[2] == "files")) {
                entries_.clear();
                failure_.reset();
            }
            return true;
        }
        if (depth != 3 || !in_file_list()) return true;
        // object_end, array_end or a value: one element of the file list, complete.
        if (!failure_) {
            auto entry = read_patchdb_file_entry(parsed);
            if (entry) {
                entries_.push_back(std::move(*entry));
            } else {
                failure_ = std::move(entry.error());
            }
        }
        return false;
    }

    std::expected<std::shared_ptr<patchdb>, patchdb_error> finish(const json& rest)
    {
        auto db = read_patchdb_header(rest);
        if (!db) return db;
        (*db)->files.reserve(entries_.size());
        for (auto& entry : entries_) {
            if (auto refused = add_entry(**db, std::move(entry))) return std::unexpected(std::move(*refused));
        }
        entries_ = {};
        if (failure_) return std::unexpected(std::move(*failure_));
        return db;
    }

private:
    enum class container { none, object, array };

    bool in_patchdb() const
    {
        return containers_[0] == container::object && containers_[1] == container::object && keys_[1] == "patchdb";
    }
    bool in_file_list() const { return in_patchdb() && containers_[2] == container::array && keys_[2] == "files"; }

    std::array<container, 3> containers_{};
    std::array<std::string, 3> keys_;
    // The entries read so far, in list order, and the first that could not be read: the list is
    // checked in order, so an entry before it that does not fit its size is reported first.
    std::vector<patchdb::file_entry> entries_;
    std::optional<patchdb_error> failure_;
};

// parse(callback) parses the text with the callback and without exceptions.
template <typename parse_t>
std::expected<std::shared_ptr<patchdb>, patchdb_error> read_streaming(parse_t&& parse)
{
    streaming_reader reader;
    const json rest = parse([&reader](int depth, json::parse_event_t event, json& parsed) {
        return reader.on_event(depth, event, parsed);
    });
    return reader.finish(rest);
}

// Hands the parser a file's bytes a piece at a time, so that its whole text is never held.
class file_bytes {
public:
    explicit file_bytes(QIODevice& device) : device_(device) {}

    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = const char&;

        iterator() = default;
        explicit iterator(file_bytes* source) : source_(source) { source_->fill(); }
        const char& operator*() const { return source_->buffer_[source_->position_]; }
        iterator& operator++()
        {
            if (++source_->position_ == source_->buffer_.size()) source_->fill();
            return *this;
        }
        bool operator==(const iterator& other) const { return at_end() == other.at_end(); }

    private:
        bool at_end() const { return !source_ || source_->position_ >= source_->buffer_.size(); }
        file_bytes* source_ = nullptr;
    };

    iterator begin() { return iterator(this); }
    static iterator end() { return {}; }
    bool failed() const { return failed_; }

private:
    static constexpr qint64 piece_bytes = 1 << 20;

    void fill()
    {
        buffer_.resize(static_cast<std::size_t>(piece_bytes));
        const auto got = device_.read(buffer_.data(), piece_bytes);
        if (got < 0) failed_ = true;
        buffer_.resize(static_cast<std::size_t>(std::max<qint64>(got, 0)));
        position_ = 0;
    }

    QIODevice& device_;
    std::vector<char> buffer_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

} // namespace

std::expected<std::shared_ptr<patchdb>, patchdb_error> read_patchdb(const json& document)
{
    auto db = read_patchdb_header(document);
    if (!db) return db;
    for (const auto& value : document["patchdb"]["files"]) {
        auto entry = read_patchdb_file_entry(value);
        if (!entry) return std::unexpected(std::move(entry.error()));
        if (auto refused = add_entry(**db, std::move(*entry))) return std::unexpected(std::move(*refused));
    }
    return db;
}

std::expected<std::shared_ptr<patchdb>, patchdb_error> read_patchdb_text(std::string_view text)
{
    return read_streaming([text](const auto& callback) { return json::parse(text, callback, false); });
}

std::expected<std::shared_ptr<patchdb>, patchdb_error> read_patchdb_device(QIODevice& device)
{
    if (device.size() > max_patchdb_bytes) return patchdb_failure("Patch database too large");
    file_bytes bytes(device);
    // A failed read ends the text early, which the parser refuses.
    auto db = read_streaming(
        [&bytes](const auto& callback) { return json::parse(bytes.begin(), bytes.end(), callback, false); });
    if (bytes.failed()) return patchdb_failure("Failed to parse data");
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

namespace {

// A text member as the JSON writer quotes it; a text that is not UTF-8 throws, as it does there.
void append_quoted(std::string& out, const std::string& text)
{
    out += ordered_json(text).dump(-1, ' ', false);
}

void append_entry(std::string& out, const patchdb::file_entry& entry)
{
    out += "            {\n                \"checksum\": \"";
    out += entry.checksum.to_hex();
    out += "\",\n                \"path\": ";
    append_quoted(out, utils::path_to_string(entry.path));
    out += utils::format(",\n                \"size\": {},\n                \"blocks\": [", entry.size);
    for (std::size_t i = 0; i < entry.blocks.size(); ++i) {
        out += i == 0 ? "\n                    \"" : ",\n                    \"";
        out += entry.blocks[i].to_hex();
        out += '"';
    }
    out += entry.blocks.empty() ? "]" : "\n                ]";
    if (entry.mtime) out += utils::format(",\n                \"mtime\": {}", entry.mtime->toMSecsSinceEpoch());
    out += "\n            }";
}

} // namespace

// The text of patchdb_to_json(db).dump(4), written entry by entry: a document of the whole
// database beside its text would cost several times the text.
std::string patchdb_to_text(const patchdb& db)
{
    std::string out = "{\n    \"version\": 1,\n    \"patchdb\": {\n        \"version\": ";
    append_quoted(out, db.version);
    out += utils::format(",\n        \"block_size\": {}", db.block_size);
    if (db.is_dirty) out += utils::format(",\n        \"is_dirty\": {}", *db.is_dirty);
    if (db.filters_hash) out += ",\n        \"filters_hash\": \"" + db.filters_hash->to_hex() + "\"";
    out += ",\n        \"files\": [";
    bool first = true;
    for (const auto& [path, entry] : db.files) {
        out += first ? "\n" : ",\n";
        first = false;
        append_entry(out, entry);
    }
    out += first ? "]" : "\n        ]";
    out += "\n    }\n}";
    return out;
}

} // namespace morvek::core
