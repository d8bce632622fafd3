#pragma once

#include "utils/src/file_hash.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace morvek::app {

// The game files whose fingerprints the report prints and token requests send, in the report's
// order.
enum class game_file_t { executable, orid, custom, skin };
inline constexpr std::array<game_file_t, 4> game_files{game_file_t::executable, game_file_t::orid,
                                                       game_file_t::custom, game_file_t::skin};
// What a token request sends, hashed anew for each.
inline constexpr std::array<game_file_t, 2> token_files{game_file_t::executable, game_file_t::custom};

// Hashes the game files off the window's thread, each on a thread of its own: neither a large file
// nor one that never ends holds the window, and a file asked for anew never waits behind another.
// The records come back by a signal on the window's thread; whoever needs them waits by a callback,
// with the window live.
class game_file_hasher : public QObject {
    Q_OBJECT

public:
    explicit game_file_hasher(const std::filesystem::path& game_directory, QObject* parent = nullptr);
    // Stops the hashes under way, each between two chunks, and waits only for that.
    ~game_file_hasher() override;
    game_file_hasher(const game_file_hasher&) = delete;
    game_file_hasher& operator=(const game_file_hasher&) = delete;

    // Hashes the files anew, at once; a hash of the same file still under way or waiting is dropped.
    void hash(std::span<const game_file_t> files);
    // Hashes the files anew one after another, for what nobody waits on yet: hashed side by side, a
    // few large files would take the processors the window needs to show its first pages. A file
    // asked for with hash() meanwhile leaves the turn and is hashed at once.
    void hash_in_turn(std::span<const game_file_t> files);
    // Runs the action once none of the files waits for its hash: at once when none does.
    void when_hashed(std::span<const game_file_t> files, std::function<void()> action);

Q_SIGNALS:
    // The record of the latest hash asked for; a dropped hash never comes.
    void report_file_hash(morvek::app::game_file_t file, morvek::utils::file_hash record);

private:
    struct lane;
    struct waiter {
        std::vector<game_file_t> files;
        std::function<void()> action;
    };

    lane& lane_of(game_file_t file) const;
    void start(game_file_t file, std::uint64_t job);
    void hash_next_in_turn();
    void receive(game_file_t file, std::uint64_t job, const utils::file_hash& record);
    bool waits_for(const std::vector<game_file_t>& files) const;
    void run_ready_waiters();

    std::array<std::unique_ptr<lane>, game_files.size()> lanes_;
    std::uint64_t last_job_ = 0;
    // Files waiting for their turn, and the one hashed in turn now.
    std::deque<game_file_t> in_turn_;
    std::optional<game_file_t> turn_;
    std::vector<waiter> waiters_;
};

} // namespace morvek::app
