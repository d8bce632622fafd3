/*
 * Turns the option file's value texts into typed values and back, and gives typed reads and writes
 * of single entries in its two tables. Texts are first matched against regular expressions
 * compiled once and shared, then converted with from_chars; strings in either quote style are
 * unescaped, and formatting always writes them in double quotes through escape_value. The getters
 * look up a key and convert the variant found, giving nothing when the key is missing or the value
 * does not convert; the setters insert or replace.
 */
#include "core/src/config/option_data.h"

#include "core/src/text/bounded_regex.h"
#include "utils/src/format.h"

#include <re2/re2.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>

namespace morvek::core {
namespace {

// Lets std::visit take one lambda per alternative; each visit below gives one for every
// alternative of its variant.
template <typename... Ts>
struct overloaded : Ts... {
    using Ts::operator()...;
};

// The whole text as a 32-bit int, or nothing when it does not fit.
std::optional<int> whole_int(std::string_view text)
{
    int value = 0;
    const auto* end = text.data() + text.size();
    // Digits that do not fit, such as "2147483648", fail with an out-of-range error; ptr != end
    // refuses any text left after the number.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
}

std::optional<double> whole_double(std::string_view text)
{
    double value = 0;
    const auto* end = text.data() + text.size();
    // General format takes both "1.5" and "1.5e3"; "1e400" is out of range and gives nothing.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
}

// The expressions of the value texts and their escapes, compiled on first use and kept: every line
// of every option file goes through them.
struct value_expressions {
    std::shared_ptr<const re2::RE2> integer = compile_bounded_regex("^-?[0-9]+$");
    std::shared_ptr<const re2::RE2> number = compile_bounded_regex("^-?[0-9]+(?:\\.[0-9]+)?(?:e[+-]?[0-9]+)?$");
    // Group 1 captures the text between the quotes, which is then unescaped.
    std::shared_ptr<const re2::RE2> double_quoted = compile_bounded_regex("^\"((?:[^\"]|\\\\\")*)\"$");
    std::shared_ptr<const re2::RE2> single_quoted = compile_bounded_regex("^'((?:[^']|\\\\')*)'$");
    // A closing bracket, an opening bracket, a backslash or a quote: group 1.
    std::shared_ptr<const re2::RE2> special = compile_bounded_regex("([\\][\\\\'\"])");
};

const value_expressions& expressions()
{
    // A function-local static is built on the first call only, and C++ makes that first build
    // happen once even across threads.
    static const value_expressions compiled;
    return compiled;
}

// Views the same bytes for RE2 without copying them.
re2::StringPiece piece(std::string_view text)
{
    return {text.data(), text.size()};
}

std::optional<int> integer_value(std::string_view text)
{
    // The expression allows only an optional minus and digits; whole_int then refuses what does
    // not fit an int.
    if (!re2::RE2::FullMatch(piece(text), *expressions().integer)) return std::nullopt;
    return whole_int(text);
}

} // namespace

std::optional<option_data::option_value> parse_option_value(std::string_view text)
{
    // The order decides the type: "5" becomes an int and "5.0" a double; "99999999999" is no int,
    // but it matches the number expression and becomes a double.
    if (text == "true") return true;
    if (text == "false") return false;
    if (const auto value = integer_value(text)) return *value;
    if (re2::RE2::FullMatch(piece(text), *expressions().number)) {
        // A text such as "1e400" matches the expression but does not convert, and falls through to
        // the quoted checks, which fail.
        if (const auto value = whole_double(text)) return *value;
    }
    re2::StringPiece inner;
    if (re2::RE2::FullMatch(piece(text), *expressions().double_quoted, &inner)
        || re2::RE2::FullMatch(piece(text), *expressions().single_quoted, &inner)) {
        return unescape_value(std::string_view(inner.data(), inner.size()));
    }
    // "nil", and any unquoted word, ends here with nothing.
    return std::nullopt;
}

std::optional<option_data::cmd_value> parse_cmd_value(std::string_view text)
{
    // Command values are only booleans or ints, so "1.5" or a quoted text gives nothing.
    if (text == "true") return true;
    if (text == "false") return false;
    if (const auto value = integer_value(text)) return *value;
    return std::nullopt;
}

std::string format_option_value(const option_data::option_value& value)
{
    return std::visit(overloaded{
                          [](bool v) { return std::string(v ? "true" : "false"); },
                          [](int v) { return utils::format("{}", v); },
                          [](double v) { return utils::format("{:.6f}", v); },
                          [](const std::string& v) { return escape_value(v); },
                      },
                      value);
}

std::string format_cmd_value(const option_data::cmd_value& value)
{
    return std::visit(overloaded{
                          [](bool v) { return std::string(v ? "true" : "false"); },
                          [](int v) { return utils::format("{}", v); },
                      },
                      value);
}

std::string escape_value(std::string_view text)
{
    std::string escaped(text);
    // The rewrite puts one backslash before each special character (group 1): a"b becomes a\"b,
    // then the whole is quoted.
    re2::RE2::GlobalReplace(&escaped, *expressions().special, "\\\\\\1");
    return utils::format("\"{}\"", escaped);
}

std::string unescape_value(std::string_view text)
{
    // One pass from left to right, so that the character after an escaped backslash is never
    // taken as the start of another escape: "C:\\new" stays a backslash and "new".
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept.
        if (text[i] != '\\' || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        // Consumes the escaped character here, so the loop's increment moves past it.
        const char escaped = text[++i];
        switch (escaped) {
        case '\\':
        case ']':
        case '[':
        case '\'':
        case '"':
            result += escaped;
            break;
        case 'f':
        case 'n':
        case 'r':
        case 't':
        case 'v':
            result += ' ';
            break;
        case 'a':
        case 'b':
            break;
        default:
            // An unknown escape keeps both characters: "\q" stays "\q".
            result += '\\';
            result += escaped;
        }
    }
    return result;
}

std::optional<int> text_to_int(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    // A text must start with a minus or a digit, so "+5" and " 5" give nothing.
    if (text.front() != '-' && (text.front() < '0' || text.front() > '9')) return std::nullopt;
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end pointer is not checked, so "12abc" gives 12; only a missing or oversized number
    // fails.
    if (ec != std::errc{}) return std::nullopt;
    return value;
}

std::optional<int> option_value_to_int(const option_data::option_value& value)
{
    return std::visit(
        overloaded{
            [](bool v) -> std::optional<int> { return v ? 1 : 0; },
            [](int v) -> std::optional<int> { return v; },
            [](double v) -> std::optional<int> {
                // Only whole values convert: 3.0 gives 3, 2.5 gives nothing.
                if (std::trunc(v) != v) return std::nullopt;
                // Beyond the 64-bit range the conversion itself would be undefined.
                constexpr double limit = 9223372036854775808.0;
                if (!(v >= -limit && v < limit)) return std::nullopt;
                const auto wide = static_cast<std::int64_t>(v);
                // Wraps modulo 2^32 through the unsigned type: 4294967296.0 gives 0 and
                // 2147483648.0 gives -2147483648.
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
            },
            [](const std::string& v) { return text_to_int(v); },
        },
        value);
}

std::optional<bool> get_option_bool(const option_data::option_map& values, std::string_view key)
{
    const auto found = values.find(std::string(key));
    if (found == values.end()) return std::nullopt;
    // Doubles never read as booleans, and strings only when exactly "true" or "false".
    return std::visit(overloaded{
                          [](bool v) -> std::optional<bool> { return v; },
                          [](int v) -> std::optional<bool> { return v != 0; },
                          [](double) -> std::optional<bool> { return std::nullopt; },
                          [](const std::string& v) -> std::optional<bool> {
                              if (v == "true") return true;
                              if (v == "false") return false;
                              return std::nullopt;
                          },
                      },
                      found->second);
}

std::optional<bool> get_cmd_bool(const option_data::cmd_map& values, std::string_view key)
{
    const auto found = values.find(std::string(key));
    if (found == values.end()) return std::nullopt;
    // A command value is always a bool or an int, so a found key always answers.
    return std::visit(overloaded{
                          [](bool v) { return v; },
                          [](int v) { return v != 0; },
                      },
                      found->second);
}

std::optional<int> get_option_int(const option_data::option_map& values, std::string_view key)
{
    const auto found = values.find(std::string(key));
    if (found == values.end()) return std::nullopt;
    return option_value_to_int(found->second);
}

std::optional<int> get_option_enum(const option_data::option_map& values, std::string_view key)
{
    // Enumerations are stored and converted exactly as ints.
    return get_option_int(values, key);
}

std::optional<std::string> get_option_string(const option_data::option_map& values,
                                             std::string_view key)
{
    const auto found = values.find(std::string(key));
    if (found == values.end()) return std::nullopt;
    // Only the string alternative is given; an int stored under the key gives nothing, not its
    // text.
    if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
    return std::nullopt;
}

void set_option_value(option_data::option_map& values, std::string_view key, int value)
{
    // Replaces whatever alternative was there: a string under the key becomes an int.
    values.insert_or_assign(std::string(key), value);
}

void set_cmd_value(option_data::cmd_map& values, std::string_view key, int value)
{
    values.insert_or_assign(std::string(key), value);
}

void set_option_string(option_data::option_map& values, std::string_view key, std::string value)
{
    values.insert_or_assign(std::string(key), std::move(value));
}

} // namespace morvek::core
