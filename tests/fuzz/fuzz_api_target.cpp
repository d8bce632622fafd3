// The web API's replies as the client reads a body: parsed without exceptions, the response code,
// then each record reader on its member, with the session cryptography of a real context.

#include "fuzz/fuzz_target.h"

#include "app/src/api/api.h"
#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/crypto/session_crypto.h"
#include "core/src/patch/file_filter.h"
#include "core/src/text/json_nesting.h"
#include "support/temp_context.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace morvek::fuzz {
namespace {

using nlohmann::json;

// The server key the seeds carry in their session member (a P-256 public key, DER in Base64).
// Each input starts from a session agreed with it, so that "enc:" texts can be encrypted as the
// service would send them.
constexpr const char* seed_server_key =
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEI3tqyZAQ7QVWMWWApj+4F006d6v9TdixDu6N4zAFPgIQ/vtl7v+ZHO0GYdMe53Nu+rwo0DfiH1"
    "OfnQot2hFtbw==";

constexpr std::string_view encrypt_marker = "enc:";

class api_fixture {
public:
    api_fixture()
        : client_(std::make_unique<app::api>(setup_.context()))
    {
        expect(crypto().set_server_key(seed_server_key), "the seeds' server key is taken");
    }

    verdict read(const std::string& input)
    {
        crypto().set_server_key(seed_server_key);
        crypto().set_session_id({});
        // As the client parses a reply body.
        auto document = core::parse_json_within_depth(input, app::api::max_reply_depth);
        if (document.is_discarded()) return verdict::refused;
        encrypt_marked_texts(document);

        (void)app::api::reply_code(document);
        if (!document.is_object()) return verdict::refused;
        bool accepted = false;
        if (document.contains("patchinfo")) accepted |= read_patch_info(document["patchinfo"]);
        if (document.contains("accountinfo")) {
            accepted |= client_->read_accountlist_info(document["accountinfo"]).has_value();
        }
        if (document.contains("tokeninfo")) accepted |= read_token(document["tokeninfo"]);
        return accepted ? verdict::accepted : verdict::refused;
    }

private:
    core::session_crypto& crypto() { return *setup_.context()->configuration()->crypto(); }

    // Every text that begins with the marker becomes the encryption of the rest. The walk keeps
    // its own stack: a document may nest as deep as its length allows.
    void encrypt_marked_texts(json& document)
    {
        std::vector<json*> pending{&document};
        while (!pending.empty()) {
            json* value = pending.back();
            pending.pop_back();
            if (value->is_string()) {
                const auto& text = value->get_ref<const std::string&>();
                if (text.starts_with(encrypt_marker)) {
                    *value = crypto().encrypt_session(text.substr(encrypt_marker.size()));
                }
            } else if (value->is_structured()) {
                for (auto& element : *value) pending.push_back(&element);
            }
        }
    }

    bool read_patch_info(const json& value)
    {
        const auto info = client_->read_patch_info(value);
        if (!info) return false;
        const auto& summary = std::get<2>(*info);
        for (const auto& list : {summary.gamedata_filters, summary.launcherdata_filters}) {
            if (!list) continue;
            // The launcher's own filter comes first, beyond the server's at most.
            expect(list->size() <= core::max_file_filters + 1, "a filter list stays within the limit");
            for (const auto& filter : *list) {
                expect(filter.pattern.size() <= core::max_file_filter_pattern_length && filter.expression,
                       "every filter is compiled and within the limit");
            }
        }
        return true;
    }

    bool read_token(const json& value)
    {
        const auto token = client_->read_token_data(value);
        if (!token) return false;
        const auto& [uid, text] = *token;
        expect(uid.size() >= 4 && uid.size() <= 24 && uid == app::api::strip_unsafe_chars(uid),
               "a token's uid is 4 to 24 safe characters");
        expect(text.size() == 40, "a token is 40 characters");
        return true;
    }

    test::temp_context setup_;
    std::unique_ptr<app::api> client_;
};

std::vector<std::string> api_dictionary()
{
    auto tokens = json_tokens();
    for (const char* token :
         {"\"version\"", "\"status\"", "\"patchinfo\"", "\"accountinfo\"", "\"tokeninfo\"", "\"session\"",
          "\"sessionkey\"", "\"sessionid\"", "\"servers\"", "\"notice\"", "\"message\"", "\"clientversion\"",
          "\"gamedata_rev\"", "\"launcherdata_rev\"", "\"launcher_ver\"", "\"gamedata_filters\"",
          "\"launcherdata_filters\"", "\"pattern\"", "\"type\"", "\"manage\"", "\"readonly\"", "\"ignore\"",
          "\"mid\"", "\"email\"", "\"displayname\"", "\"gameaccounts\"", "\"characters\"", "\"aid\"", "\"cid\"",
          "\"uid\"", "\"token\"", "\"name\"", "\"slot\"", "\"level\"", "\"state\"", "\"count\"", "\"sex\"",
          "\"online\"", "\"blevel\"", "\"jlevel\"", "\"job\"", "\"hstyle\"", "\"hcolor\"", "\"ccolor\"",
          "\"skin\"", "\"gmlevel\"", "\"enc:", "\"5.0.10\"", "\"(a+)+$\"", "\"\\\\1\"", "\"(?=\"", "\"{1000}\""}) {
        tokens.emplace_back(token);
    }
    return tokens;
}

} // namespace

fuzz_target api_replies_target()
{
    return {"api_replies", "api_replies", api_dictionary(), fixture_runner<api_fixture>()};
}

} // namespace morvek::fuzz
