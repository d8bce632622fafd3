#include "core/src/patch/patchdb_reader.h"

#include "core/src/patch/data_version_length.h"
#include "core/src/text/json_nesting.h"
#include "utils/src/format.h"
#include "utils/src/text.h"

#include <QIODevice>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <iterator>
#include <limits>
#include <optional>

namespace morvek::core {

using json = nlohmann::json;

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

std::expected<patchdb::listed_file, patchdb_error> read_patchdb_file_entry(const json& value)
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

    patchdb::listed_file listed;
    auto& entry = listed.entry;
    const auto& path_text = path.get_ref<const std::string&>();
    if (path_text.size() > max_patchdb_path_length || !is_safe_relative_path(path_text)) {
        return patchdb_failure(utils::format("Invalid file path: {}", utils::shortened(path_text)));
    }
    listed.path = path_text;
    const auto& shown_path = listed.path;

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
    return listed;
}

patchdb_result read_patchdb_header(const json& document)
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
    // Measured before it is copied: a database may be hundreds of megabytes of one text.
    const auto& version_text = version.get_ref<const std::string&>();
    if (version_text.size() > max_data_version_length) {
        return patchdb_failure(
            utils::format("Invalid patch database version: longer than {} bytes", max_data_version_length));
    }
    db->version = version_text;

    if (source.contains("is_dirty")) {
        const auto& dirty = source["is_dirty"];
        if (!dirty.is_boolean()) return patchdb_failure("Invalid dirty flag");
        db->is_dirty = dirty.get<bool>();
    }

    if (source.contains("filters_hash")) {
        const auto& hash = source["filters_hash"];
        if (!hash.is_string()) return patchdb_failure("Invalid filters hash");
        const auto& hash_text = hash.get_ref<const std::string&>();
        db->filters_hash = utils::sha1_digest::from_hex(hash_text);
        if (db->filters_hash->empty()) {
            return patchdb_failure(utils::format("Invalid filters hash: {}", utils::shortened(hash_text)));
        }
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

std::optional<patchdb_error> add_patchdb_entry(patchdb& db, patchdb::listed_file&& listed)
{
    const auto& entry = listed.entry;
    if (!blocks_fit_size(entry, db.block_size)) {
        return patchdb_failure(utils::format("File size/blocksize mismatch: {}: {}; {}; {}", listed.path, entry.size,
                                             entry.blocks.size(), db.block_size))
            .error();
    }
    db.files.insert_or_assign(std::move(listed.path), std::move(listed.entry));
    return std::nullopt;
}

namespace {

// Reads a database while it is parsed, from the parser's events: only the members the format
// names are kept, and each entry of the file list is taken out as soon as it is complete. A member
// the reader does not use is passed over: nothing of it is kept, and the millions of values a
// large one may hold are never built. The parser itself still holds each token whole while it
// reads it, in buffers grown by doubling and kept at their largest until the parse ends: a text
// twice (the token, and a copy for its error messages), about three bytes per byte of it at the
// peak; a run of brackets without a scalar in it once, about one byte per byte. So a database
// whose bulk is one unused member costs that much, used or not (benchmarks/patchdb_benchmark
// measures both). What is left for the checks of the whole document is its few scalar members,
// with an empty stand-in for a container where the format wants a scalar, so the checks say what
// they say of the whole document.
class streaming_reader {
public:
    using string_t = json::string_t;

    bool null() { return value(nullptr); }
    bool boolean(bool flag) { return value(flag); }
    bool number_integer(json::number_integer_t number) { return value(number); }
    bool number_unsigned(json::number_unsigned_t number) { return value(number); }
    bool number_float(json::number_float_t number, const string_t&) { return value(number); }
    bool string(string_t& text) { return value(std::move(text)); }
    // JSON text has no binary values.
    bool binary(json::binary_t&) { return value(nullptr); }

    bool start_object(std::size_t) { return start(json::value_t::object); }
    bool start_array(std::size_t) { return start(json::value_t::array); }
    bool end_object() { return end(); }
    bool end_array() { return end(); }

    bool key(string_t& name)
    {
        auto& top = levels_.back();
        if (top.kind == level::skipped) return true;
        key_ = std::move(name);
        // The same member again replaces the one before, as it does in a document.
        if ((top.kind == level::root && key_ == "patchdb") || (top.kind == level::patchdb && key_ == "files")) {
            entries_.clear();
            failure_.reset();
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

    std::expected<std::shared_ptr<patchdb>, patchdb_error> finish(bool parsed)
    {
        if (depth_.exceeded()) return patchdb_failure("Patch database nested too deeply");
        if (!parsed) return patchdb_failure("Failed to parse data");
        auto db = read_patchdb_header(document_);
        if (!db) return db;
        (*db)->files.reserve(entries_.size());
        // Each entry leaves the list as it joins the database, so the two never hold every entry
        // at once, and what the list gives back serves the database's own nodes.
        while (!entries_.empty()) {
            if (auto refused = add_patchdb_entry(**db, std::move(entries_.front()))) {
                return std::unexpected(std::move(*refused));
            }
            entries_.pop_front();
        }
        if (failure_) return std::unexpected(std::move(*failure_));
        return db;
    }

private:
    // Where the parser stands in the format: each level keeps some members of the next.
    enum class level { document, root, patchdb, file_list, entry, blocks, skipped };
    struct frame {
        level kind;
        json* target; // the container the level's members go into; none for the file list
    };

    static bool is_kept_member(level parent, const std::string& name)
    {
        switch (parent) {
        case level::root: return name == "version" || name == "patchdb";
        case level::patchdb:
            return name == "version" || name == "block_size" || name == "is_dirty" || name == "filters_hash"
                   || name == "files";
        case level::entry:
            return name == "checksum" || name == "path" || name == "size" || name == "blocks" || name == "mtime";
        default: return false;
        }
    }

    // The level a container opens where the parser stands, or skipped when it is not the format's
    // (an unused member, or a container where a scalar belongs, which is kept as an empty stand-in).
    level child_level(json::value_t type) const
    {
        const bool object = type == json::value_t::object;
        switch (levels_.back().kind) {
        case level::document: return object ? level::root : level::skipped;
        case level::root: return object && key_ == "patchdb" ? level::patchdb : level::skipped;
        case level::patchdb: return !object && key_ == "files" ? level::file_list : level::skipped;
        case level::file_list: return object ? level::entry : level::skipped;
        case level::entry: return !object && key_ == "blocks" ? level::blocks : level::skipped;
        default: return level::skipped;
        }
    }

    bool start(json::value_t type)
    {
        if (!depth_.enter()) return false;
        if (!keeps_here()) {
            levels_.push_back({level::skipped, nullptr});
            return true;
        }
        const auto kind = child_level(type);
        json* target = nullptr;
        if (kind == level::entry) {
            entry_ = json::object();
            target = &entry_;
        } else {
            // The file list's own stand-in tells the checks that there is one; its entries go
            // elsewhere.
            target = place(json(type));
        }
        levels_.push_back({kind, kind == level::skipped ? nullptr : target});
        return true;
    }

    bool end()
    {
        depth_.leave();
        const auto closed = levels_.back().kind;
        levels_.pop_back();
        if (closed == level::entry) {
            take_entry(entry_);
            entry_ = json();
        }
        return true;
    }

    // Whether a value where the parser stands is kept; nothing of an unused member is.
    bool keeps_here() const
    {
        const auto parent = levels_.back().kind;
        switch (parent) {
        case level::root:
        case level::patchdb:
        case level::entry: return is_kept_member(parent, key_);
        case level::skipped: return false;
        default: return true;
        }
    }

    template <typename value_t>
    bool value(value_t&& scalar)
    {
        if (keeps_here()) place(json(std::forward<value_t>(scalar)));
        return true;
    }

    // Puts a value where the parser stands, where the format keeps it; returns where it went.
    json* place(json&& item)
    {
        const auto& top = levels_.back();
        switch (top.kind) {
        case level::document: document_ = std::move(item); return &document_;
        case level::root:
        case level::patchdb:
        case level::entry: return &((*top.target)[key_] = std::move(item));
        case level::blocks: top.target->push_back(std::move(item)); return &top.target->back();
        case level::file_list: take_entry(item); return nullptr;
        case level::skipped: return nullptr;
        }
        return nullptr;
    }

    void take_entry(const json& item)
    {
        if (failure_) return;
        auto entry = read_patchdb_file_entry(item);
        if (entry) {
            entries_.push_back(std::move(*entry));
        } else {
            failure_ = std::move(entry.error());
        }
    }

    std::vector<frame> levels_{{level::document, nullptr}};
    std::string key_;
    json document_;
    json entry_;
    json_depth_guard depth_{max_patchdb_depth};
    // The entries read so far, in list order, and the first that could not be read: the list is
    // checked in order, so an entry before it that does not fit its size is reported first.
    std::deque<patchdb::listed_file> entries_;
    std::optional<patchdb_error> failure_;
};

// parse(reader) runs the parser over the text with the reader taking its events.
template <typename parse_t>
std::expected<std::shared_ptr<patchdb>, patchdb_error> read_streaming(parse_t&& parse)
{
    streaming_reader reader;
    const bool parsed = parse(reader);
    return reader.finish(parsed);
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

patchdb_result read_patchdb_text(std::string_view text)
{
    return read_streaming([text](streaming_reader& reader) { return json::sax_parse(text, &reader); });
}

patchdb_result read_patchdb_device(QIODevice& device)
{
    if (device.size() > max_patchdb_bytes) return patchdb_failure("Patch database too large");
    file_bytes bytes(device);
    // A failed read ends the text early, which the parser refuses.
    auto db = read_streaming(
        [&bytes](streaming_reader& reader) { return json::sax_parse(bytes.begin(), bytes.end(), &reader); });
    if (bytes.failed()) return patchdb_failure("Failed to parse data");
    return db;
}

} // namespace morvek::core
