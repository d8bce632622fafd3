#include "core/src/config/option_file.h"

#include "core/src/config/launcher_files.h"
#include "core/src/text/bounded_regex.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace morvek::core {
namespace {

// An assignment to one of the two tables, the whole line: group 1 is the key, group 2 the value
// text. White space inside the line is the set the trimming uses, as the ECMAScript grammar's \s
// was (RE2's lacks the vertical tab).
std::string assignment_pattern(std::string_view table, std::string_view value)
{
    constexpr std::string_view blanks = "[ \\t\\n\\v\\f\\r]*";
    return utils::format("^{0}{1}\\[{1}\"([^\"]+)\"{1}\\]{1}={1}({2})$", table, blanks, value);
}

const re2::RE2& cmd_line()
{
    static const re2::RE2 expression(assignment_pattern("CmdOnOffList", "true|false|[0-9]+"),
                                     bounded_regex_options());
    return expression;
}

const re2::RE2& option_line()
{
    static const re2::RE2 expression(
        assignment_pattern("OptionInfoList", "nil|true|false|-?[0-9]+(?:\\.[0-9]+)?(?:e[+-]?[0-9]+)?"
                                             "|\"(?:[^\"]|\\\\\")*\"|'(?:[^']|\\\\')*'"),
        bounded_regex_options());
    return expression;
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

    option_data data;
    std::string line;
    while (std::getline(file, line)) {
        utils::trim(line);
        if (line.empty() || line.starts_with("--")) continue;
        if (line.size() > max_option_line_length) {
            MORVEK_LOG_WARNING("Invalid line in configuration file: {}", utils::shortened(line));
            continue;
        }
        std::string key;
        std::string value_text;
        if (re2::RE2::FullMatch(line, cmd_line(), &key, &value_text)) {
            if (auto value = parse_cmd_value(value_text)) data.cmd_values().insert_or_assign(key, *value);
        } else if (re2::RE2::FullMatch(line, option_line(), &key, &value_text)) {
            if (auto value = parse_option_value(value_text)) {
                data.option_values().insert_or_assign(key, std::move(*value));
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

    const auto temporary = launcher_files::save_temporary(path);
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
