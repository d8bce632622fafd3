#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace morvek::test {

// Writes the bytes as given (creating missing folders); reads them back the same way.
void write_text(const std::filesystem::path& path, const std::string& content);
std::string read_text(const std::filesystem::path& path);

// The lines of a file whose lines end in CR LF, as a set: the files' tables have no order. A line
// without CR LF fails the calling test.
std::multiset<std::string> crlf_lines(const std::string& content);

} // namespace morvek::test
