/*
 * Tests the core named mutex in two ways. First, that its name is the folder behind a fixed
 * prefix, with backslashes turned into colons, UTF-8 decoded and the result cut to 259 characters.
 * Second, that creating it with acquiring requested admits one holder at a time. The fixture
 * points XDG_RUNTIME_DIR at a fresh temporary folder for each test and restores it afterwards.
 */
#include "core/src/update/named_mutex.h"

#include "platform/src/named_mutex.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

using morvek::core::named_mutex;

namespace {

class named_mutex_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved so that TearDown can put the earlier value back, or unset the variable if it had
        // none.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
    }
    void TearDown() override
    {
        if (old_) qputenv("XDG_RUNTIME_DIR", old_->c_str());
        else qunsetenv("XDG_RUNTIME_DIR");
    }

    QTemporaryDir runtime_;
    // Empty when the variable was unset before the test.
    std::optional<std::string> old_;
};

struct name_row {
    const char* name;
    std::string folder;
    std::wstring expected;
};

class named_mutex_name : public ::testing::TestWithParam<name_row> {};

} // namespace

TEST_P(named_mutex_name, is_built_from_the_folder)
{
    EXPECT_EQ(named_mutex::make_name(GetParam().folder), GetParam().expected);
}

// The prefix is 23 characters, so "/" plus 235 characters comes to exactly 259 and is kept whole,
// while "/" plus 299 comes to 323 and is cut to 259.
INSTANTIATE_TEST_SUITE_P(
    rows, named_mutex_name,
    ::testing::Values(
        name_row{"linux_folder", "/home/p/Quilmar/gamedata", L"Global\\quilmar_client::/home/p/Quilmar/gamedata"},
        name_row{"backslashes_become_colons", "C:\\Games\\X\\gamedata", L"Global\\quilmar_client::C::Games:X:gamedata"},
        name_row{"non_ascii", "/home/j\xc3\xb6rg/gamedata", L"Global\\quilmar_client::/home/j\u00f6rg/gamedata"},
        name_row{"cut_to_259", "/" + std::string(299, 'a'),
                 (L"Global\\quilmar_client::/" + std::wstring(299, L'a')).substr(0, 259)},
        name_row{"just_below_the_limit", "/" + std::string(235, 'b'),
                 L"Global\\quilmar_client::/" + std::wstring(235, L'b')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(named_mutex_test, only_one_holder_acquires_and_the_other_gets_value_11)
{
    const std::wstring name = named_mutex::make_name("/games/one/gamedata");
    auto first = named_mutex::create(name, true);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE((*first)->is_acquired());
    EXPECT_FALSE((*first)->already_existed());

    auto second = named_mutex::create(name, true);
    ASSERT_FALSE(second.has_value());
    // A second acquiring create fails with value 11 in the utils category, which has no message of
    // its own for it.
    EXPECT_EQ(second.error().value(), 11);
    EXPECT_EQ(&second.error().category(), &morvek::utils::utils_category());
    EXPECT_EQ(second.error().message(), "unknown error");

    // Opening without acquiring still succeeds while the name is held.
    auto without_acquiring = named_mutex::create(name, false);
    ASSERT_TRUE(without_acquiring.has_value());
    EXPECT_FALSE((*without_acquiring)->is_acquired());

    // Releasing the first holder lets a later create acquire.
    first->reset();
    auto third = named_mutex::create(name, true);
    ASSERT_TRUE(third.has_value());
    EXPECT_TRUE((*third)->is_acquired());
}

TEST_F(named_mutex_test, a_lock_that_cannot_be_opened_is_win32_object_failed)
{
    const std::wstring name = L"Global\\quilmar_client::/blocked";
    // A directory standing where the lock file would go makes the lock unopenable.
    std::filesystem::create_directory(morvek::platform::system_mutex::lock_file_path(
        QString::fromStdWString(name).toStdString()));
    auto result = named_mutex::create(name, true);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), morvek::utils::make_error_code(morvek::utils::error::win32_object_failed));
}
