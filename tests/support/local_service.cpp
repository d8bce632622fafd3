/*
 * Runs the Python service as a child process and talks to it line by line: one JSON command per
 * line on its stdin, one JSON answer per line on its stdout. start launches it, reads the first
 * line and keeps that line as info_, which the host, URL and file accessors read from. command
 * numbers each request and skips stdout lines until it sees the one carrying its id. read_line is
 * the only reader of stdout and keeps partial lines in buffer_ between calls, so no line is lost
 * between commands. Most wrappers go through ok, which stores the service's error text for
 * last_error.
 */
#include "local_service.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <utility>

namespace morvek::test {

namespace {

// An absolute path means the interpreter is found without consulting PATH.
constexpr const char* python = "/usr/bin/python3";

std::string to_std(const QString& text)
{
    return text.toUtf8().toStdString();
}

} // namespace

QString service_directory()
{
    // Adjacent literals join at compile time, so MORVEK_SOURCE_DIR must expand to a string
    // literal.
    return QStringLiteral(MORVEK_SOURCE_DIR "/service");
}

local_service::local_service(QString work_dir)
    : work_dir_(std::move(work_dir))
{
}

local_service::~local_service()
{
    stop();
}

bool local_service::start(const QStringList& extra_arguments, std::chrono::milliseconds ready_timeout)
{
    // Any earlier service is stopped and its state cleared, so info_ and buffer_ only ever
    // describe the current process.
    stop();
    error_.clear();
    buffer_.clear();
    info_ = nlohmann::json();
    QDir().mkpath(work_dir_);

    process_ = std::make_unique<QProcess>();
    // The service's diagnostics go to a file: an unread pipe would fill up and stall it.
    process_->setStandardErrorFile(QDir(work_dir_).filePath(QStringLiteral("service-stderr.log")));
    // Separate channels keep stdout for protocol lines only, since stderr already goes to the
    // file.
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    // -B stops Python writing bytecode files. The first stdout line, read below, must be a JSON
    // object whose event is "ready".
    QStringList arguments{QStringLiteral("-B"), service_directory() + QStringLiteral("/serve.py"),
                          QStringLiteral("--workdir"), QDir(work_dir_).filePath(QStringLiteral("service")),
                          QStringLiteral("--announce"), QStringLiteral("json"),
                          QStringLiteral("--lifetime"), QStringLiteral("1800")};
    // Caller arguments come after the fixed ones.
    arguments += extra_arguments;
    process_->start(QString::fromLatin1(python), arguments);
    if (!process_->waitForStarted(must_happen_within_ms)) {
        error_ = "the service did not start: " + to_std(process_->errorString());
        // The process is dropped at once, so running() is false and stop has nothing left to do.
        process_.reset();
        return false;
    }
    const auto line = read_line(ready_timeout);
    if (!line) {
        error_ = "the service did not report ready in time";
        stop();
        return false;
    }
    // With exceptions off, bad text parses to a discarded value, which is_object rejects.
    auto parsed = nlohmann::json::parse(*line, nullptr, false);
    if (!parsed.is_object() || parsed.value("event", std::string{}) != "ready") {
        error_ = "unexpected first line from the service: " + *line;
        stop();
        return false;
    }
    // The whole ready object is kept. Each accessor reads one string member from it and gets an
    // empty string when the member is missing.
    info_ = std::move(parsed);
    return true;
}

void local_service::stop()
{
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        // Closing stdin asks the service to end. It gets 10 s to do so before it is killed.
        process_->closeWriteChannel();
        if (!process_->waitForFinished(10000)) {
            process_->kill();
            process_->waitForFinished(must_happen_within_ms);
        }
    }
    process_.reset();
}

bool local_service::running() const
{
    // Only the Running state counts; a process that is still Starting is not running here.
    return process_ && process_->state() == QProcess::Running;
}

std::optional<std::string> local_service::read_line(std::chrono::milliseconds timeout)
{
    if (!process_)
        return std::nullopt;
    // One deadline covers every wait in the loop, so a series of partial reads cannot stretch it.
    QDeadlineTimer deadline(timeout.count());
    for (;;) {
        const auto newline = buffer_.indexOf('\n');
        // A complete line already in the buffer is returned before anything is read or the
        // deadline is checked. Lines left over from an earlier read therefore cost no wait.
        if (newline >= 0) {
            std::string line = buffer_.left(newline).toStdString();
            buffer_.remove(0, newline + 1);
            return line;
        }
        if (deadline.hasExpired())
            return std::nullopt;
        // An ended process may still hold unread output, so it is read once. A complete line in it
        // is returned on the next pass; a trailing piece with no newline gives nothing.
        if (process_->state() == QProcess::NotRunning) {
            buffer_ += process_->readAllStandardOutput();
            if (buffer_.indexOf('\n') >= 0)
                continue;
            return std::nullopt;
        }
        // The wait is clamped to at least 1 ms, so it is never 0 or the -1 that Qt reads as no
        // limit.
        process_->waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        buffer_ += process_->readAllStandardOutput();
    }
}

nlohmann::json local_service::command(nlohmann::json command_value, std::chrono::milliseconds timeout)
{
    if (!running())
        return {{"ok", false}, {"error", "the service is not running"}};
    // Ids start at 1 and keep rising for the object's life, so a late answer to an earlier command
    // that timed out is never taken for this one.
    const int id = ++next_id_;
    command_value["id"] = id;
    QByteArray text = QByteArray::fromStdString(command_value.dump());
    text.append('\n');
    process_->write(text);
    // The write and the answer each get the full timeout, so one call can take up to twice the
    // timeout.
    process_->waitForBytesWritten(static_cast<int>(timeout.count()));

    QDeadlineTimer deadline(timeout.count());
    while (!deadline.hasExpired()) {
        const auto line = read_line(std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())));
        if (!line)
            break;
        auto reply = nlohmann::json::parse(*line, nullptr, false);
        // Lines that are not JSON objects, or that carry another id, are dropped. For example, a
        // late answer to id 3 read while waiting for id 4 is discarded.
        if (reply.is_object() && reply.value("id", -1) == id)
            return reply;
    }
    // The failure has the same shape as the service's own failures, so callers test only ok.
    return {{"ok", false}, {"error", "no answer from the service"}};
}

bool local_service::ok(const nlohmann::json& command_value)
{
    const auto reply = command(command_value);
    // A reply with no ok member counts as a failure.
    if (reply.value("ok", false))
        return true;
    error_ = reply.value("error", std::string("command failed"));
    return false;
}

std::string local_service::info_text(const char* key) const
{
    // info_ is null until a successful start, so every accessor then gives an empty string.
    return info_.is_object() ? info_.value(key, std::string{}) : std::string{};
}

std::string local_service::api_host() const { return info_text("api_host"); }
std::string local_service::patch_url() const { return info_text("patch_url"); }
std::string local_service::web_host() const { return info_text("web_host"); }
std::string local_service::ca_file() const { return info_text("ca_file"); }
std::string local_service::control_url() const { return info_text("control_url"); }
std::string local_service::proxy_url() const { return info_text("proxy_url"); }
std::string local_service::proxied_patch_url() const { return info_text("proxied_patch_url"); }
std::string local_service::patch_root() const { return info_text("patch_root"); }
std::string local_service::journal_file() const { return info_text("journal_file"); }
std::string local_service::signing_public_key() const { return info_text("signing_public_key"); }

void local_service::set_env() const
{
    // qputenv changes this test process's own environment, and the values stay until clear_env.
    qputenv("QUILMAR_API_HOST", QByteArray::fromStdString(api_host()));
    qputenv("QUILMAR_PATCH_URL", QByteArray::fromStdString(patch_url()));
    qputenv("QUILMAR_WEB_HOST", QByteArray::fromStdString(web_host()));
    qputenv("QUILMAR_CA_FILE", QByteArray::fromStdString(ca_file()));
}

void local_service::clear_env()
{
    for (const char* name : {"QUILMAR_API_HOST", "QUILMAR_PATCH_URL", "QUILMAR_WEB_HOST", "QUILMAR_CA_FILE"})
        qunsetenv(name);
}

QProcessEnvironment local_service::process_environment() const
{
    // Starts from the system environment as it is at this call, so variables placed earlier with
    // set_env come along too.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILMAR_API_HOST"), QString::fromStdString(api_host()));
    environment.insert(QStringLiteral("QUILMAR_PATCH_URL"), QString::fromStdString(patch_url()));
    environment.insert(QStringLiteral("QUILMAR_WEB_HOST"), QString::fromStdString(web_host()));
    environment.insert(QStringLiteral("QUILMAR_CA_FILE"), QString::fromStdString(ca_file()));
    return environment;
}

bool local_service::set_api_switch(const std::string& kind, const nlohmann::json& switch_value)
{
    // The three switch setters send the same command and differ only in the server they name.
    return ok({{"cmd", "set_switch"}, {"server", "api"}, {"key", kind}, {"switch", switch_value}});
}

bool local_service::set_patch_switch(const std::string& resource, const nlohmann::json& switch_value)
{
    return ok({{"cmd", "set_switch"}, {"server", "patch"}, {"key", resource}, {"switch", switch_value}});
}

bool local_service::set_proxy_switch(const std::string& host, const nlohmann::json& switch_value)
{
    return ok({{"cmd", "set_switch"}, {"server", "proxy"}, {"key", host}, {"switch", switch_value}});
}

bool local_service::clear_switches()
{
    return ok({{"cmd", "clear_switches"}});
}

bool local_service::release_waits()
{
    return ok({{"cmd", "release_waits"}});
}

nlohmann::json local_service::journal(const std::string& server)
{
    nlohmann::json request{{"cmd", "journal"}};
    // An empty server name leaves the field out of the request.
    if (!server.empty())
        request["server"] = server;
    auto reply = command(request);
    if (!reply.value("ok", false)) {
        error_ = reply.value("error", std::string("journal failed"));
        // On failure an empty array comes back, so callers can loop over it without checking, and
        // the reason is in error_.
        return nlohmann::json::array();
    }
    return reply["journal"];
}

std::vector<std::int64_t> local_service::bodies_sent(const std::string& path, std::size_t count,
                                                    std::chrono::milliseconds timeout)
{
    std::vector<std::int64_t> sent;
    QElapsedTimer timer;
    timer.start();
    // A do-while, so the journal is read at least once even with a zero timeout. Each pass reads
    // the whole journal and counts afresh, every 20 ms, until count records are found or the time
    // is up. What was found is returned, possibly fewer than count.
    do {
        sent.clear();
        for (const auto& record : journal()) {
            if (record.value("path", std::string()) == path && record.contains("body_sent")) {
                sent.push_back(record["body_sent"].get<std::int64_t>());
            }
        }
        if (sent.size() >= count) break;
        QThread::msleep(20);
    } while (timer.elapsed() < timeout.count());
    return sent;
}

bool local_service::clear_journal()
{
    return ok({{"cmd", "clear_journal"}});
}

bool local_service::set_data(const nlohmann::json& changes)
{
    return ok({{"cmd", "set_data"}, {"data", changes}});
}

nlohmann::json local_service::data()
{
    auto reply = command({{"cmd", "get_data"}});
    // On failure a null JSON value comes back and error_ is left as it was.
    return reply.value("ok", false) ? reply["data"] : nlohmann::json();
}

bool local_service::set_client_version(const nlohmann::json& fields)
{
    return ok({{"cmd", "set_client_version"}, {"fields", fields}});
}

nlohmann::json local_service::build_patchdb(const QString& source, const std::string& target,
                                            std::uint32_t block_size, const std::string& version,
                                            const std::string& prefix)
{
    // A relative source is made absolute against the test process's working folder before it is
    // sent.
    auto reply = command({{"cmd", "build_patchdb"}, {"source", to_std(QFileInfo(source).absoluteFilePath())},
                          {"target", target}, {"block_size", block_size}, {"version", version},
                          {"prefix", prefix}});
    if (!reply.value("ok", false))
        error_ = reply.value("error", std::string("build_patchdb failed"));
    return reply;
}

nlohmann::json local_service::place_launcher(const QByteArray& content, int major, int minor, int patch,
                                             bool announce, const std::optional<QByteArray>& signature)
{
    // The bytes travel as base64 text; version 1.2.3 is sent as [1, 2, 3].
    nlohmann::json request{{"cmd", "place_launcher"},
                           {"version", nlohmann::json::array({major, minor, patch})},
                           {"content_base64", content.toBase64().toStdString()},
                           {"announce", announce}};
    // Without a signature the field is left out entirely.
    if (signature)
        request["signature_base64"] = signature->toBase64().toStdString();
    auto reply = command(request);
    if (!reply.value("ok", false))
        error_ = reply.value("error", std::string("place_launcher failed"));
    return reply;
}

bool install_standin(const QString& folder, const QString& name, QString* error)
{
    const QString source = service_directory() + QStringLiteral("/standins/standin.py");
    const QString target = QDir(folder).filePath(name);
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::copy does not overwrite, so any old file is removed first.
    QFile::remove(target);
    if (!QFile::copy(source, target)) {
        if (error)
            *error = QStringLiteral("cannot copy %1 to %2").arg(source, target);
        return false;
    }
    // Execute bits for owner, group and others, plus owner read, which a script needs so that its
    // interpreter can read it.
    const auto permissions = QFile::permissions(target) | QFileDevice::ReadOwner | QFileDevice::ExeOwner
                             | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (!QFile::setPermissions(target, permissions)) {
        if (error)
            *error = QStringLiteral("cannot make %1 executable").arg(target);
        return false;
    }
    return true;
}

nlohmann::json read_standin_records(const QString& file)
{
    auto records = nlohmann::json::array();
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return records;
    // A final newline leaves an empty last piece, and a line still being written fails to parse.
    // The is_object check drops both.
    const auto lines = input.readAll().split('\n');
    for (const auto& line : lines) {
        auto record = nlohmann::json::parse(line.toStdString(), nullptr, false);
        if (record.is_object())
            records.push_back(std::move(record));
    }
    return records;
}

nlohmann::json wait_for_standin_records(const QString& file, std::size_t count, const std::string& event,
                                        std::chrono::milliseconds timeout)
{
    auto records = nlohmann::json::array();
    // Each check re-reads the whole file, so the records returned are those of the last check,
    // even when count was not reached.
    const auto enough = [&] {
        records = read_standin_records(file);
        const auto matching = std::count_if(records.begin(), records.end(), [&](const nlohmann::json& record) {
            return record.value("event", std::string{}) == event;
        });
        return static_cast<std::size_t>(matching) >= count;
    };
    (void)QTest::qWaitFor(enough, static_cast<int>(timeout.count()));
    return records;
}

} // namespace morvek::test
