#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace morvek::core {

// The game client's option file as values: its OptionInfoList and CmdOnOffList tables, each
// from key to value. Keys compare byte for byte; the order of the entries means nothing.
class option_data {
public:
    using option_value = std::variant<bool, int, double, std::string>;
    using cmd_value = std::variant<bool, int>;
    using option_map = std::unordered_map<std::string, option_value>;
    using cmd_map = std::unordered_map<std::string, cmd_value>;

    option_map& option_values() { return option_values_; }
    const option_map& option_values() const { return option_values_; }
    cmd_map& cmd_values() { return cmd_values_; }
    const cmd_map& cmd_values() const { return cmd_values_; }

private:
    option_map option_values_;
    cmd_map cmd_values_;
};

// Value texts as the client writes them. A text that gives no value (among them "nil") gives
// nothing, and the caller leaves its table unchanged.
std::optional<option_data::option_value> parse_option_value(std::string_view text);
std::optional<option_data::cmd_value> parse_cmd_value(std::string_view text);
std::string format_option_value(const option_data::option_value& value);
std::string format_cmd_value(const option_data::cmd_value& value);

// Strings are written in double quotes with a backslash before brackets, backslashes and quotes.
// Reading undoes the escapes in one pass from left to right, so that whatever was written reads
// back the same; it drops the bell and backspace escapes and turns the other control escapes into
// a space, and keeps a backslash before any other character.
std::string escape_value(std::string_view text);
std::string unescape_value(std::string_view text);

// An integer from the start of a text that begins with a digit or a minus sign, the rest ignored.
std::optional<int> text_to_int(std::string_view text);
std::optional<int> option_value_to_int(const option_data::option_value& value);

// Typed views of single entries, through which the configuration reads and writes its options.
std::optional<bool> get_option_bool(const option_data::option_map& values, std::string_view key);
std::optional<bool> get_cmd_bool(const option_data::cmd_map& values, std::string_view key);
std::optional<int> get_option_int(const option_data::option_map& values, std::string_view key);
std::optional<int> get_option_enum(const option_data::option_map& values, std::string_view key);
std::optional<std::string> get_option_string(const option_data::option_map& values,
                                             std::string_view key);
void set_option_value(option_data::option_map& values, std::string_view key, int value);
void set_cmd_value(option_data::cmd_map& values, std::string_view key, int value);
void set_option_string(option_data::option_map& values, std::string_view key, std::string value);

} // namespace morvek::core
