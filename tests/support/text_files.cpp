/*
 * Writes and reads whole files in binary mode, so "\r\n" stays as written. crlf_lines splits text
 * into its CR LF lines as a multiset, which ignores line order but counts repeats.
 */
#include "support/text_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace morvek::test {

void write_text(const std::filesystem::path& path, const std::string& content)
{
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file << content;
}

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

std::multiset<std::string> crlf_lines(const std::string& content)
{
    std::multiset<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const auto end = content.find("\r\n", start);
        // Trailing text without a final CR LF is reported as a test failure and left out of the
        // result: "a\r\nb" gives {"a"}.
        EXPECT_NE(end, std::string::npos) << "line without CR LF: " << content.substr(start);
        if (end == std::string::npos) break;
        lines.insert(content.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

} // namespace morvek::test
