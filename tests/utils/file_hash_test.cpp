#include "utils/src/file_hash.h"
#include "utils/src/text.h"
#include "support/wait_bounds.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <numeric>

namespace {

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

// Both sides of the one-read limit must give the digest an independent tool gives.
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

} // namespace
