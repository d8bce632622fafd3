#include "platform/src/command_line_quoting.h"

#include <regex>

namespace morvek::platform {

std::wstring quote_program_path(const std::filesystem::path& program)
{
    auto text = program.wstring();
    if (text.empty() || text.front() == L'"' || text.back() == L'"'
        || text.find(L' ') == std::wstring::npos) {
        return text;
    }
    return L"\"" + text + L"\"";
}

std::wstring quote_arguments(const std::vector<std::string>& arguments)
{
    const std::wregex quote_with_backslashes(L"(\\\\*)\"", std::regex::ECMAScript);
    std::wstring line;
    for (const auto& argument : arguments) {
        // Byte for byte, as the C runtime widens under its default locale.
        std::wstring wide;
        wide.reserve(argument.size());
        for (const char byte : argument) wide.push_back(static_cast<unsigned char>(byte));

        auto quoted = std::regex_replace(wide, quote_with_backslashes, L"$1$1\\\"");
        if (quoted.empty() || quoted.find_first_of(L" \t") != std::wstring::npos) {
            // Trailing backslashes stay outside the closing quote, so they need no doubling.
            const auto body_end = quoted.find_last_not_of(L'\\');
            const auto split = body_end == std::wstring::npos ? 0 : body_end + 1;
            quoted.insert(split, 1, L'"');
            quoted.insert(0, 1, L'"');
        }
        if (!line.empty()) line.push_back(L' ');
        line += quoted;
    }
    return line;
}

} // namespace morvek::platform
