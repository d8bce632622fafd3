#include "core/src/patch/patchdb_writer.h"

#include "utils/src/format.h"

#include <nlohmann/json.hpp>

namespace morvek::core {

using ordered_json = nlohmann::ordered_json;

namespace {

// A text member as the JSON writer quotes it; a text that is not UTF-8 throws, as it does there.
void append_quoted(std::string& out, std::string_view text)
{
    out += ordered_json(text).dump(-1, ' ', false);
}

void append_entry(std::string& out, std::string_view path, const patchdb::file_entry& entry)
{
    out += "            {\n                \"checksum\": \"";
    out += entry.checksum.to_hex();
    out += "\",\n                \"path\": ";
    append_quoted(out, path);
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

// Text gathers to about this much before it is handed on: large enough that writing it costs few
// calls, small beside any database worth streaming.
constexpr std::size_t text_piece_bytes = std::size_t{1} << 20;

} // namespace

// The JSON library's pretty-printed text of the database (an indent of four, keys in the format's
// order), written entry by entry: a document of the whole database beside its text would cost
// several times the text.
std::error_code write_patchdb_text(const patchdb& db, const std::function<std::error_code(std::string_view)>& write)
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
        append_entry(out, path, entry);
        if (out.size() >= text_piece_bytes) {
            if (auto failed = write(out)) return failed;
            out.clear();
        }
    }
    out += first ? "]" : "\n        ]";
    out += "\n    }\n}";
    return write(out);
}

} // namespace morvek::core
