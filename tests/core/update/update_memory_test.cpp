// What a whole update holds per file its database lists, as the updater's patch worker runs it: the
// downloaded text, the databases, the scan, the blocks asked for and taken in, the files written
// and the database saved, in a real folder.

#include "core/src/patch/file_filter.h"
#include "core/src/patch/patchdb_reader.h"
#include "core/src/patch/patchdb_save.h"
#include "core/src/update/updater_client_patch_worker.h"
#include "support/memory_watch.h"
#include "support/sanitizer_quarantine.h"
#include "support/wait_bounds.h"
#include "support/patch_tree_builder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

namespace fs = std::filesystem;
using morvek::core::updater_patch_worker;

// Enough files that what each costs stands out from what the process holds anyway.
constexpr std::int64_t file_count = 20'000;
constexpr std::uint32_t block_size = 256;
constexpr std::int64_t few_blocks_size = 3 * block_size - 56;

// AddressSanitizer, its quarantine off, still pads every allocation and keeps a shadow byte for
// every eight: measured here at 1.6 to 1.9 times the Release build's figures (578 bytes for an
// empty file, 891 for one of three blocks), so under it the budgets stretch by half.
#if defined(__SANITIZE_ADDRESS__)
constexpr double build_factor = 1.5;
#else
constexpr double build_factor = 1.0;
#endif

std::string hex_sha1(const std::vector<std::uint8_t>& data, std::size_t offset, std::size_t length)
{
    const auto digest = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(data.data()) + offset, static_cast<qsizetype>(length)),
        QCryptographicHash::Sha1);
    return digest.toHex().toStdString();
}

// Reproducible and different in every file, so that no block is shared.
std::vector<std::uint8_t> content_of(std::int64_t i, std::int64_t size)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
    std::uint64_t state = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ULL + 1;
    for (auto& byte : out) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return out;
}

std::string path_of(std::int64_t i)
{
    return "data/" + std::to_string(i / 1000) + "/" + std::to_string(i) + ".bin";
}

// The database as a patch server publishes it.
std::string remote_text(std::int64_t count, std::int64_t size)
{
    std::string text = R"({"version": 1, "patchdb": {"version": "r1", "block_size": )" + std::to_string(block_size)
                       + R"(, "files": [)";
    for (std::int64_t i = 0; i < count; ++i) {
        const auto content = content_of(i, size);
        std::string blocks;
        for (std::int64_t offset = 0; offset < size; offset += block_size) {
            const auto length = std::min<std::int64_t>(block_size, size - offset);
            blocks += std::string(blocks.empty() ? "" : ", ") + "\""
                      + hex_sha1(content, static_cast<std::size_t>(offset), static_cast<std::size_t>(length)) + "\"";
        }
        text += std::string(i == 0 ? "" : ", ") + R"({"checksum": ")" + hex_sha1(content, 0, content.size())
                + R"(", "path": ")" + path_of(i) + R"(", "size": )" + std::to_string(size) + R"(, "blocks": [)"
                + blocks + "]}";
    }
    return text + "]}}";
}

struct memory_row {
    const char* name;
    std::int64_t file_size;
    std::int64_t budget_per_file;
};

void PrintTo(const memory_row& row, std::ostream* out) { *out << row.name; }

class update_memory : public ::testing::TestWithParam<memory_row> {};

// The database as it comes from the patch server, read as the updater reads it; the text is held
// until then, as the updater holds a downloaded body.
std::shared_ptr<morvek::core::patchdb> downloaded_db(std::int64_t count, std::int64_t file_size)
{
    const auto text = remote_text(count, file_size);
    auto db = morvek::core::read_patchdb_text(text);
    return db ? std::move(*db) : nullptr;
}

// The blocks of one file as the downloads hand them over, one delivery each.
void deliver_file(updater_patch_worker& worker, std::int64_t i, std::int64_t file_size)
{
    const auto content = content_of(i, file_size);
    for (std::int64_t offset = 0; offset < file_size; offset += block_size) {
        const auto end = std::min<std::int64_t>(offset + block_size, file_size);
        std::unordered_map<std::string, morvek::core::shared_bytes> delivery;
        delivery.emplace(hex_sha1(content, static_cast<std::size_t>(offset), static_cast<std::size_t>(end - offset)),
                         std::make_shared<std::vector<std::uint8_t>>(content.begin() + offset, content.begin() + end));
        worker.apply_data_blocks(delivery);
    }
}

// An update of a folder that holds none of the files to one that holds them all, as the updater's
// patch worker runs it: from the downloaded text to the saved database, every block delivered.
void update(const fs::path& root, std::int64_t count, std::int64_t file_size)
{
    const auto filters = morvek::core::read_file_filters(nlohmann::json::parse(R"([{"pattern": ".*", "type": "m"}])"));
    ASSERT_TRUE(filters);
    morvek::core::updater_client_patch_worker worker(QThread::currentThread(), root, "r1", false, *filters);
    std::vector<std::string> failures;
    bool db_needed = false;
    std::size_t blocks_needed = 0;
    bool up_to_date = false;
    QObject::connect(&worker, &updater_patch_worker::failed,
                     [&failures](const std::string& resource, const std::string& error) {
                         failures.push_back(resource + ": " + error);
                     });
    QObject::connect(&worker, &updater_patch_worker::db_update_needed, [&db_needed] { db_needed = true; });
    QObject::connect(&worker, &updater_patch_worker::data_needed,
                     [&blocks_needed](const std::vector<morvek::utils::sha1_digest>& ids) { blocks_needed = ids.size(); });
    QObject::connect(&worker, &updater_patch_worker::up_to_date, [&up_to_date] { up_to_date = true; });

    worker.start();
    ASSERT_TRUE(db_needed) << "no local database yet";
    auto remote = downloaded_db(count, file_size);
    ASSERT_TRUE(remote);
    worker.set_remote_db(std::move(remote));
    ASSERT_EQ(blocks_needed, static_cast<std::size_t>(count * ((file_size + block_size - 1) / block_size)));
    for (std::int64_t i = 0; file_size > 0 && i < count; ++i) deliver_file(worker, i, file_size);
    EXPECT_EQ(failures, std::vector<std::string>{});
    ASSERT_TRUE(up_to_date);
}

// Set for the child that measures one update: the size of each file.
constexpr const char* child_file_size_variable = "MORVEK_MEMORY_FILE_SIZE";
constexpr std::string_view child_figure = "[ bytes per file ] ";

// One update in a process of its own, run by the rows below: memory that earlier tests freed stays
// with their process and would be taken again unseen.
TEST(update_memory_child, DISABLED_one_update)
{
    const std::int64_t file_size = qEnvironmentVariableIntValue(child_file_size_variable);
    // The first update of a process also starts what any later one finds (the hashing threads):
    // a small one goes first, so that what is measured is per file.
    QTemporaryDir first;
    ASSERT_TRUE(first.isValid());
    update(fs::path(first.path().toStdString()), 200, file_size);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root(dir.path().toStdString());
    const morvek::test::memory_watch memory;
    update(root, file_count, file_size);
    const auto peak = memory.peak_growth();
    ASSERT_EQ(fs::file_size(root / path_of(file_count - 1)), static_cast<std::uintmax_t>(file_size));
    std::printf("%s%lld\n", std::string(child_figure).c_str(), static_cast<long long>(peak / file_count));
}

TEST_P(update_memory, a_whole_update_stays_within_its_budget_per_file)
{
    const auto& row = GetParam();
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(child_file_size_variable, QString::number(row.file_size));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=update_memory_child.DISABLED_one_update", "--gtest_also_run_disabled_tests"});
    // The child's update of thousands of files is work that a loaded machine stretches, not an
    // event: it is given as long as a hold lasts.
    ASSERT_TRUE(child.waitForFinished(morvek::test::held_past_the_bound_ms)) << "the update did not end";
    const auto output = child.readAllStandardOutput().toStdString();
    ASSERT_EQ(child.exitCode(), 0) << output;
    const auto at = output.find(child_figure);
    ASSERT_NE(at, std::string::npos) << output;
    const auto per_file = std::stoll(output.substr(at + child_figure.size()));
    std::printf("[ peak memory ] %s: %lld bytes per file (budget %lld, %.1f times that in this build)\n", row.name,
                per_file, static_cast<long long>(row.budget_per_file), build_factor);
    EXPECT_LT(static_cast<double>(per_file), build_factor * static_cast<double>(row.budget_per_file));
}

// The database as the launcher saves its own after an update: three blocks and a time stamp a file.
morvek::core::patchdb saved_after_an_update()
{
    morvek::core::patchdb db;
    db.version = "r1";
    db.block_size = block_size;
    db.is_dirty = false;
    for (std::int64_t i = 0; i < file_count; ++i) {
        const auto content = content_of(i, few_blocks_size);
        morvek::core::patchdb::file_entry entry;
        entry.checksum = morvek::utils::sha1_digest::of(content.data(), content.size());
        entry.size = few_blocks_size;
        for (std::int64_t offset = 0; offset < few_blocks_size; offset += block_size) {
            const auto length = std::min<std::int64_t>(block_size, few_blocks_size - offset);
            entry.blocks.push_back(
                morvek::utils::sha1_digest::of(content.data() + offset, static_cast<std::size_t>(length)));
        }
        entry.mtime = QDateTime::fromMSecsSinceEpoch(1765612345678 + i, Qt::UTC);
        db.files.emplace(path_of(i), std::move(entry));
    }
    return db;
}

TEST(update_memory_save, holds_a_piece_of_the_text_at_a_time)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto file = fs::path(dir.path().toStdString()) / "quilmar-client.qldb";
    const auto db = saved_after_an_update();
    std::int64_t peak = 0;
    {
        const morvek::test::memory_watch memory;
        ASSERT_TRUE(morvek::core::write_patchdb(db, file));
        peak = memory.peak_growth();
    }
    const auto size = static_cast<std::int64_t>(fs::file_size(file));
    // The text is about 9 MB; a save holds pieces of about 1 MiB, whatever the database's size.
    std::printf("[ peak memory ] save: %lld bytes for %lld bytes of text\n", static_cast<long long>(peak),
                static_cast<long long>(size));
    EXPECT_LT(peak, 6 << 20);
    const auto read = morvek::core::read_patchdb_text(morvek::test::read_file(file).toStdString());
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ((*read)->files, db.files);
}

INSTANTIATE_TEST_SUITE_P(
    rows, update_memory,
    ::testing::Values(memory_row{"empty_files", 0, morvek::core::update_bytes_per_empty_file},
                      memory_row{"files_of_a_few_blocks", few_blocks_size, morvek::core::update_bytes_per_few_block_file}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
