#pragma once

#include "utils/src/format.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvek::utils {

// Lower-case hex, two characters a byte.
std::string to_hex(std::span<const std::uint8_t> bytes);

// Pieces between occurrences of a non-empty delimiter; empty pieces are kept.
std::vector<std::string> split(const std::string& text, const std::string& delimiter);

// White space is the "C" locale's: space, \t, \n, \v, \f, \r. Bytes of 0x80 and above never are.
bool is_space(char c) noexcept;
void trim_left(std::string& text);
void trim_right(std::string& text);
void trim(std::string& text);

// How much of an outside text a message or a log line quotes.
inline constexpr std::size_t max_shown_text_length = 200;

// The longest start of the text that is at most limit bytes and ends on a whole UTF-8 character: a
// sequence that the limit would split is left out whole.
std::string_view whole_characters_within(std::string_view text, std::size_t limit);

// The text as it is, or its first bytes followed by "..." when it is longer than the limit; the cut
// never splits a UTF-8 sequence.
std::string shortened(std::string_view text, std::size_t limit = max_shown_text_length);

// UTF-8 code units up to the first NUL.
std::string to_string(const std::u8string& text);
std::string to_string(const QString& text);

QString to_qstring(const std::string& text);
QString to_qstring(std::string_view text);
QString to_qstring(const char* text);
QString to_qstring(const std::u16string& text);
QString to_qstring(const std::filesystem::path& path);

// A path as text for logs, messages and addresses: UTF-8 with forward slashes only.
std::string path_to_string(const std::filesystem::path& path);
std::filesystem::path path_from_string(const std::string& utf8);

// Formats with a format string chosen at run time.
template <typename... Args>
QString format_to_qstring(std::string_view format_text, const Args&... args)
{
    return to_qstring(vformat(format_text, make_format_args(args...)));
}

} // namespace morvek::utils
