/*
 * Maps a download request to the byte ceiling its reply may reach, and builds the server paths of
 * databases, blocks, launcher executables and their signatures. launcher_resource and
 * signature_resource both build on launcher_file_name, so the name a signature covers matches the
 * path it is served from.
 */
#include "core/src/update/download_request.h"

#include "core/src/patch/patchdb.h"
#include "utils/src/format.h"

#include <algorithm>

namespace morvek::core {

std::int64_t download_ceiling(const download_request& request)
{
    switch (request.type) {
    case queue_file_type_t::remote_db_json: return max_patchdb_bytes;
    case queue_file_type_t::exe: return max_launcher_bytes;
    // Blocks break out of the switch so that their ceiling follows the announced size.
    case queue_file_type_t::data_block: break;
    }
    // An announcement of 0 or less gets max_block_size; a larger announcement is clamped to it.
    if (request.announced_size > 0) return std::min(request.announced_size, max_block_size);
    return max_block_size;
}

std::string patchdb_resource(std::string_view file_name)
{
    return "/" + std::string(file_name);
}

std::string block_resource(std::string_view id)
{
    // Two folder levels keep the server's folders small; short ids have no room for them.
    if (id.size() < 4) return utils::format("/blocks/{}.qpbdata", id);
    // For example, id "abcdef" gives /blocks/ab/cd/abcdef.qpbdata, while "abc" gives
    // /blocks/abc.qpbdata.
    return utils::format("/blocks/{}/{}/{}.qpbdata", id.substr(0, 2), id.substr(2, 2), id);
}

std::string launcher_resource(std::uint32_t major, std::uint32_t minor, std::uint32_t patch)
{
    return "/launcherdata/" + launcher_file_name(major, minor, patch);
}

std::string launcher_file_name(std::uint32_t major, std::uint32_t minor, std::uint32_t patch)
{
    return utils::format("quilmar-launcher-{}.{}.{}.dat", major, minor, patch);
}

std::string signature_resource(std::string_view launcher_resource)
{
    return std::string(launcher_resource) + ".sig";
}

} // namespace morvek::core
