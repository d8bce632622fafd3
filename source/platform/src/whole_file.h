#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace morvek::platform {

// What a file written whole keeps of the one it replaces.
struct whole_file_options {
    // The new file's permission bits; without them the bits of the file it replaces, or a new
    // file's usual bits (0666 less the umask) where there was none.
    std::optional<std::filesystem::perms> permissions;
    // Where the file that was there is kept, if anywhere (replace_file_keeping_backup).
    std::filesystem::path backup;
    // A regular file of one name that already holds exactly the content, with the bits the write
    // would give it, is left as it is: writing it again would cost two syncs and change nothing.
    // Only the write of content given whole looks, and only without a backup; its dead
    // temporaries still go.
    bool leave_if_same = false;
    // Off for a private scratch copy that nothing reads after a crash: it is neither synced nor
    // has its folder synced, though it is still made beside itself and renamed into place. A write
    // that keeps a backup is durable whatever this says.
    bool durable = true;
};

// The options of a write that leaves a file which already says the same as it is.
inline whole_file_options unless_same()
{
    whole_file_options options;
    options.leave_if_same = true;
    return options;
}

// The one way the launcher writes a file whole. The content goes into a temporary made for this
// write alone beside the file (created new, never through a link or whatever else stands at a
// name, readable by its owner alone while it is written, and locked for as long as the write holds
// it), takes its final permission bits, is synced, takes the file's name in one rename, and the
// folder is synced: after a crash the file is the old one or the new one, whole. Whatever was at
// the file's name (a link included) gives way; a link's target is not touched. Temporaries of
// earlier writes of the file that nobody holds go first. On failure the temporary is gone and the
// file is as it was, unless only the folder's sync failed: the new file is then in place but may
// not survive a crash, and the write fails all the same.
// Its temporaries are named "<file><temporary_suffix>.<process id>.<token>", the token being
// temporary_token_digits lower-case hex digits.
std::error_code write_whole_file(const std::filesystem::path& file, std::string_view content,
                                 std::string_view temporary_suffix, const whole_file_options& options = {});

// The same for content that produce hands to its write a piece at a time, so that a large file is
// never held whole. An error produce returns, its write's included, fails the write.
using whole_file_write = std::function<std::error_code(std::string_view piece)>;
using whole_file_producer = std::function<std::error_code(const whole_file_write& write)>;
std::error_code write_whole_file(const std::filesystem::path& file, const whole_file_producer& produce,
                                 std::string_view temporary_suffix, const whole_file_options& options = {});

inline constexpr std::size_t temporary_token_digits = 16;
// A token is drawn again only when a file already holds its name, or a cleaner of leftovers took
// the new file between its creation and its lock; a few draws are plenty.
inline constexpr int temporary_name_attempts = 16;

// A temporary's name of this write alone, beside the file: own_temporary with this process's id
// and a random token.
std::filesystem::path fresh_temporary(const std::filesystem::path& file, std::string_view suffix);

// Where a write of file by the process with the id puts its temporary.
std::filesystem::path own_temporary(const std::filesystem::path& file, std::string_view suffix,
                                    std::int64_t process_id, std::string_view token);

// A temporary's name of this step alone in the folder, "<suffix>.<process id>.<token>", for a file
// whose own name may already be as long as the file system allows: without that name before the
// suffix, it fits the same limit.
std::filesystem::path fresh_temporary_in(const std::filesystem::path& folder, std::string_view suffix);

// Whether name (a file name in some folder) is a temporary that a step with the suffix staged
// there: one of fresh_temporary_in's names, or one of own_temporary's names of whatever file
// ("<file name><suffix>.<process id>.<token>"). The bare suffix, or a file's name with only the
// suffix after it, is not: no step ever staged one, and it may be the player's.
bool is_temporary_in_folder(std::string_view suffix, std::string_view name);

// Whether name (a file name in file's folder) is a temporary of a write of file: the shared name
// "<file><suffix>" older writes used, or exactly one of own_temporary's names. Nothing else
// beside the file is taken for one: names that only begin alike may be the player's.
bool is_temporary_of(const std::filesystem::path& file, std::string_view suffix, std::string_view name);

// Removes the temporaries of file that no write holds, wherever their names say they came from:
// a process id in a name tells nothing once processes have ended or the machine has restarted.
// Links, FIFOs and empty folders among them go as names; nothing is opened through a link. The
// paths removed.
std::vector<std::filesystem::path> remove_dead_temporaries(const std::filesystem::path& file, std::string_view suffix);

// The same for one temporary already found, for a caller that lists its folder anyway: true when
// it went.
bool remove_dead_temporary(const std::filesystem::path& path);

} // namespace morvek::platform
