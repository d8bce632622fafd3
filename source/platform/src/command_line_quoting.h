#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace morvek::platform {

// The forms a shell start takes on systems where a program gets one command line rather than an
// argument vector.

// The program's path in double quotes when it holds a space and is not quoted at either end.
std::wstring quote_program_path(const std::filesystem::path& program);

// The arguments joined by single spaces, each quoted so that the receiving program splits the
// line back into the same arguments: quotes are escaped, backslashes before a quote doubled, and
// an argument that is empty or holds a space or a tab is enclosed in quotes.
std::wstring quote_arguments(const std::vector<std::string>& arguments);

} // namespace morvek::platform
