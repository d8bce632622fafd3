#include "app/src/controller/game_file_hasher.h"

#include "app/src/controller/file_hash_worker.h"
#include "core/src/config/game_client.h"
#include "utils/src/thread_owner.h"

#include <stop_token>
#include <string>
#include <utility>

namespace morvek::app {
namespace {

std::filesystem::path relative_path(game_file_t file)
{
    switch (file) {
    case game_file_t::executable: return core::game_client::executable_name();
    case game_file_t::orid: return std::string(core::game_client::orid_library);
    case game_file_t::custom: return std::string(core::game_client::custom_pack);
    case game_file_t::skin: return std::string(core::game_client::skin_pack);
    }
    return {};
}

} // namespace

struct game_file_hasher::lane {
    explicit lane(std::filesystem::path path)
        : file(std::move(path))
    {
    }

    std::filesystem::path file;
    utils::thread_owner<file_hash_worker> hashing;
    // The stop of the latest hash asked for: asking anew drops the hash under way, and the
    // thread goes on with the next.
    std::stop_source latest;
    // The job whose record the file waits for; 0 when it waits for none.
    std::uint64_t awaited = 0;
};

game_file_hasher::game_file_hasher(const std::filesystem::path& game_directory, QObject* parent)
    : QObject(parent)
{
    for (const auto file : game_files) {
        auto& lane = lanes_[static_cast<std::size_t>(file)];
        lane = std::make_unique<game_file_hasher::lane>(game_directory / relative_path(file));
        connect(lane->hashing.worker(), &file_hash_worker::report_file_hash, this,
                [this, file](std::uint64_t job, const utils::file_hash& record) { receive(file, job, record); });
        lane->hashing.thread().setObjectName(QStringLiteral("game file hash"));
        // At the usual priority: a request that waits for its files must not starve behind a busy
        // machine's other work. hash_in_turn keeps the start's hashes from crowding the window.
        lane->hashing.start();
    }
}

game_file_hasher::~game_file_hasher()
{
    // Each hash under way stops at its next chunk, before the lanes wait for their threads.
    for (auto& lane : lanes_) lane->latest.request_stop();
}

game_file_hasher::lane& game_file_hasher::lane_of(game_file_t file) const
{
    return *lanes_[static_cast<std::size_t>(file)];
}

void game_file_hasher::hash(std::span<const game_file_t> files)
{
    for (const auto file : files) {
        std::erase(in_turn_, file);
        if (turn_ == file) turn_.reset();
        start(file, ++last_job_);
    }
    hash_next_in_turn();
}

void game_file_hasher::hash_in_turn(std::span<const game_file_t> files)
{
    for (const auto file : files) {
        auto& lane = lane_of(file);
        // Waited for from now on, though its hash starts only at its turn.
        lane.latest.request_stop();
        lane.awaited = ++last_job_;
        std::erase(in_turn_, file);
        if (turn_ == file) turn_.reset();
        in_turn_.push_back(file);
    }
    hash_next_in_turn();
}

void game_file_hasher::start(game_file_t file, std::uint64_t job)
{
    auto& lane = lane_of(file);
    lane.latest.request_stop();
    lane.latest = std::stop_source();
    lane.awaited = job;
    QMetaObject::invokeMethod(
        lane.hashing.worker(),
        [worker = lane.hashing.worker(), job, path = lane.file, stop = lane.latest.get_token()] {
            worker->hash(job, path, stop);
        },
        Qt::QueuedConnection);
}

void game_file_hasher::hash_next_in_turn()
{
    if (turn_ || in_turn_.empty()) return;
    turn_ = in_turn_.front();
    in_turn_.pop_front();
    start(*turn_, lane_of(*turn_).awaited);
}

void game_file_hasher::when_hashed(std::span<const game_file_t> files, std::function<void()> action)
{
    waiter waiting{std::vector<game_file_t>(files.begin(), files.end()), std::move(action)};
    if (waits_for(waiting.files)) {
        waiters_.push_back(std::move(waiting));
        return;
    }
    waiting.action();
}

bool game_file_hasher::waits_for(const std::vector<game_file_t>& files) const
{
    for (const auto file : files) {
        if (lane_of(file).awaited != 0) return true;
    }
    return false;
}

void game_file_hasher::receive(game_file_t file, std::uint64_t job, const utils::file_hash& record)
{
    auto& lane = lane_of(file);
    if (job != lane.awaited) return;
    lane.awaited = 0;
    if (turn_ == file) turn_.reset();
    hash_next_in_turn();
    Q_EMIT report_file_hash(file, record);
    run_ready_waiters();
}

void game_file_hasher::run_ready_waiters()
{
    // Taken out before any runs: an action may ask for hashes and wait again.
    std::vector<std::function<void()>> ready;
    for (auto it = waiters_.begin(); it != waiters_.end();) {
        if (waits_for(it->files)) {
            ++it;
            continue;
        }
        ready.push_back(std::move(it->action));
        it = waiters_.erase(it);
    }
    for (auto& action : ready) action();
}

} // namespace morvek::app
