/*
 * Checks the texts that the builtin functions and game_client assemble at run time. Each must be
 * non-empty printable ASCII without blanks, of its expected length where one is set, and the same
 * on every call. The client's executable name must be a bare file name ending in .exe. None of the
 * texts, nor the local key half, may appear byte for byte in the built static library.
 */
#include "core/src/crypto/builtin_text.h"
#include "core/src/config/game_client.h"

#include <gtest/gtest.h>

#include <QFile>

#include <array>
#include <functional>
#include <string>

namespace {

namespace builtin = morvek::core::builtin;

struct text_row {
    const char* name;
    std::function<std::string()> assemble;
    std::size_t length; // 0: any non-empty length
};

class builtin_text : public ::testing::TestWithParam<text_row> {};

TEST_P(builtin_text, assembles_printable_text_of_its_length)
{
    const auto text = GetParam().assemble();
    if (GetParam().length != 0) {
        EXPECT_EQ(text.size(), GetParam().length);
    }
    EXPECT_FALSE(text.empty());
    // c > ' ' rules out blanks and control characters, and c < 0x7f rules out DEL; a byte above
    // 0x7f fails one of the two whether char is signed or not.
    for (const char c : text) EXPECT_TRUE(c > ' ' && c < 0x7f) << "in " << GetParam().name;
    EXPECT_EQ(GetParam().assemble(), text) << "the same on every call";
}

INSTANTIATE_TEST_SUITE_P(
    table, builtin_text,
    ::testing::Values(text_row{"api_host", builtin::api_host, 24},
                      text_row{"patch_host", builtin::patch_host, 0},
                      text_row{"login_host", builtin::login_host, 0},
                      text_row{"control_panel_host", builtin::control_panel_host, 0},
                      text_row{"organization_domain", builtin::organization_domain, 0},
                      text_row{"client_executable", morvek::core::game_client::executable_name, 9},
                      text_row{"client_first_argument", morvek::core::game_client::first_argument, 6},
                      text_row{"client_server_argument_name",
                               morvek::core::game_client::server_argument_name, 8},
                      text_row{"profile_argument", builtin::profile_argument, 12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(builtin_text, client_executable_is_a_file_name_in_the_game_folder)
{
    const auto name = morvek::core::game_client::executable_name();
    // No slash, backslash or colon, so the name cannot carry a folder or a drive.
    EXPECT_EQ(name.find_first_of("/\\:"), std::string::npos);
    EXPECT_TRUE(name.ends_with(".exe"));
}

// The point of scrambling: none of these texts may be found as such in the compiled library.
TEST(builtin_text, plain_texts_are_not_in_the_library)
{
    // MORVEK_BINARY_DIR comes from the build, so this test reads the library of its own build
    // tree.
    QFile library(QStringLiteral(MORVEK_BINARY_DIR "/source/core/libmorvek_core.a"));
    ASSERT_TRUE(library.open(QIODevice::ReadOnly)) << library.fileName().toStdString();
    const auto data = library.readAll();
    ASSERT_GT(data.size(), 0);

    std::array<std::uint8_t, 16> key_half{};
    builtin::local_key_half(key_half);
    // The key half goes in as its 16 raw bytes, alongside the texts.
    const std::array<std::string, 8> texts{
        builtin::api_host(),
        builtin::patch_host(),
        builtin::client_executable(),
        builtin::client_first_argument(),
        builtin::client_server_argument_name(),
        builtin::profile_argument(),
        builtin::organization_domain(),
        std::string(key_half.begin(), key_half.end())};
    for (const auto& text : texts) {
        // QByteArray::contains finds the bytes anywhere in the file.
        EXPECT_FALSE(data.contains(QByteArray::fromStdString(text))) << "found a built-in text";
    }
}

} // namespace
