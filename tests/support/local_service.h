#pragma once

#include "support/wait_bounds.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QProcess;

namespace morvek::test {

// The local service (service/serve.py): the web API, the patch server and the web pages over
// HTTPS on 127.0.0.1 with a CA made at start, plus a request journal and fault switches.
//
// It runs as a child process in a folder of the test's choice and is driven over its stdin:
// each command is one JSON object per line, each answer one JSON line on its stdout (see
// service/README.md for the commands, switches and journal records). Closing its stdin stops
// it, so it never outlives the test; the destructor stops it too.
class local_service
{
public:
    explicit local_service(QString work_dir);
    ~local_service();
    local_service(const local_service&) = delete;
    local_service& operator=(const local_service&) = delete;

    // Starts the service and waits (bounded) until it reports ready. Extra arguments go to
    // serve.py, e.g. {"--demo"} for the demo game or {"--data", file} for another data file.
    bool start(const QStringList& extra_arguments = {},
               std::chrono::milliseconds ready_timeout = must_happen_within);
    void stop();
    bool running() const;
    // What went wrong in the last failed call, for test messages.
    const std::string& last_error() const { return error_; }

    std::string api_host() const;    // "127.0.0.1:PORT"
    std::string patch_url() const;   // "https://127.0.0.1:PORT", no trailing slash
    std::string web_host() const;    // "127.0.0.1:PORT"
    std::string ca_file() const;     // PEM of the CA that signed the servers' certificate
    std::string control_url() const; // plain HTTP on loopback; POST /command takes the same JSON
    std::string proxy_url() const;   // "http://127.0.0.1:PORT", a CONNECT proxy
    // The patch server under a name that only the proxy resolves (and the certificate names).
    std::string proxied_patch_url() const;
    std::string patch_root() const;  // folder served by the patch server
    std::string journal_file() const;
    std::string signing_public_key() const; // raw Ed25519 key in hex that signs launcher files
    const nlohmann::json& info() const { return info_; }

    // Exports QUILMAR_API_HOST, QUILMAR_PATCH_URL, QUILMAR_WEB_HOST and QUILMAR_CA_FILE into
    // this process; clear_env removes them again.
    void set_env() const;
    static void clear_env();
    // The system environment with those variables, for starting the launcher as a process.
    QProcessEnvironment process_environment() const;

    // Sends one command and waits (bounded) for its answer. A failure gives
    // {"ok": false, "error": ...}; success has "ok": true and the command's fields.
    nlohmann::json command(nlohmann::json command,
                           std::chrono::milliseconds timeout = must_happen_within);

    // kind: "patchinfo", "acctlist", "token", "web" or "*"; a null switch removes it.
    bool set_api_switch(const std::string& kind, const nlohmann::json& switch_value);
    // resource: an exact path ("/client.qpdb"), a kind ("db", "block", "dat", "sig") or "*".
    bool set_patch_switch(const std::string& resource, const nlohmann::json& switch_value);
    // host: the name a CONNECT asks for, or "*".
    bool set_proxy_switch(const std::string& host, const nlohmann::json& switch_value);
    bool clear_switches();
    bool release_waits();

    // Every request so far (or only those of server "api", "patch" or "web"), oldest first.
    nlohmann::json journal(const std::string& server = {});
    bool clear_journal();
    // The body_sent of the journal's records of this path (requests answered with an endless
    // body), once at least count of them have one or the time is up; each is known only after
    // the server stopped sending.
    std::vector<std::int64_t> bodies_sent(const std::string& path, std::size_t count,
                                          std::chrono::milliseconds timeout = must_happen_within);

    // Replaces top-level members of the data file held in memory (accounts, servers, notice,
    // clientversion, reply_version, strict...).
    bool set_data(const nlohmann::json& changes);
    nlohmann::json data();
    // Sets members of "clientversion" (gamedata_rev, launcherdata_rev, launcher_ver, filters).
    bool set_client_version(const nlohmann::json& fields);

    // Builds the patch database of target "client" or "launcher" and its blocks from a folder;
    // paths are prefix + the path relative to source. Also announces version as the data set's
    // revision in the patch information. Returns the builder's summary, or ok false.
    nlohmann::json build_patchdb(const QString& source, const std::string& target,
                                 std::uint32_t block_size, const std::string& version,
                                 const std::string& prefix = {});

    // Places a launcher executable for a version; the patch server signs it with the service
    // key unless a signature is given, and (announce) the patch information offers that version.
    nlohmann::json place_launcher(const QByteArray& content, int major, int minor, int patch,
                                  bool announce = true,
                                  const std::optional<QByteArray>& signature = std::nullopt);

private:
    std::optional<std::string> read_line(std::chrono::milliseconds timeout);
    std::string info_text(const char* key) const;
    bool ok(const nlohmann::json& command_value);

    QString work_dir_;
    std::unique_ptr<QProcess> process_;
    QByteArray buffer_;
    nlohmann::json info_;
    std::string error_;
    int next_id_ = 0;
};

// The service's source folder (service/ of the repository).
QString service_directory();

// Installs the stand-in program as folder/name (sub-folders in name are created) with the
// executable bits set. The stand-in records its start and end as JSON lines in the file named
// by QUILMAR_STANDIN_RECORD (default standin-record.jsonl in its working folder), lingers
// QUILMAR_STANDIN_LINGER_MS (default 1500, at most 600000) or until the file named by
// QUILMAR_STANDIN_RELEASE exists, and never writes to stdout or stderr.
bool install_standin(const QString& folder, const QString& name, QString* error = nullptr);

// The linger of a stand-in that the test lets go itself through QUILMAR_STANDIN_RELEASE: the
// longest there is, so that a test checking that the program still runs never finds it ended on
// its own because a loaded machine ran the test slowly.
inline constexpr const char* standin_linger_until_released = "600000";

// The records of a stand-in record file, as a JSON array (an incomplete last line is skipped).
nlohmann::json read_standin_records(const QString& file);

// Polls the record file until it holds at least count records with the given event ("start"
// or "end"), or the timeout passes; the stand-in is another process, with no signal to wait for.
// The event loop runs meanwhile, since what starts the stand-in may be one of its events.
nlohmann::json wait_for_standin_records(const QString& file, std::size_t count,
                                        const std::string& event = "start",
                                        std::chrono::milliseconds timeout = must_happen_within);

} // namespace morvek::test
