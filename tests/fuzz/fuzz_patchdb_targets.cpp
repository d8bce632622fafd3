// The patch database as the updater reads a downloaded one and as the patcher reads its own file,
// each then handed to a patcher that scans an empty folder against it.

#include "fuzz/fuzz_target.h"

#include "core/src/patch/file_filter.h"
#include "core/src/patch/patchdb_reader.h"
#include "core/src/patch/patcher.h"
#include "core/src/text/json_nesting.h"
#include "support/patchdb_json.h"
#include "utils/src/text.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace morvek::fuzz {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<std::string> patchdb_dictionary()
{
    auto tokens = json_tokens();
    for (const char* token :
         {"\"version\"", "\"patchdb\"", "\"block_size\"", "\"is_dirty\"", "\"filters_hash\"", "\"files\"",
          "\"checksum\"", "\"path\"", "\"size\"", "\"blocks\"", "\"mtime\"", "\"0123456789abcdef0123456789abcdef01234567\"",
          "\"zz\"", "\"abc\"", "\"../x\"", "\"/etc/x\"", "\"a//b\"", "\"data/\"", "\"gamedata/quilmar-client.qldb\"",
          "\"data/a.bin\"", "\"cfg/x.ini\""}) {
        tokens.emplace_back(token);
    }
    return tokens;
}

// Whether no container of the text opens deeper than max_depth before the text stops being JSON:
// the oracle of the readers' refusal of nesting, from a handler that builds nothing.
class depth_only : public nlohmann::json_sax<json> {
public:
    explicit depth_only(std::size_t max_depth) : depth_(max_depth) {}
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool key(string_t&) override { return true; }
    bool start_object(std::size_t) override { return depth_.enter(); }
    bool start_array(std::size_t) override { return depth_.enter(); }
    bool end_object() override { return leave(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
    bool exceeded() const { return depth_.exceeded(); }

private:
    bool leave()
    {
        depth_.leave();
        return true;
    }
    core::json_depth_guard depth_;
};

bool nests_within(const std::string& text, std::size_t max_depth)
{
    depth_only counter(max_depth);
    (void)json::sax_parse(text, &counter);
    return !counter.exceeded();
}

bool same_database(const core::patchdb& a, const core::patchdb& b)
{
    return a.version == b.version && a.block_size == b.block_size && a.is_dirty == b.is_dirty
           && a.filters_hash == b.filters_hash && a.files == b.files;
}

// A launcher folder of its own for the patcher, with no game files in it.
class patcher_folder {
public:
    patcher_folder() { fs::create_directories(db_path().parent_path()); }

    fs::path root() const { return fs::path(dir_.path().toStdString()); }
    fs::path db_path() const { return root() / "gamedata" / "quilmar-client.qldb"; }

    // The scan of a patcher that holds the database, as an update would run it.
    void scan(core::patcher& patcher) const { (void)patcher.scan_local_files(false, filters_, std::nullopt); }

    // What an earlier input left behind must not change how this one is read.
    void clear() const
    {
        std::error_code ec;
        fs::remove(db_path(), ec);
    }

private:
    QTemporaryDir dir_;
    core::file_filter_list filters_ = *core::read_file_filters(
        json::parse(R"([{"pattern": "^data/", "type": "m"}, {"pattern": "^cfg/", "type": "r"}])")).value();
};

// A downloaded database: read as the updater reads it, while it is parsed; the reader of the
// whole document must say the same.
class remote_reader {
public:
    verdict read(const std::string& input) const
    {
        auto db = core::read_patchdb_text(input);
        if (!nests_within(input, core::max_patchdb_depth)) {
            expect(!db && db.error().message == "Patch database nested too deeply",
                   "a text nested deeper than the format is refused as such");
            return verdict::refused;
        }
        const auto document = json::parse(input, nullptr, false);
        const auto from_document = test::read_patchdb(document);
        expect(db.has_value() == from_document.has_value(), "both readers take or refuse a database alike");
        if (!db) {
            expect(db.error().code == utils::error::parse_failed && !db.error().message.empty(),
                   "a refused database gives parse_failed and a message");
            expect(from_document || db.error().message == from_document.error().message,
                   "both readers give the same reason");
            return verdict::refused;
        }
        expect(!from_document || test::patchdb_to_text(**db) == test::patchdb_to_text(**from_document),
               "both readers read the same database");
        for (const auto& [path, entry] : (*db)->files) {
            expect(utils::path_to_string(path).size() <= core::max_patchdb_path_length,
                   "paths stay within the limit");
        }
        const auto again = test::read_patchdb(json::parse(test::patchdb_to_text(**db), nullptr, false));
        expect(again && same_database(**db, **again), "a database read, written and read again is the same");

        folder_.clear();
        core::patcher patcher(folder_.root(), folder_.db_path());
        (void)patcher.set_remote_db(*db);
        folder_.scan(patcher);
        return verdict::accepted;
    }

private:
    patcher_folder folder_;
};

// The patcher's own database file.
class local_reader {
public:
    verdict read(const std::string& input) const
    {
        folder_.clear();
        {
            std::ofstream file(folder_.db_path(), std::ios::binary);
            file.write(input.data(), static_cast<std::streamsize>(input.size()));
        }
        core::patcher patcher(folder_.root(), folder_.db_path());
        const auto loaded = patcher.load_local_db();
        if (!loaded) {
            expect(loaded.error() == utils::error::parse_failed,
                   "a database file that is not read is parse_failed");
            return verdict::refused;
        }
        folder_.scan(patcher);
        return verdict::accepted;
    }

private:
    patcher_folder folder_;
};

} // namespace

fuzz_target patchdb_remote_target()
{
    return {"patchdb_remote", "patchdb", patchdb_dictionary(), fixture_runner<remote_reader>()};
}

fuzz_target patchdb_local_target()
{
    return {"patchdb_local", "patchdb", patchdb_dictionary(), fixture_runner<local_reader>()};
}

} // namespace morvek::fuzz
