/*
 * Small text helpers: hex output, splitting, C-locale trimming, UTF-8-aware shortening, and
 * conversions between std::string, u8string, QString and filesystem paths, all of which treat
 * std::string as UTF-8.
 */
#include "utils/src/text.h"

#include <algorithm>

namespace morvek::utils {

std::string to_hex(std::span<const std::uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const auto byte : bytes) {
        // High nibble first, so the byte 0xAB gives "ab".
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

std::vector<std::string> split(const std::string& text, const std::string& delimiter)
{
    // An empty delimiter would match at every position, so the whole text comes back as a single
    // piece.
    if (delimiter.empty()) return {text};
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Each search starts after the previous delimiter. "a,,b" split on "," gives "a", "" and "b";
    // an empty text gives one empty piece.
    for (auto found = text.find(delimiter); found != std::string::npos;
         found = text.find(delimiter, start)) {
        pieces.push_back(text.substr(start, found - start));
        start = found + delimiter.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

bool is_space(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void trim_left(std::string& text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), is_space);
    text.erase(text.begin(), first);
}

void trim_right(std::string& text)
{
    // The reverse iterator's base points just past the last non-space character, so everything
    // from there on is erased; an all-space text ends up empty.
    const auto last = std::find_if_not(text.rbegin(), text.rend(), is_space);
    text.erase(last.base(), text.end());
}

void trim(std::string& text)
{
    trim_left(text);
    trim_right(text);
}

std::string_view whole_characters_within(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit) return text;
    auto cut = limit;
    const auto continues_a_sequence = [&](std::size_t at) {
        // UTF-8 continuation bytes have the form 10xxxxxx.
        return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    while (cut > 0 && continues_a_sequence(cut)) --cut;
    return text.substr(0, cut);
}

std::string shortened(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit) return std::string(text);
    // The result can be up to limit + 3 bytes long, counting the dots.
    return std::string(whole_characters_within(text, limit)) + "...";
}

std::string to_string(const std::u8string& text)
{
    // Characters after an embedded NUL are dropped.
    const auto end = std::find(text.begin(), text.end(), u8'\0');
    return {text.begin(), end};
}

std::string to_string(const QString& text)
{
    return text.toStdString();
}

QString to_qstring(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString to_qstring(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString to_qstring(const char* text)
{
    return QString::fromUtf8(text);
}

QString to_qstring(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

QString to_qstring(const std::filesystem::path& path)
{
    return to_qstring(path_to_string(path));
}

std::string path_to_string(const std::filesystem::path& path)
{
    auto text = to_string(path.u8string());
    // Backslashes become forward slashes, so the same path reads alike on every platform.
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::filesystem::path path_from_string(const std::string& utf8)
{
    // The bytes are taken as UTF-8 through u8string, so the path does not depend on the system's
    // narrow encoding.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

} // namespace morvek::utils
