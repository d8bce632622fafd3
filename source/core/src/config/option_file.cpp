#include "core/src/config/option_file.h"

#include "core/src/config/settings_file.h"
#include "core/src/text/bounded_regex.h"
#include "platform/src/file_io.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"

#include <re2/re2.h>

#include <iterator>
#include <ranges>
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
    static const auto expression = compile_bounded_regex(assignment_pattern("CmdOnOffList", "true|false|[0-9]+"));
    return *expression;
}

const re2::RE2& option_line()
{
    static const auto expression = compile_bounded_regex(
        assignment_pattern("OptionInfoList", "nil|true|false|-?[0-9]+(?:\\.[0-9]+)?(?:e[+-]?[0-9]+)?"
                                             "|\"(?:[^\"]|\\\\\")*\"|'(?:[^']|\\\\')*'"));
    return *expression;
}

// The lines the reader does not take, told once when the file is read: a file can hold millions.
class invalid_lines {
public:
    void add(const std::string& line)
    {
        if (count_++ == 0) first_ = utils::shortened(line);
    }

    void report() const
    {
        if (count_ == 1) MORVEK_LOG_WARNING("Invalid line in configuration file: {}", first_);
        if (count_ > 1) {
            MORVEK_LOG_WARNING("Invalid line in configuration file: {} ({} invalid lines in all)", first_,
                               count_);
        }
    }

private:
    std::size_t count_ = 0;
    std::string first_;
};

void read_line(std::string line, option_data& data, invalid_lines& invalid)
{
    utils::trim(line);
    if (line.empty() || line.starts_with("--")) return;
    if (line.size() > max_option_line_length) {
        invalid.add(line);
        return;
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
        invalid.add(line);
    }
}

} // namespace

utils::result<option_data> load_option_file(const std::filesystem::path& path)
{
    // Only a regular file (an open of a FIFO in its place would wait for a writer for ever), and
    // only one of a settings file's size.
    const auto content = platform::read_bounded(path, max_settings_file_bytes);
    if (!content) {
        if (content.error() == std::errc::no_such_file_or_directory) {
            return utils::fail(utils::error::file_not_found);
        }
        return std::unexpected(content.error());
    }

    option_data data;
    invalid_lines invalid;
    for (const auto line : std::string_view(content->constData(), content->size()) | std::views::split('\n')) {
        read_line(std::string(line.begin(), line.end()), data, invalid);
    }
    invalid.report();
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

    if (const auto failed = write_settings_file(path, content)) {
        MORVEK_LOG_WARNING("Failed to write {}: {}", utils::path_to_string(path), failed.message());
        return utils::fail(utils::error::win32_object_failed);
    }
    return {};
}

} // namespace morvek::core
