#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace morvek::platform {

// Calls each with the name and kind of every entry of the folder but "." and "..". The kind is
// the entry's own (a link is a link), as the listing tells it; only where the file system does
// not tell is the entry looked at, once. An entry that look fails on, for whatever reason (gone
// meanwhile, or not to be looked at), is left out. Fails when the folder cannot be opened or read
// to its end.
std::expected<void, std::error_code> list_folder(
    const char* folder, const std::function<void(std::string_view name, std::filesystem::file_type type)>& each);

} // namespace morvek::platform
