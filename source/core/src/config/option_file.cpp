#include "core/src/config/option_file.h"

#include "utils/src/log/log.h"
#include "utils/src/text.h"

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <system_error>

namespace morvek::core {
namespace {

// What an over-long line shows in the log: enough to find it, not the whole line.
constexpr std::size_t logged_line_length = 200;

std::string shown_line(const std::string& line)
{
    if (line.size() <= logged_line_length) return line;
    return line.substr(0, logged_line_length) + "...";
}

std::filesystem::path temporary_sibling(const std::filesystem::path& path)
{
    auto temporary = path;
    temporary += ".save_tmp";
    return temporary;
}

} // namespace

utils::result<option_data> load_option_file(const std::filesystem::path& path)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return utils::fail(utils::error::file_not_found);
    if (std::filesystem::is_directory(status)) return utils::fail(utils::error::parse_failed);

    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open()) return utils::fail(utils::error::parse_failed);

    const std::regex cmd_line(
        "^CmdOnOffList\\s*\\[\\s*\"([^\"]+)\"\\s*\\]\\s*=\\s*(true|false|[0-9]+)$",
        std::regex::ECMAScript);
    const std::regex option_line(
        "^OptionInfoList\\s*\\[\\s*\"([^\"]+)\"\\s*\\]\\s*=\\s*(nil|true|false|-?[0-9]+(?:\\.["
        "0-9]+)?(?:e[+-]?[0-9]+)?|\"(?:[^\"]|\\\\\")*\"|'(?:[^']|\\\\')*')$",
        std::regex::ECMAScript);

    option_data data;
    std::string line;
    std::smatch match;
    while (std::getline(file, line)) {
        utils::trim(line);
        if (line.empty() || line.starts_with("--")) continue;
        if (line.size() > max_option_line_length) {
            MORVEK_LOG_WARNING("Invalid line in configuration file: {}", shown_line(line));
            continue;
        }
        if (std::regex_match(line, match, cmd_line)) {
            if (auto value = parse_cmd_value(match.str(2))) {
                data.cmd_values().insert_or_assign(match.str(1), *value);
            }
        } else if (std::regex_match(line, match, option_line)) {
            if (auto value = parse_option_value(match.str(2))) {
                data.option_values().insert_or_assign(match.str(1), std::move(*value));
            }
        } else {
            MORVEK_LOG_WARNING("Invalid line in configuration file: {}", line);
        }
    }
    if (file.bad()) return utils::fail(utils::error::parse_failed);
    return data;
}

utils::result<void> save_option_file(const option_data& data, const std::filesystem::path& path)
{
    std::error_code ec;
    if (path.has_parent_path()) {
        const auto parent = path.parent_path();
        if (!std::filesystem::exists(parent, ec) || ec) {
            std::filesystem::create_directories(parent, ec);
            if (ec) return utils::fail(utils::error::win32_object_failed);
        }
    }

    std::string content;
    for (const auto& [key, value] : data.option_values()) {
        utils::format_to(std::back_inserter(content), "OptionInfoList[\"{}\"] = {}\r\n", key,
                         format_option_value(value));
    }
    content += "\r\n";
    for (const auto& [key, value] : data.cmd_values()) {
        utils::format_to(std::back_inserter(content), "CmdOnOffList[\"{}\"] = {}\r\n", key,
                         format_cmd_value(value));
    }
    content += "\r\n";

    const auto temporary = temporary_sibling(path);
    {
        std::ofstream file(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!file.is_open()) return utils::fail(utils::error::win32_object_failed);
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
        file.close();
        // A full disk shows here at the latest; the old file must not be replaced by a stump.
        if (!file || std::filesystem::file_size(temporary, ec) != content.size() || ec) {
            std::filesystem::remove(temporary, ec);
            return utils::fail(utils::error::win32_object_failed);
        }
    }

    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return utils::fail(utils::error::win32_object_failed);
    }
    return {};
}

} // namespace morvek::core
