#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace morvek::test {

// Builds the patch database of a tree of files, and its blocks, without any of the program's own
// patching code: digests come from QCryptographicHash, the JSON is put together by hand. Tests
// compare what the patcher does against what this says.
class patch_tree_builder {
public:
    explicit patch_tree_builder(std::uint32_t block_size, std::string version = "r1");

    // Adds (or replaces) a file of the target tree, path with "/" separators.
    patch_tree_builder& file(const std::string& path, const QByteArray& content);
    patch_tree_builder& remove(const std::string& path);

    std::uint32_t block_size() const { return block_size_; }
    const std::map<std::string, QByteArray>& files() const { return files_; }

    // {"version": 1, "patchdb": {...}} as the server publishes it.
    nlohmann::json document() const;
    // Every block of the tree, by its id (lower-case hex).
    std::map<std::string, QByteArray> blocks() const;
    // The ids of one file's blocks, in order.
    std::vector<std::string> block_ids(const std::string& path) const;

    static std::string sha1_hex(const QByteArray& data);

private:
    std::uint32_t block_size_;
    std::string version_;
    std::map<std::string, QByteArray> files_;
};

// Reproducible bytes that do not compress: the same seed gives the same bytes.
QByteArray random_bytes(std::size_t size, std::uint32_t seed);

// Writes every file below root, creating folders.
void write_tree(const std::filesystem::path& root, const std::map<std::string, QByteArray>& files);
void write_file(const std::filesystem::path& file, const QByteArray& content);
QByteArray read_file(const std::filesystem::path& file);

// Every regular file below root with its content, by relative path with "/" separators; paths that
// start with one of the excluded prefixes are left out.
std::map<std::string, QByteArray> read_tree(const std::filesystem::path& root,
                                            const std::vector<std::string>& excluded_prefixes = {});

} // namespace morvek::test
