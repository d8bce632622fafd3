/*
 * Keeps a path-to-content map of a target tree and derives from it what the server would publish.
 * Each file is cut into block_size chunks, and each chunk is named by the lower-case hex of its
 * SHA-1. file and remove edit the map and return the builder for chaining. document, blocks and
 * block_ids read the map afresh on each call, so they reflect every edit made before. The free
 * functions put such maps on disk, read them back and make seeded content.
 */
#include "support/patch_tree_builder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstring>
#include <random>
#include <stdexcept>

namespace morvek::test {

patch_tree_builder::patch_tree_builder(std::uint32_t block_size, std::string version)
    : block_size_(block_size), version_(std::move(version))
{
}

patch_tree_builder& patch_tree_builder::file(const std::string& path, const QByteArray& content)
{
    // A path already present is overwritten, not added twice; the map keeps paths sorted, so
    // document lists files in byte order of path.
    files_[path] = content;
    return *this;
}

patch_tree_builder& patch_tree_builder::remove(const std::string& path)
{
    files_.erase(path);
    return *this;
}

std::string patch_tree_builder::sha1_hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex().toStdString();
}

std::vector<std::string> patch_tree_builder::block_ids(const std::string& path) const
{
    std::vector<std::string> ids;
    const auto& content = files_.at(path);
    // mid returns what remains, so the last block can be short: 10 bytes with block size 4 give
    // blocks at 0, 4 and 8 of 4, 4 and 2 bytes; an empty file gives no ids.
    for (qsizetype offset = 0; offset < content.size(); offset += block_size_) {
        ids.push_back(sha1_hex(content.mid(offset, block_size_)));
    }
    return ids;
}

nlohmann::json patch_tree_builder::document() const
{
    auto files = nlohmann::json::array();
    for (const auto& [path, content] : files_) {
        auto blocks = nlohmann::json::array();
        for (const auto& id : block_ids(path)) blocks.push_back(id);
        files.push_back({{"checksum", sha1_hex(content)},
                         {"path", path},
                         {"size", content.size()},
                         {"blocks", std::move(blocks)}});
    }
    return {{"version", 1},
            {"patchdb", {{"version", version_}, {"block_size", block_size_}, {"files", std::move(files)}}}};
}

std::map<std::string, QByteArray> patch_tree_builder::blocks() const
{
    std::map<std::string, QByteArray> result;
    for (const auto& [path, content] : files_) {
        for (qsizetype offset = 0; offset < content.size(); offset += block_size_) {
            const auto block = content.mid(offset, block_size_);
            // emplace keeps the first copy when two blocks share a digest, so equal blocks in
            // different files appear once.
            result.emplace(sha1_hex(block), block);
        }
    }
    return result;
}

QByteArray random_bytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937_64 generator(seed);
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    std::size_t i = 0;
    // Whole 8-byte words are copied from each draw, and the tail takes the low bytes of one
    // further draw: 13 bytes use two draws, 8 bytes and then 5.
    for (; i + 8 <= size; i += 8) {
        const auto value = generator();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    for (auto value = generator(); i < size; ++i, value >>= 8) bytes[static_cast<qsizetype>(i)] = static_cast<char>(value);
    return bytes;
}

void write_file(const std::filesystem::path& file, const QByteArray& content)
{
    std::filesystem::create_directories(file.parent_path());
    QFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(content) != content.size()) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

QByteArray read_file(const std::filesystem::path& file)
{
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + file.string());
    return in.readAll();
}

void write_tree(const std::filesystem::path& root, const std::map<std::string, QByteArray>& files)
{
    // The path is rebuilt from its bytes as UTF-8, so non-ASCII names keep their bytes rather than
    // going through the native narrow encoding.
    for (const auto& [path, content] : files) write_file(root / std::filesystem::path(std::u8string(path.begin(), path.end())), content);
}

std::map<std::string, QByteArray> read_tree(const std::filesystem::path& root,
                                            const std::vector<std::string>& excluded_prefixes)
{
    std::map<std::string, QByteArray> result;
    const QDir base(QString::fromStdString(root.string()));
    QDirIterator walk(base.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const auto path = walk.next();
        const auto relative = base.relativeFilePath(path).toStdString();
        bool excluded = false;
        // This is a plain string prefix, so "gamedata" also leaves out "gamedata.txt"; add a
        // trailing "/" to match only a folder.
        for (const auto& prefix : excluded_prefixes) excluded = excluded || relative.starts_with(prefix);
        if (excluded) continue;
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + relative);
        result.emplace(relative, in.readAll());
    }
    return result;
}

} // namespace morvek::test
