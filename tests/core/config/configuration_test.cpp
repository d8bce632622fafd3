/*
 * Tests configuration's stored options: the defaults, how enumerated setters treat out-of-range
 * values, metatype registration of its enums, the install id kept in the user settings file, the
 * derivation of canonical folders, and hosts taken from the environment. The bool_getters table
 * lets one loop check every bool default through member pointers, so a new bool option with a
 * getter needs a row there.
 */
#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/crypto/session_crypto.h"

#include "support/temp_context.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using morvek::core::configuration;
namespace fs = std::filesystem;

// Pairs an option name with a pointer to a const bool getter of configuration, so all getters can
// be called in one loop.
struct bool_getter {
    const char* name;
    bool (configuration::*get)() const;
};

// Every bool option with a getter; the client's "Trilinear" has none.
const std::vector<bool_getter>& bool_getters()
{
    // Built once on first call; the order of rows does not matter because the results are gathered
    // into a set keyed by these names.
    static const std::vector<bool_getter> getters{
        {"alarmnormalwhisper", &configuration::alarmnormalwhisper},
        {"always_on_top", &configuration::always_on_top},
        {"aura", &configuration::aura},
        {"aura2", &configuration::aura2},
        {"auto_open_1to1_window", &configuration::auto_open_1to1_window},
        {"auto_open_1to1_window_friend", &configuration::auto_open_1to1_window_friend},
        {"ballooncorners", &configuration::ballooncorners},
        {"bgm", &configuration::bgm},
        {"bgmbg", &configuration::bgmbg},
        {"lock_item_drop_from_item_wnd", &configuration::lock_item_drop_from_item_wnd},
        {"camera", &configuration::camera},
        {"compare_equip", &configuration::compare_equip},
        {"cpubg", &configuration::cpubg},
        {"use_user_ai", &configuration::use_user_ai},
        {"effbg", &configuration::effbg},
        {"effect", &configuration::effect},
        {"fog", &configuration::fog},
        {"fpsboost", &configuration::fpsboost},
        {"hideuseindicator", &configuration::hideuseindicator},
        {"coai", &configuration::coai},
        {"improvebattlemode", &configuration::improvebattlemode},
        {"itemsnap", &configuration::itemsnap},
        {"lightmap", &configuration::lightmap},
        {"lock_mouse", &configuration::lock_mouse},
        {"loginout", &configuration::loginout},
        {"mineffect2", &configuration::mineffect2},
        {"miss", &configuration::miss},
        {"monsterhp", &configuration::monsterhp},
        {"mouse_freedom", &configuration::mouse_freedom},
        {"noctrl", &configuration::noctrl},
        {"noshift", &configuration::noshift},
        {"notalkmsg", &configuration::notalkmsg},
        {"notalkmsg2", &configuration::notalkmsg2},
        {"notrade", &configuration::notrade},
        {"play_sound_open_1to1_window", &configuration::play_sound_open_1to1_window},
        {"q1", &configuration::q1},
        {"q2", &configuration::q2},
        {"quake", &configuration::quake},
        {"quickcast", &configuration::quickcast},
        {"rclick", &configuration::rclick},
        {"shopping", &configuration::shopping},
        {"show_skill_descript", &configuration::show_skill_descript},
        {"showname", &configuration::showname},
        {"simplicity_skill_list", &configuration::simplicity_skill_list},
        {"skillfail", &configuration::skillfail},
        {"skillsnap", &configuration::skillsnap},
        {"smartprocessing", &configuration::smartprocessing},
        {"snap", &configuration::snap},
        {"sound", &configuration::sound},
        {"stateinfo", &configuration::stateinfo},
        {"window", &configuration::window},
    };
    return getters;
}

TEST(configuration, starts_with_the_defaults)
{
    morvek::test::temp_context fixture;
    const auto& config = fixture.config();

    std::set<std::string> true_options;
    for (const auto& getter : bool_getters()) {
        // Calls each getter through its member pointer with .* and keeps the names of those that
        // return true.
        if ((config.*getter.get)()) true_options.insert(getter.name);
    }
    // Exactly these seventeen options default on; any other bool getter returning true, or one of
    // these returning false, breaks the set equality.
    EXPECT_EQ(true_options,
              (std::set<std::string>{"aura", "bgm", "compare_equip", "effect", "fog", "lightmap",
                                     "loginout", "miss", "monsterhp", "mouse_freedom",
                                     "play_sound_open_1to1_window", "show_skill_descript",
                                     "skillfail", "skillsnap", "smartprocessing", "sound",
                                     "stateinfo"}));
    // The display starts windowed at 800 by 600, with the enumerated modes at the values checked
    // below and both volumes at 64.
    EXPECT_EQ(config.resolution(), QSize(800, 600));
    EXPECT_TRUE(config.is_windowed());
    EXPECT_FALSE(config.is_fullscreen());
    EXPECT_FALSE(config.is_borderless_fullscreen());
    EXPECT_EQ(config.sound_mode(), configuration::soundmode_t::sound_2d);
    EXPECT_EQ(config.sprite_mode(), configuration::spritemode_t::high);
    EXPECT_EQ(config.texture_mode(), configuration::texturemode_t::high);
    EXPECT_EQ(config.theme_skin(), configuration::theme_skin_t::standard);
    EXPECT_EQ(config.effects_mod(), configuration::effects_mod_t::normal);
    EXPECT_EQ(config.bgm_volume(), 64);
    EXPECT_EQ(config.effect_volume(), 64);
    // The optional device and OS values start empty, the account and profile strings are empty,
    // and a crypto object already exists.
    EXPECT_EQ(config.device_disp(), std::nullopt);
    EXPECT_EQ(config.device_guid(), std::nullopt);
    EXPECT_EQ(config.unsupported_os(), std::nullopt);
    EXPECT_EQ(config.account_user(), "");
    EXPECT_EQ(config.account_pass(), "");
    EXPECT_EQ(config.profile_argument(), "");
    EXPECT_NE(config.crypto(), nullptr);
}

TEST(configuration, enumerated_setters_keep_their_range)
{
    morvek::test::temp_context fixture;
    auto& config = fixture.config();

    // From the default sound_2d, the out-of-range value 3 leaves sound_2d; the rows below show
    // whether such a value is ignored or reset.
    config.set_sound_mode(static_cast<configuration::soundmode_t>(3));
    EXPECT_EQ(config.sound_mode(), configuration::soundmode_t::sound_2d);
    config.set_sound_mode(configuration::soundmode_t::no_sound);
    EXPECT_EQ(config.sound_mode(), configuration::soundmode_t::no_sound);
    config.set_sprite_mode(configuration::spritemode_t::low);
    // Sprite mode set to low, then -1, reads high: an out-of-range value resets to the default
    // instead of keeping the current one.
    config.set_sprite_mode(static_cast<configuration::spritemode_t>(-1));
    EXPECT_EQ(config.sprite_mode(), configuration::spritemode_t::high);
    config.set_texture_mode(static_cast<configuration::texturemode_t>(7));
    EXPECT_EQ(config.texture_mode(), configuration::texturemode_t::high);
    config.set_theme_skin(configuration::theme_skin_t::classic);
    EXPECT_EQ(config.theme_skin(), configuration::theme_skin_t::classic);
    // Likewise classic followed by 2 gives standard, not classic.
    config.set_theme_skin(static_cast<configuration::theme_skin_t>(2));
    EXPECT_EQ(config.theme_skin(), configuration::theme_skin_t::standard);
    config.set_effects_mod(static_cast<configuration::effects_mod_t>(3));
    EXPECT_EQ(config.effects_mod(), configuration::effects_mod_t::normal);
    // Volumes are stored as given, so 500 is kept with no clamping.
    config.set_bgm_volume(500);
    EXPECT_EQ(config.bgm_volume(), 500) << "plain numbers are not checked";

    // The display modes exclude each other: setting one clears the flags of the others.
    config.set_fullscreen();
    EXPECT_TRUE(config.is_fullscreen());
    EXPECT_FALSE(config.is_windowed());
    EXPECT_FALSE(config.is_borderless_fullscreen());
    config.set_borderless_fullscreen();
    EXPECT_TRUE(config.is_borderless_fullscreen());
    EXPECT_FALSE(config.is_fullscreen());

    config.set_device_guid(std::string("{guid}"));
    EXPECT_EQ(config.device_guid(), "{guid}");
    // Passing nullopt clears a GUID that was set before.
    config.set_device_guid(std::nullopt);
    EXPECT_EQ(config.device_guid(), std::nullopt);

    config.set_play_sound_open_1to1_window(false);
    EXPECT_FALSE(config.play_sound_open_1to1_window());
}

// Each enum must be registered under its fully qualified name so that fromName finds it and a
// QVariant round-trips its value.
TEST(configuration, enumerations_travel_in_variants_under_their_full_names)
{
    morvek::test::temp_context fixture;
    EXPECT_EQ(QMetaType::fromName("morvek::core::configuration::effects_mod_t"),
              QMetaType::fromType<configuration::effects_mod_t>());
    EXPECT_EQ(QMetaType::fromName("morvek::core::configuration::theme_skin_t"),
              QMetaType::fromType<configuration::theme_skin_t>());
    const auto variant = QVariant::fromValue(configuration::texturemode_t::medium);
    EXPECT_EQ(variant.value<configuration::texturemode_t>(), configuration::texturemode_t::medium);
}

TEST(configuration, install_id_is_made_once_and_kept)
{
    morvek::test::temp_context fixture;
    // The first read of computer_id creates a non-null id and stores it.
    const auto id = fixture.config().computer_id();
    EXPECT_FALSE(id.isNull());
    {
        QSettings user(QString::fromStdString(fixture.user_settings_file().string()),
                       QSettings::IniFormat);
        const auto stored = user.value("Computer/ID").toString();
        // The stored form is the UUID string wrapped in braces under Computer/ID.
        EXPECT_TRUE(stored.startsWith('{') && stored.endsWith('}')) << stored.toStdString();
        EXPECT_EQ(QUuid::fromString(stored), id);
    }
    EXPECT_EQ(fixture.make_context()->configuration()->computer_id(), id);

    {
        QSettings user(QString::fromStdString(fixture.user_settings_file().string()),
                       QSettings::IniFormat);
        // An unparseable stored value is replaced by a fresh id, and a third context reads back
        // that same replacement.
        user.setValue("Computer/ID", "abc");
    }
    const auto replaced = fixture.make_context()->configuration()->computer_id();
    EXPECT_FALSE(replaced.isNull());
    EXPECT_NE(replaced, id);
    EXPECT_EQ(fixture.make_context()->configuration()->computer_id(), replaced);
}

TEST(configuration, folders_are_canonical_with_forward_slashes)
{
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    fs::create_directories(root / "real" / "launcher");
    // The launcher folder is reached through a directory link so that resolving to the real path
    // can be observed.
    fs::create_directory_symlink(root / "real" / "launcher", root / "link");

    // The link plus "." resolves to the real path. From it come the game folder gamedata, the ini
    // under gamedata/qodata, and the data list gamedata/qlnc.dat.
    morvek::core::configuration config({}, {root / "link" / "." , root / "user.ini"});
    const auto canonical = fs::canonical(root / "real" / "launcher");
    EXPECT_EQ(config.launcher_directory(), canonical);
    EXPECT_EQ(config.launcher_directory().string().find('\\'), std::string::npos);
    EXPECT_EQ(config.game_directory(), canonical / "gamedata");
    EXPECT_EQ(config.ini_path(), canonical / "gamedata" / "qodata/quilmarconfig.ini");
    EXPECT_EQ(config.data_list_path(), canonical / "gamedata" / "qlnc.dat");

    // A folder that cannot be made canonical leaves "gamedata" relative to the working folder.
    morvek::core::configuration lost({}, {root / "missing", root / "user.ini"});
    // The launcher directory falls back to an empty path.
    EXPECT_EQ(lost.launcher_directory(), fs::path());
    EXPECT_EQ(lost.game_directory(), fs::path("gamedata"));
}

TEST(configuration, hosts_follow_the_environment)
{
    // Hosts are read when a configuration is built, so the variables are set before the fixture;
    // the trailing slash of the patch URL is dropped.
    qputenv("QUILMAR_API_HOST", "127.0.0.1:4431");
    qputenv("QUILMAR_PATCH_URL", "https://127.0.0.1:4432/");
    {
        morvek::test::temp_context fixture;
        EXPECT_EQ(fixture.config().api_host(), "127.0.0.1:4431");
        EXPECT_EQ(fixture.config().default_patch_url(), "https://127.0.0.1:4432");
    }
    qunsetenv("QUILMAR_API_HOST");
    qunsetenv("QUILMAR_PATCH_URL");
    // With the variables gone, the built-in values apply: a host of the length checked here and an
    // https patch URL without a trailing slash.
    morvek::test::temp_context fixture;
    EXPECT_EQ(fixture.config().api_host().size(), 24u);
    EXPECT_TRUE(fixture.config().default_patch_url().starts_with("https://"));
    EXPECT_FALSE(fixture.config().default_patch_url().ends_with("/"));
}

} // namespace
