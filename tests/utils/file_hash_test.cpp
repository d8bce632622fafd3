#include "utils/src/file_hash.h"
#include "utils/src/text.h"
#include "support/bounded_run.h"
#include "support/endless_files.h"
#include "support/memory_watch.h"
#include "support/sanitizer_quarantine.h"
#include "support/wait_bounds.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <stop_token>

namespace {

namespace fs = std::filesystem;
using morvek::utils::compute_file_hash;
using morvek::utils::file_fingerprint;

QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const auto path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

// The digest as the system's own tool computes it.
QByteArray sha1sum_of(const QString& path)
{
    QProcess process;
    process.start("sha1sum", {path});
    EXPECT_TRUE(process.waitForFinished(morvek::test::must_happen_within_ms));
    return QByteArray::fromHex(process.readAllStandardOutput().left(40));
}

TEST(file_fingerprint, of_abc_is_the_known_text)
{
    QTemporaryDir dir;
    const auto path = write_file(dir, "abc.bin", "abc");
    const auto hash = compute_file_hash(path.toStdString());
    EXPECT_EQ(hash.state, 2u);
    EXPECT_EQ(hash.size, 3u);
    EXPECT_EQ(hash.path, path.toStdString());
    const auto text = file_fingerprint(hash);
    EXPECT_EQ(text, "02:a8:03:00:00:00:a9:99:3e:36:47:06:81:6a:ba:3e:25:71:78:50:c2:6c:9c:d0:d8:9d");
    EXPECT_EQ(text.size(), 77u);

    const auto bytes = QByteArray::fromHex(QByteArray::fromStdString(text).replace(':', ""));
    const auto sum = std::accumulate(bytes.begin(), bytes.end(), 0u,
                                     [](unsigned s, char c) { return s + static_cast<uint8_t>(c); });
    EXPECT_EQ(sum % 256, 0u);
}

TEST(file_fingerprint, is_empty_for_files_never_read)
{
    QTemporaryDir dir;
    for (const auto& path : {std::filesystem::path(), std::filesystem::path(dir.filePath("missing").toStdString())}) {
        const auto hash = compute_file_hash(path);
        EXPECT_EQ(hash.state, 0u);
        EXPECT_EQ(hash.size, 0u);
        EXPECT_TRUE(hash.digest.isNull());
        EXPECT_TRUE(hash.path.empty());
        EXPECT_EQ(file_fingerprint(hash), "");
    }
}

class file_hash_sizes : public ::testing::TestWithParam<qsizetype> {};

// Whole chunks, and a byte past them, must give the digest an independent tool gives.
TEST_P(file_hash_sizes, match_sha1sum)
{
    QTemporaryDir dir;
    QByteArray content(GetParam(), Qt::Uninitialized);
    QRandomGenerator generator(static_cast<quint32>(GetParam()));
    for (auto& c : content) c = static_cast<char>(generator.bounded(256));
    const auto path = write_file(dir, "data.bin", content);

    const auto hash = compute_file_hash(path.toStdString());
    EXPECT_EQ(hash.size, static_cast<std::uint32_t>(GetParam()));
    EXPECT_EQ(hash.digest, sha1sum_of(path));
}

INSTANTIATE_TEST_SUITE_P(table, file_hash_sizes, ::testing::Values(0, 2'097'152, 2'097'153));

// What the game folder may hold at a hashed file's name. Only a regular file is read, or one that a
// link leads to; anything else must give the record of a file that cannot be opened without
// waiting, and no file may cost more memory than a chunk of it, however long it is.
struct kind_row {
    const char* name;
    // Makes the thing at path, with anything it needs below dir; what the returned holder keeps
    // stays until the row is judged.
    std::function<std::shared_ptr<void>(const fs::path& path, const fs::path& dir)> make;
    bool hashed;
    std::uint32_t size = 0;
};

class file_hash_kinds : public ::testing::TestWithParam<kind_row> {};

constexpr std::int64_t chunk_bytes = 1024 * 1024;
constexpr std::uint32_t large_sparse_size = 256 * chunk_bytes + 3;

void write_abc(const fs::path& path)
{
    std::ofstream(path, std::ios::binary) << "abc";
}

TEST_P(file_hash_kinds, only_regular_files_are_read_without_waiting_within_a_chunk_of_memory)
{
    const auto& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root(dir.path().toStdString());
    const auto path = root / "qodata" / "custom.qzp";
    fs::create_directories(path.parent_path());
    const auto held = row.make(path, root);
    ASSERT_FALSE(HasFatalFailure());

    // The first hash of a process sets up the digest library; that is not the file's cost.
    write_abc(root / "warm-up");
    ASSERT_EQ(compute_file_hash(root / "warm-up").state, morvek::utils::file_hash::hashed);
    morvek::utils::file_hash hash;
    const morvek::test::memory_watch memory;
    morvek::test::finish_within(morvek::test::must_happen_within, row.name, [&] { hash = compute_file_hash(path); });
    EXPECT_LE(memory.peak_growth(), 4 * chunk_bytes);

    if (!row.hashed) {
        EXPECT_EQ(hash.state, morvek::utils::file_hash::not_read);
        EXPECT_TRUE(hash.digest.isNull());
        EXPECT_TRUE(hash.path.empty());
        EXPECT_EQ(hash.size, 0u);
        return;
    }
    EXPECT_EQ(hash.state, morvek::utils::file_hash::hashed);
    EXPECT_EQ(hash.path, path) << "the path as given, a link's too";
    EXPECT_EQ(hash.size, row.size);
    EXPECT_EQ(hash.digest, sha1sum_of(QString::fromStdString(path.string())));
}

INSTANTIATE_TEST_SUITE_P(
    rows, file_hash_kinds,
    ::testing::Values(
        kind_row{"regular_file",
                 [](const fs::path& path, const fs::path&) {
                     write_abc(path);
                     return nullptr;
                 },
                 true, 3},
        kind_row{"link_to_a_regular_file",
                 [](const fs::path& path, const fs::path& dir) {
                     write_abc(dir / "elsewhere.qzp");
                     fs::create_symlink(dir / "elsewhere.qzp", path);
                     return nullptr;
                 },
                 true, 3},
        kind_row{"missing", [](const fs::path&, const fs::path&) { return nullptr; }, false},
        // A reader that waited in open, or in read, would wait as long as the writer holds it.
        kind_row{"fifo_held_open_by_a_writer",
                 [](const fs::path& path, const fs::path&) -> std::shared_ptr<void> {
                     auto fifo = std::make_shared<morvek::test::held_fifo>(path);
                     EXPECT_EQ(fifo->error(), "");
                     return fifo;
                 },
                 false},
        // Endless, and of size 0: a reader that trusted the size would read it whole.
        kind_row{"link_to_dev_zero",
                 [](const fs::path& path, const fs::path&) {
                     fs::create_symlink("/dev/zero", path);
                     return nullptr;
                 },
                 false},
        // Hundreds of chunks, and a few bytes past them.
        kind_row{"large_sparse_file",
                 [](const fs::path& path, const fs::path&) {
                     std::ofstream{path};
                     fs::resize_file(path, large_sparse_size);
                     return nullptr;
                 },
                 true, large_sparse_size}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(file_hash_stop, ends_a_hash_that_could_not_finish_with_the_record_of_a_file_not_read)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path path(dir.filePath("skin.qzp").toStdString());
    const auto made = morvek::test::make_endless_sparse_file(path);
    if (!made) GTEST_SKIP() << made.error();

    std::stop_source stop;
    morvek::utils::file_hash hash;
    hash.state = morvek::utils::file_hash::hashed;
    std::unique_ptr<QThread> hashing(QThread::create([&] { hash = compute_file_hash(path, stop.get_token()); }));
    hashing->start();
    stop.request_stop();
    morvek::test::finish_within(morvek::test::must_happen_within, "the stopped hash", [&] { hashing->wait(); });
    EXPECT_EQ(hash.state, morvek::utils::file_hash::not_read);
    EXPECT_TRUE(hash.digest.isNull());
    EXPECT_EQ(file_fingerprint(hash), "");
}

// Another program appends to the file while it is hashed: the hash is of what the file held when
// its open found its size, and it ends, however long the file goes on growing.
TEST(file_hash_growing, reads_as_far_as_the_size_its_open_found_and_ends)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Long enough that a reader to the end is still reading when the file starts growing.
    constexpr std::int64_t found_size = 256 * chunk_bytes + 3;
    const auto path = write_file(dir, "custom.qzp", "abc");
    fs::resize_file(path.toStdString(), found_size);
    const auto found_digest = sha1sum_of(path);

    morvek::test::growing_file growing(path.toStdString());
    ASSERT_EQ(growing.error(), "");
    std::stop_source stop;
    morvek::utils::file_hash hash;
    std::unique_ptr<QThread> hashing(
        QThread::create([&] { hash = compute_file_hash(path.toStdString(), stop.get_token()); }));
    hashing->start();
    const bool ended = hashing->wait(QDeadlineTimer(morvek::test::must_happen_within));
    stop.request_stop();
    hashing->wait();
    growing.stop();
    ASSERT_TRUE(ended) << "the hash of a growing file did not end within " << morvek::test::must_happen_within_ms
                       << " ms";
    EXPECT_EQ(hash.state, morvek::utils::file_hash::hashed);
    EXPECT_EQ(hash.size, static_cast<std::uint32_t>(found_size));
    EXPECT_EQ(hash.digest, found_digest);
}

} // namespace
