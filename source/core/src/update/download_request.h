#pragma once

#include "core/src/crypto/launcher_signature.h"
#include "core/src/patch/patchdb.h"

#include <QMetaType>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace morvek::core {

enum class queue_file_type_t : std::uint32_t {
    remote_db_json = 0,
    data_block = 1,
    exe = 2,
};

// One item of the download queue. The tag names the update run and phase that asked for it; the
// results carry it back, so that a late result of an earlier run or phase can be told apart.
struct download_request {
    std::string resource;
    queue_file_type_t type = queue_file_type_t::remote_db_json;
    std::string id;
    std::uint64_t tag = 0;
    // The size the patch database announces for what is asked (a block's), 0 when none.
    std::int64_t announced_size = 0;
};

// Ceilings of one download, far above any real resource and far below what would hurt the
// machine: a reply that announces or brings more is cut off and counts as failed. A server,
// broken or hostile, could otherwise fill the memory with one endless body. A block's ceiling is
// the block size its database announces, and never more than the largest block size a database
// may have (max_block_size); a database's is the largest the reader holds (max_patchdb_bytes).
inline constexpr std::int64_t max_launcher_bytes = std::int64_t{512} << 20;
inline constexpr auto max_signature_bytes = static_cast<std::int64_t>(launcher_signature_size);

// The ceiling of a request: its kind's, or for a block what the database announces.
std::int64_t download_ceiling(const download_request& request);

using download_queue = std::deque<download_request>;

// The body of a downloaded block. It is shared, not copied, on its way from the download thread
// through the updater to the patch worker: every copy of a block costs memory and page faults.
using shared_bytes = std::shared_ptr<std::vector<std::uint8_t>>;

// Where things lie on the patch server, relative to its base URL.
std::string patchdb_resource(std::string_view file_name);
std::string block_resource(std::string_view id);
std::string launcher_resource(std::uint32_t major, std::uint32_t minor, std::uint32_t patch);
// The name a launcher executable is served under, the last part of its resource; its signature
// covers this name.
std::string launcher_file_name(std::uint32_t major, std::uint32_t minor, std::uint32_t patch);
// The detached signature served beside a launcher executable.
std::string signature_resource(std::string_view launcher_resource);

} // namespace morvek::core

Q_DECLARE_METATYPE(morvek::core::queue_file_type_t)
