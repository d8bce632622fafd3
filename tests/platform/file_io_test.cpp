#include "platform/src/file_io.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

std::size_t open_descriptors()
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// A file that the opened descriptor cannot be handed to.
struct refusal_row {
    const char* name;
    std::function<void(QFile& file, const fs::path& path)> prepare;
    QIODevice::OpenMode mode;
};

void PrintTo(const refusal_row& row, std::ostream* out)
{
    *out << row.name;
}

class file_that_refuses : public ::testing::TestWithParam<refusal_row> {};

TEST_P(file_that_refuses, closes_the_descriptor_and_says_why)
{
    const auto& row = GetParam();
    QTemporaryDir dir;
    const fs::path path(dir.filePath("a.bin").toStdString());
    std::ofstream(path) << "data";
    QFile file;
    row.prepare(file, path);
    const auto before = open_descriptors();
    EXPECT_NE(morvek::platform::open_as_regular_file(file, path, row.mode), "");
    EXPECT_EQ(open_descriptors(), before);
}

INSTANTIATE_TEST_SUITE_P(
    rows, file_that_refuses,
    ::testing::Values(refusal_row{"open_already",
                                  [](QFile& file, const fs::path& path) {
                                      file.setFileName(QString::fromStdString(path.string()));
                                      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                                  },
                                  QIODevice::ReadOnly},
                      refusal_row{"no_access_mode", [](QFile&, const fs::path&) {}, QIODevice::NotOpen}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
