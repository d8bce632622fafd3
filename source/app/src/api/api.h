#pragma once

#include "app/src/api/api_records.h"
#include "core/src/net/transfer_limits.h"
#include "utils/src/error.h"

#include <QObject>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

class QTimer;

namespace morvek::core {
class context;
class http_client;
struct http_request;
class session_crypto;
struct transfer_error;
struct http_reply;
} // namespace morvek::core

namespace morvek::test {
struct api_access;
} // namespace morvek::test

namespace morvek::app {

// The launcher's client of the service's web API: patch information, account list and game
// token, one request at a time, each answered through its own signal or, when no reply comes in
// time, through network_error. GUI thread only.
class api : public QObject {
    Q_OBJECT

public:
    // Any value other than these is the server's own status, passed through.
    enum class response_code : std::int32_t {
        invalid_reply = -1,
        ok = 0,
        outdated = 6,
    };
    Q_ENUM(response_code)

    static constexpr std::chrono::milliseconds default_timeout{15'000};
    // The largest reply body taken. Replies are a few kilobytes; a longer one is cut off as it
    // arrives and counts as unreadable, so that a server cannot fill the memory.
    static constexpr std::int64_t max_reply_bytes = 4 * 1024 * 1024;
    // How deep a reply may nest. The replies nest five deep at most (the reply, its record, a list
    // in it, an element, its members); the rest is room for members a later service might add. A
    // deeper reply is unreadable at once, before the parser holds anything for its levels.
    static constexpr std::size_t max_reply_depth = 16;

    // The program keeps the default limits; tests lengthen them where only the behaviour under
    // test may end a transfer.
    explicit api(std::shared_ptr<core::context> context, core::transfer_limits limits = {},
                 QObject* parent = nullptr);
    ~api() override;
    api(const api&) = delete;
    api& operator=(const api&) = delete;

    void request_patch_info();
    void request_account_list(std::string email, std::string password, std::string server);
    // Values of params go out percent-encoded as they are; the caller encrypts what must be.
    void request_token(std::string mode, std::map<std::string, std::string> params);

    // Drops the pending request: its reply is aborted and never reported, and its time limit
    // no longer runs.
    void abort_request();
    // The program keeps the default; tests shorten it.
    void set_request_timeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

    // The response code of a parsed reply body.
    static response_code reply_code(const nlohmann::json& reply);

    // Readers of the reply members. The session cryptography is the configuration's: reading the
    // patch information installs the new session, and encrypted values are decrypted with it.
    utils::result<r_accountlist_info> read_accountlist_info(const nlohmann::json& value) const;
    std::vector<r_gameaccount_info> read_game_account_list(const nlohmann::json& value) const;
    utils::result<r_gameaccount_info> read_game_account(const nlohmann::json& value) const;
    std::vector<r_character_info> read_character_list(const nlohmann::json& value) const;
    utils::result<r_character_info> read_character(const nlohmann::json& value) const;
    std::optional<r_patch_info> read_patch_info(const nlohmann::json& value) const;
    bool read_session_info(const nlohmann::json& value) const;
    r_server_status_map read_server_list(const nlohmann::json& value) const;
    utils::result<std::pair<core::patch_info::server_type, core::patch_info::online_status>>
    read_server_entry(const std::string& key, const nlohmann::json& value) const;
    r_server_notice read_server_notice(const nlohmann::json& value) const;
    utils::result<core::clientupdate_shortdata> read_client_version(const nlohmann::json& value) const;
    utils::result<r_token_data> read_token_data(const nlohmann::json& value) const;

    static std::optional<std::tuple<int, int, int>> parse_version_triplet(const std::string& text);
    // Keeps ASCII letters, digits, "_", " " and "-"; every other byte goes.
    static std::string strip_unsafe_chars(const std::string& text);

Q_SIGNALS:
    void network_error();
    void received_patch_info(morvek::app::api::response_code ec,
                             std::optional<morvek::app::r_patch_info> info);
    void received_account_list(morvek::app::api::response_code ec,
                               std::optional<morvek::app::r_accountlist_info> info);
    void received_token(morvek::app::api::response_code ec,
                        std::optional<morvek::app::r_token_data> info);

private:
    friend struct test::api_access;

    enum class request_kind { patch_info, account_list, token };

    static const char* describe(request_kind kind);
    core::session_crypto& session() const;
    core::http_request make_request(const QString& path_and_query) const;
    void send(request_kind kind, core::http_request request);
    void handle_reply(request_kind kind, std::expected<core::http_reply, core::transfer_error> reply);
    void handle_timeout();
    void drop_pending();

    // The transport: one transfer at a time, on this thread's event loop. Dropping the pending
    // request aborts its transfer, so a dropped request's reply can never be taken for a later one.
    std::unique_ptr<core::http_client> transport_;
    std::unique_ptr<QTimer> timer_;
    std::shared_ptr<core::context> context_;
    // Whether a request is out and neither answered, timed out nor dropped yet.
    bool pending_ = false;
    std::chrono::milliseconds timeout_ = default_timeout;
};

} // namespace morvek::app
