#include "platform/src/whole_file.h"

#include <charconv>
#include <string>

namespace morvek::platform {

namespace fs = std::filesystem;

fs::path own_temporary(const fs::path& file, std::string_view suffix, std::int64_t process_id, std::string_view token)
{
    auto path = file;
    path += std::string(suffix) + "." + std::to_string(process_id) + "." + std::string(token);
    return path;
}

bool is_temporary_of(const fs::path& file, std::string_view suffix, std::string_view name)
{
    const auto shared = file.filename().string() + std::string(suffix);
    if (!name.starts_with(shared)) return false;
    auto rest = name.substr(shared.size());
    if (rest.empty()) return true;
    if (!rest.starts_with('.')) return false;
    rest.remove_prefix(1);
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), id);
    return error == std::errc() && id >= 1 && end != rest.data() + rest.size() && *end == '.';
}

} // namespace morvek::platform
