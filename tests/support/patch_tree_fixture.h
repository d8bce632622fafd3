/*
 * Gives patcher tests a temporary launcher folder and helpers around it. make_filters and
 * remote_of turn JSON into the patcher's filter list and remote database, and standard_target
 * describes a small four-file tree. The patch_tree fixture installs such a tree and reads back
 * what the patcher saved. A failed parse is reported as a test failure and yields an empty filter
 * list or a null database, so the test goes on and fails at its own checks.
 */
#pragma once

#include "core/src/patch/file_filter.h"
#include "core/src/patch/patchdb.h"
#include "core/src/patch/patcher.h"
#include "support/patch_tree_builder.h"
#include "support/patchdb_json.h"
#include "utils/src/text.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace morvek::test {

namespace fs = std::filesystem;

// A launcher folder in a temporary directory, with the client data set's local database path and
// filters that manage "data/" and keep "cfg/" read-only.
inline core::file_filter_list make_filters(const nlohmann::json& array)
{
    auto filters = core::read_file_filters(array);
    EXPECT_TRUE(filters) << filters.error().message;
    return filters ? **filters : core::file_filter_list{};
}

inline const nlohmann::json standard_filters = nlohmann::json::parse(R"([{"pattern": "^data/", "type": "m"}, {"pattern": "^cfg/", "type": "r"}])");

inline std::shared_ptr<core::patchdb> remote_of(const patch_tree_builder& target)
{
    auto db = morvek::test::read_patchdb(target.document());
    EXPECT_TRUE(db) << db.error().message;
    return db ? *db : nullptr;
}

inline patch_tree_builder standard_target(std::uint32_t block_size = 4)
{
    patch_tree_builder target(block_size);
    // With the default block size 4, "aaaabbbbcc" gives blocks of 4, 4 and 2 bytes, and "xxxxyyyy"
    // gives exactly two; the 13 random bytes give four, the last one byte long.
    target.file("data/a.bin", "aaaabbbbcc")
        .file("data/b.bin", morvek::test::random_bytes(13, 7))
        .file("data/sub/c.bin", "xxxxyyyy")
        .file("cfg/x.ini", "k=1\r\nz=2\r\n");
    return target;
}

class patch_tree : public ::testing::Test {
public:
    fs::path root() const { return fs::path(dir_.path().toStdString()); }
    fs::path db_path() const { return root() / "gamedata" / "quilmar-client.qldb"; }
    std::unique_ptr<core::patcher> make_patcher() const { return std::make_unique<core::patcher>(root(), db_path()); }

    // Puts the target on disk and lets a patcher record it, as a finished update leaves things.
    void install(const patch_tree_builder& target)
    {
        morvek::test::write_tree(root(), target.files());
        auto p = make_patcher();
        EXPECT_EQ(p->set_remote_db(remote_of(target)).error(), utils::error::data_mismatch); // no local database yet
        // A fatal failure here returns only from install, so the calling test keeps running unless
        // it checks for one.
        ASSERT_TRUE(p->scan_local_files(false, filters, std::nullopt));
        // The files on disk come from the same target as the remote database, so the scan should
        // find every block present.
        ASSERT_TRUE(p->missing_blocks().empty());
        ASSERT_TRUE(p->flush(std::nullopt));
        // What the scan recorded agrees with the independent builder.
        for (const auto& [path, content] : target.files()) {
            // The local database is keyed by the program's own path type, so the "/" string goes
            // through path_from_string; at throws if the scan never recorded the path.
            const auto& entry = p->local_db()->files.at(morvek::utils::path_from_string(path));
            EXPECT_EQ(entry.checksum.to_hex(), patch_tree_builder::sha1_hex(content)) << path;
            std::vector<std::string> ids;
            for (const auto& block : entry.blocks) ids.push_back(block.to_hex());
            EXPECT_EQ(ids, target.block_ids(path)) << path;
            EXPECT_EQ(entry.size, content.size());
            // The builder knows no disk time, so only the presence of a recorded mtime is checked.
            EXPECT_TRUE(entry.mtime);
        }
    }

    std::shared_ptr<core::patchdb> saved_db() const
    {
        // Reads the file flush wrote and checks it through the same oracle reader that builds the
        // remote database.
        const auto text = morvek::test::read_file(db_path());
        auto db = morvek::test::read_patchdb(nlohmann::json::parse(text.toStdString()));
        EXPECT_TRUE(db) << db.error().message;
        return db ? *db : nullptr;
    }

    void write(const std::string& path, const QByteArray& content) const
    {
        morvek::test::write_file(root() / path, content);
    }

    QDateTime mtime(const std::string& path) const
    {
        QFile file(QString::fromStdString((root() / path).string()));
        return file.fileTime(QFileDevice::FileModificationTime);
    }

    void set_mtime(const std::string& path, const QDateTime& time) const
    {
        QFile file(QString::fromStdString((root() / path).string()));
        // setFileTime acts on an open file, so it is opened first.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }

    QTemporaryDir dir_;
    // Initialised for each test, so every test gets its own filter list.
    core::file_filter_list filters = make_filters(standard_filters);
};


} // namespace morvek::test
