#pragma once

#include "core/src/config/configuration.h"
#include "core/src/config/game_client.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

class QSettings;

namespace morvek::core {

class option_data;

// Where the configuration keeps a value.
enum class option_place_t : std::uint8_t {
    // The launcher's ini, under a "section/name" key.
    ini,
    // The client's option file: its OptionInfoList table.
    option_info,
    // The client's option file: its CmdOnOffList table.
    cmd_on_off,
    // A file of the game folder, there while the option is on; it counts only while the user's own
    // companion AI is installed.
    marker,
};

// A value kept in a file: its place and key there, the member that holds it and what it holds on
// a new configuration.
template <typename T>
struct option_row {
    option_place_t place;
    std::string_view key;
    T configuration::*member;
    T initial{};
};

// A text, none on a new configuration.
struct text_row {
    static constexpr std::nullopt_t initial = std::nullopt;
    option_place_t place;
    std::string_view key;
    std::optional<std::string> configuration::*member;
};

// An enumerated value, which takes 0 to last: any other, given to its setter or read from its
// file, stores its initial value.
template <typename Enum>
struct enum_row {
    option_place_t place;
    std::string_view key;
    Enum configuration::*member;
    Enum initial;
    Enum last;

    constexpr Enum checked(Enum value) const
    {
        const auto number = std::to_underlying(value);
        return number >= 0 && number <= std::to_underlying(last) ? value : initial;
    }
};

// A value that its file keeps as one flag for each of its values but the initial one. Read, the
// first flag that is set gives its value, and none the initial one; written, the value's own flag
// is 1 and the others 0.
struct flags_row {
    struct flag {
        std::string_view key;
        std::int32_t value;
    };
    option_place_t place;
    std::array<flag, 2> flags;
    std::int32_t configuration::*member;
    std::int32_t initial;
};

// An entry that every save writes with the same value and no load reads.
struct fixed_row {
    option_place_t place;
    std::string_view key;
    int value;
};

// What one walk over the rows reads or writes; it leaves alone what is absent.
struct option_files {
    // The launcher's ini, as its settings.
    QSettings* ini = nullptr;
    // The client's option file, as its tables.
    option_data* option_file = nullptr;
    // Whether the walk looks for the marker files, or writes them.
    bool markers = false;
};

// Rows of several kinds as one array.
template <typename Row, typename... Kinds>
constexpr std::array<Row, sizeof...(Kinds)> table_of(Kinds... rows)
{
    return {Row{rows}...};
}

// The values the configuration keeps in its files, one row each: load and save walk the rows, the
// constructor gives every member its row's initial value, and the enumerations' setters take their
// range from their rows. A new option is a row here (and its accessors and member).
struct configuration_options {
    using c = configuration;
    using row = std::variant<option_row<bool>, option_row<std::int32_t>, text_row,
                             enum_row<c::effects_mod_t>, enum_row<c::soundmode_t>, enum_row<c::spritemode_t>,
                             enum_row<c::texturemode_t>, enum_row<c::theme_skin_t>, flags_row, fixed_row>;
    using enum option_place_t;

    static constexpr auto rows = table_of<row>(
        enum_row{ini, "Game/Skin", &c::theme_skin_, c::theme_skin_t::standard, c::theme_skin_t::classic},
        enum_row{ini, "Game/Effects", &c::effects_mod_, c::effects_mod_t::normal,
                 c::effects_mod_t::reduced_sound_and_visual},
        option_row{ini, "Game/MouseFreedom", &c::mouse_freedom_, true},
        // The operating system the user accepted as unsupported; none is no key.
        text_row{ini, "Version/UnsupportedOS", &c::unsupported_os_},

        option_row{marker, game_client::user_ai_marker, &c::use_user_ai_, false},

        // The option file's rows stand in the order in which save has always added entries that
        // its tables lack, and which decides the order of their lines: keep it, and add new rows
        // last.
        option_row{option_info, "alarmnormalwhisper", &c::alarmnormalwhisper_, false},
        option_row{option_info, "ALWAYS_ON_TOP", &c::always_on_top_, false},
        option_row{cmd_on_off, "/aura", &c::aura_, true},
        option_row{option_info, "aura2", &c::aura2_, false},
        option_row{option_info, "AutoOpen1to1Window", &c::auto_open_1to1_window_, false},
        option_row{option_info, "AutoOpen1to1Window_Friend", &c::auto_open_1to1_window_friend_, false},
        option_row{option_info, "ballooncorners", &c::ballooncorners_, false},
        option_row{cmd_on_off, "/bgm", &c::bgm_, true},
        option_row{option_info, "bgmbg", &c::bgmbg_, false},
        option_row{option_info, "bLockItemDropFromItemWnd", &c::lock_item_drop_from_item_wnd_, false},
        option_row{cmd_on_off, "/camera", &c::camera_, false},
        option_row{option_info, "Compare_Equip", &c::compare_equip_, true},
        option_row{option_info, "cpubg", &c::cpubg_, false},
        option_row{option_info, "effbg", &c::effbg_, false},
        option_row{cmd_on_off, "/effect", &c::effect_, true},
        option_row{cmd_on_off, "/fog", &c::fog_, true},
        option_row{option_info, "fpsboost", &c::fpsboost_, false},
        option_row{option_info, "hideuseindicator", &c::hideuseindicator_, false},
        option_row{cmd_on_off, "/coai", &c::coai_, false},
        option_row{option_info, "improvebattlemode", &c::improvebattlemode_, false},
        option_row{cmd_on_off, "/itemsnap", &c::itemsnap_, false},
        option_row{cmd_on_off, "/lightmap", &c::lightmap_, true},
        option_row{option_info, "LockMouse", &c::lock_mouse_, false},
        option_row{cmd_on_off, "/loginout", &c::loginout_, true},
        option_row{option_info, "mineffect2", &c::mineffect2_, false},
        option_row{cmd_on_off, "/miss", &c::miss_, true},
        option_row{cmd_on_off, "/monsterhp", &c::monsterhp_, true},
        option_row{cmd_on_off, "/noctrl", &c::noctrl_, false},
        option_row{cmd_on_off, "/noshift", &c::noshift_, false},
        option_row{cmd_on_off, "/notalkmsg", &c::notalkmsg_, false},
        option_row{cmd_on_off, "/notalkmsg2", &c::notalkmsg2_, false},
        option_row{cmd_on_off, "/notrade", &c::notrade_, false},
        option_row{option_info, "PlaySound_Open1to1Window", &c::play_sound_open_1to1_window_, true},
        option_row{cmd_on_off, "/q1", &c::q1_, false},
        option_row{cmd_on_off, "/q2", &c::q2_, false},
        option_row{cmd_on_off, "/quake", &c::quake_, false},
        option_row{option_info, "quickcast", &c::quickcast_, false},
        option_row{option_info, "rclick", &c::rclick_, false},
        option_row{cmd_on_off, "/shopping", &c::shopping_, false},
        option_row{option_info, "Show_SkillDescript", &c::show_skill_descript_, true},
        option_row{cmd_on_off, "/showname", &c::showname_, false},
        option_row{option_info, "Simplicity_SkillList", &c::simplicity_skill_list_, false},
        option_row{cmd_on_off, "/skillfail", &c::skillfail_, true},
        option_row{cmd_on_off, "/skillsnap", &c::skillsnap_, true},
        option_row{option_info, "smartprocessing", &c::smartprocessing_, true},
        option_row{cmd_on_off, "/snap", &c::snap_, false},
        option_row{cmd_on_off, "/sound", &c::sound_, true},
        option_row{cmd_on_off, "/stateinfo", &c::stateinfo_, true},
        option_row{option_info, "Trilinear", &c::trilinear_, false},
        option_row{cmd_on_off, "/window", &c::window_, false},
        option_row{option_info, "Bgm_Volume", &c::bgm_volume_, 64},
        option_row{option_info, "Effect_Volume", &c::effect_volume_, 64},
        option_row{option_info, "WIDTH", &c::width_, 800},
        option_row{option_info, "HEIGHT", &c::height_, 600},
        flags_row{option_info,
                  {{{"BORDERLESS_FULLSCREEN", c::borderless_fullscreen_mode},
                    {"ISFULLSCREENMODE", c::fullscreen_mode}}},
                  &c::window_mode_,
                  c::windowed_mode},
        enum_row{option_info, "SOUNDMODE", &c::sound_mode_, c::soundmode_t::sound_2d, c::soundmode_t::sound_3d},
        enum_row{option_info, "SPRITEMODE", &c::sprite_mode_, c::spritemode_t::high, c::spritemode_t::high},
        enum_row{option_info, "TEXTUREMODE", &c::texture_mode_, c::texturemode_t::high, c::texturemode_t::high},
        text_row{option_info, "DEVICE_DISP", &c::device_disp_},
        text_row{option_info, "DEVICE_GUID", &c::device_guid_},
        fixed_row{option_info, "MouseExclusive", 1});

    // The row of an enumerated member; a member without one does not compile.
    template <auto member>
    static constexpr const auto& row_of()
    {
        using row_t = enum_row<std::remove_cvref_t<decltype(std::declval<configuration&>().*member)>>;
        // Not get_if: the sanitizers' null check keeps a pointer test from being constant.
        for (const auto& any : rows) {
            if (std::holds_alternative<row_t>(any) && std::get<row_t>(any).member == member) {
                return std::get<row_t>(any);
            }
        }
        throw std::logic_error("no row of this member");
    }

    template <auto member, typename Enum>
    static constexpr Enum checked(Enum value)
    {
        constexpr const auto& row = row_of<member>();
        return row.checked(value);
    }

    // Every row kept in the files given, from them into the configuration, or back. Reading, a key
    // that is missing or says nothing of its type keeps the current value, where the row's kind
    // says nothing else.
    static void load(configuration& config, const option_files& files);
    static void save(const configuration& config, const option_files& files);

    // Every member its initial value.
    static void reset(configuration& config)
    {
        for (const auto& any : rows) {
            std::visit(
                [&config](const auto& row) {
                    if constexpr (requires { row.initial; }) config.*row.member = row.initial;
                },
                any);
        }
    }
};

} // namespace morvek::core
