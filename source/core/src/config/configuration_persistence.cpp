#include "core/src/config/configuration.h"

#include "core/src/config/context.h"
#include "core/src/config/game_client.h"
#include "core/src/config/ini_document.h"
#include "core/src/config/launcher_files.h"
#include "core/src/config/optioninfo.h"
#include "core/src/config/settings_file.h"
#include "core/src/crypto/session_crypto.h"
#include "core/src/system/sysinfo.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"

#include <QSettings>
#include <QVariant>

#include <array>
#include <iterator>
#include <optional>

namespace morvek::core {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view replacement_character = "\xef\xbf\xbd";

// A stored value as an enumeration of 0..last; a value that is no number, or out of range, is 0.
template <typename Enum>
Enum read_enum(const QSettings& settings, const QString& key, Enum current, int last)
{
    const QVariant value = settings.value(key, QVariant::fromValue(current));
    int number = 0;
    if (value.metaType() == QMetaType::fromType<Enum>()) {
        number = static_cast<int>(value.value<Enum>());
    } else {
        bool ok = false;
        number = value.toInt(&ok);
        if (!ok) number = 0;
    }
    return static_cast<Enum>(number >= 0 && number <= last ? number : 0);
}

// A login stored under another install id cannot be read back. Where the cipher cannot tell,
// bytes that are no UTF-8 give it away; such garbage must not pass for a name or password.
std::string decrypt_stored(const session_crypto& crypto, const QString& stored)
{
    auto text = crypto.decrypt_local(stored.toStdString());
    if (text.find(replacement_character) != std::string::npos) return {};
    return text;
}

// "[Data]" and the lettered archive lines, ending in CR LF.
std::string data_file_list(const std::string& data_pack, configuration::theme_skin_t skin,
                           configuration::effects_mod_t effects)
{
    std::string content = "[Data]\r\n";
    char letter = 'A';
    const auto line = [&](std::string_view entry) {
        utils::format_to(std::back_inserter(content), "{:c}={}\r\n", letter++, entry);
    };
    const auto pack = [&](std::string_view name) { line(utils::format("qodata\\{}", name)); };

    if (!data_pack.empty()) line(data_pack);
    pack("event.qzp");
    pack("custom.qzp");
    if (skin == configuration::theme_skin_t::standard) pack("qilgui.qzp");
    if (effects == configuration::effects_mod_t::reduced_visual) pack("min1.qzp");
    if (effects == configuration::effects_mod_t::reduced_sound_and_visual) pack("min2.qzp");
    pack("episode.qzp");
    pack("main.qzp");
    pack("world.qzp");
    pack("pal.qzp");
    line("data.qzp");
    return content;
}

// A file of the game folder as the user finds it there.
std::string shown_name(const fs::path& game_directory, const fs::path& file)
{
    return utils::path_to_string(file.lexically_relative(game_directory));
}

} // namespace

std::span<const configuration::bool_option> configuration::bool_options()
{
    using enum option_table;
    static const std::array options{
        bool_option{option_info, "alarmnormalwhisper", &configuration::alarmnormalwhisper_},
        bool_option{option_info, "ALWAYS_ON_TOP", &configuration::always_on_top_},
        bool_option{cmd_on_off, "/aura", &configuration::aura_},
        bool_option{option_info, "aura2", &configuration::aura2_},
        bool_option{option_info, "AutoOpen1to1Window", &configuration::auto_open_1to1_window_},
        bool_option{option_info, "AutoOpen1to1Window_Friend",
                    &configuration::auto_open_1to1_window_friend_},
        bool_option{option_info, "ballooncorners", &configuration::ballooncorners_},
        bool_option{cmd_on_off, "/bgm", &configuration::bgm_},
        bool_option{option_info, "bgmbg", &configuration::bgmbg_},
        bool_option{option_info, "bLockItemDropFromItemWnd",
                    &configuration::lock_item_drop_from_item_wnd_},
        bool_option{cmd_on_off, "/camera", &configuration::camera_},
        bool_option{option_info, "Compare_Equip", &configuration::compare_equip_},
        bool_option{option_info, "cpubg", &configuration::cpubg_},
        bool_option{option_info, "effbg", &configuration::effbg_},
        bool_option{cmd_on_off, "/effect", &configuration::effect_},
        bool_option{cmd_on_off, "/fog", &configuration::fog_},
        bool_option{option_info, "fpsboost", &configuration::fpsboost_},
        bool_option{option_info, "hideuseindicator", &configuration::hideuseindicator_},
        bool_option{cmd_on_off, "/coai", &configuration::coai_},
        bool_option{option_info, "improvebattlemode", &configuration::improvebattlemode_},
        bool_option{cmd_on_off, "/itemsnap", &configuration::itemsnap_},
        bool_option{cmd_on_off, "/lightmap", &configuration::lightmap_},
        bool_option{option_info, "LockMouse", &configuration::lock_mouse_},
        bool_option{cmd_on_off, "/loginout", &configuration::loginout_},
        bool_option{option_info, "mineffect2", &configuration::mineffect2_},
        bool_option{cmd_on_off, "/miss", &configuration::miss_},
        bool_option{cmd_on_off, "/monsterhp", &configuration::monsterhp_},
        bool_option{cmd_on_off, "/noctrl", &configuration::noctrl_},
        bool_option{cmd_on_off, "/noshift", &configuration::noshift_},
        bool_option{cmd_on_off, "/notalkmsg", &configuration::notalkmsg_},
        bool_option{cmd_on_off, "/notalkmsg2", &configuration::notalkmsg2_},
        bool_option{cmd_on_off, "/notrade", &configuration::notrade_},
        bool_option{option_info, "PlaySound_Open1to1Window",
                    &configuration::play_sound_open_1to1_window_},
        bool_option{cmd_on_off, "/q1", &configuration::q1_},
        bool_option{cmd_on_off, "/q2", &configuration::q2_},
        bool_option{cmd_on_off, "/quake", &configuration::quake_},
        bool_option{option_info, "quickcast", &configuration::quickcast_},
        bool_option{option_info, "rclick", &configuration::rclick_},
        bool_option{cmd_on_off, "/shopping", &configuration::shopping_},
        bool_option{option_info, "Show_SkillDescript", &configuration::show_skill_descript_},
        bool_option{cmd_on_off, "/showname", &configuration::showname_},
        bool_option{option_info, "Simplicity_SkillList", &configuration::simplicity_skill_list_},
        bool_option{cmd_on_off, "/skillfail", &configuration::skillfail_},
        bool_option{cmd_on_off, "/skillsnap", &configuration::skillsnap_},
        bool_option{option_info, "smartprocessing", &configuration::smartprocessing_},
        bool_option{cmd_on_off, "/snap", &configuration::snap_},
        bool_option{cmd_on_off, "/sound", &configuration::sound_},
        bool_option{cmd_on_off, "/stateinfo", &configuration::stateinfo_},
        bool_option{option_info, "Trilinear", &configuration::trilinear_},
        bool_option{cmd_on_off, "/window", &configuration::window_},
    };
    return options;
}

void configuration::load()
{
    file_problems_.clear();
    note_unstored_install_id();
    // A settings file that cannot be read is taken as empty, and left as it is by every save.
    auto document = read_ini();
    QSettings* ini = document ? &document->settings() : nullptr;
    if (ini) {
        theme_skin_ = read_enum(*ini, "Game/Skin", theme_skin_, 1);
        effects_mod_ = read_enum(*ini, "Game/Effects", effects_mod_, 2);
    }

    std::error_code ec;
    use_user_ai_ = fs::exists(game_directory() / game_client::user_ai_marker, ec) && has_user_ai();

    auto data = read_option_file().value_or(option_data{});
    const auto& options = data.option_values();
    const auto& commands = data.cmd_values();

    for (const auto& option : bool_options()) {
        const auto value = option.table == option_table::option_info
                               ? get_option_bool(options, option.key)
                               : get_cmd_bool(commands, option.key);
        if (value) this->*option.field = *value;
    }
    if (const auto value = get_option_int(options, "Bgm_Volume")) bgm_volume_ = *value;
    if (const auto value = get_option_int(options, "Effect_Volume")) effect_volume_ = *value;
    if (const auto value = get_option_int(options, "HEIGHT")) height_ = *value;
    if (const auto value = get_option_int(options, "WIDTH")) width_ = *value;

    if (get_option_bool(options, "BORDERLESS_FULLSCREEN").value_or(false)) {
        window_mode_ = 2;
    } else if (get_option_bool(options, "ISFULLSCREENMODE").value_or(false)) {
        window_mode_ = 1;
    } else {
        window_mode_ = 0;
    }

    // An out-of-range value falls back to the default, as the setters do.
    set_sound_mode(static_cast<soundmode_t>(
        get_option_enum(options, "SOUNDMODE").value_or(static_cast<int>(sound_mode_))));
    set_sprite_mode(static_cast<spritemode_t>(
        get_option_enum(options, "SPRITEMODE").value_or(static_cast<int>(sprite_mode_))));
    set_texture_mode(static_cast<texturemode_t>(
        get_option_enum(options, "TEXTUREMODE").value_or(static_cast<int>(texture_mode_))));

    device_disp_ = get_option_string(options, "DEVICE_DISP");
    device_guid_ = get_option_string(options, "DEVICE_GUID");

    if (ini) {
        mouse_freedom_ = ini->value("Game/MouseFreedom", mouse_freedom_).toBool();

        const auto accepted_os = ini->value("Version/UnsupportedOS", QString()).toString();
        unsupported_os_ = accepted_os.isEmpty() ? std::nullopt
                                                : std::optional(accepted_os.toStdString());

        account_user_ = decrypt_stored(*crypto_, ini->value("Account/User", QString()).toString());
        account_pass_ = account_user_.empty()
                            ? std::string()
                            : decrypt_stored(*crypto_, ini->value("Account/Pass", QString()).toString());
    }
    loaded_ = true;
}

void configuration::add_file_problem(std::string problem)
{
    file_problems_.push_back(std::move(problem));
}

void configuration::note_unstored_install_id()
{
    if (install_id_stored_) return;
    add_file_problem(utils::format("The login cannot be remembered: {} cannot be written.",
                                   utils::path_to_string(install_id_file_)));
}

std::optional<ini_document> configuration::read_ini()
{
    auto document = ini_document::read(ini_path_);
    if (document) return std::move(*document);
    MORVEK_LOG_WARNING("Failed to read {}: {}", utils::path_to_string(ini_path_), document.error().message());
    add_file_problem(utils::format("{} could not be read ({}). It is left as it is.",
                                   shown_name(game_directory(), ini_path_), document.error().message()));
    return std::nullopt;
}

std::optional<option_data> configuration::read_option_file()
{
    const auto path = game_directory() / game_client::option_file;
    auto data = optioninfo::load(path);
    if (data) return std::move(*data);
    if (data.error() == utils::error::file_not_found) return option_data{};
    MORVEK_LOG_WARNING("Failed to read {}: {}", utils::path_to_string(path), data.error().message());
    add_file_problem(utils::format("{} could not be read ({}). It is left as it is.",
                                   shown_name(game_directory(), path), data.error().message()));
    return std::nullopt;
}

bool configuration::save_data_file_list(const std::string& data_pack)
{
    const auto shown = shown_name(game_directory(), data_list_path_);
    if (const auto refusal = settings_file_refusal(data_list_path_);
        refusal && refusal != std::errc::permission_denied) {
        // Only ever written: a file that cannot be read is replaced all the same.
        MORVEK_LOG_ERROR("Failed to overwrite {}: {}", utils::path_to_string(data_list_path_), refusal.message());
        add_file_problem(utils::format("{} could not be saved ({}).", shown, refusal.message()));
        return false;
    }
    const auto content = data_file_list(data_pack, theme_skin_, effects_mod_);
    if (const auto failed = write_settings_file(data_list_path_, content)) {
        MORVEK_LOG_ERROR("Failed to write to {}: {}", utils::path_to_string(data_list_path_), failed.message());
        add_file_problem(utils::format("{} could not be saved ({}).", shown, failed.message()));
        return false;
    }
    return true;
}

bool configuration::save()
{
    if (!loaded_) return false;
    const auto owner = context_.lock();
    if (!owner) return false;

    file_problems_.clear();
    note_unstored_install_id();
    std::string data_pack;
    if (const auto profile = owner->optioninfo()->current_profile().lock()) {
        data_pack = profile->data_pack;
    }
    // Each file is saved whatever became of the others: one that cannot be written must not cost
    // the user the rest.
    const bool data_list_saved = save_data_file_list(data_pack);
    save_ini(*owner);
    save_ai_marker();
    save_option_file();
    return data_list_saved;
}

void configuration::save_ini(const context& owner)
{
    auto document = read_ini();
    if (!document) return;
    auto& ini = document->settings();
    ini.setValue("Game/Skin", static_cast<int>(theme_skin_));
    ini.setValue("Game/Effects", static_cast<int>(effects_mod_));
    ini.setValue("Game/MouseFreedom", mouse_freedom_);

    const auto [major, minor, patch] = owner.sysinfo()->launcher_version();
    ini.setValue("Version/Major", major);
    ini.setValue("Version/Minor", minor);
    ini.setValue("Version/Patch", patch);

    // Under an install id that was not stored the login could not be read at the next start: the
    // login stored under the last one is kept for when its id can be read again.
    if (install_id_stored_) {
        ini.setValue("Account/User", utils::to_qstring(crypto_->encrypt_local(account_user_)));
        ini.setValue("Account/Pass", utils::to_qstring(crypto_->encrypt_local(account_pass_)));
    }

    if (unsupported_os_) {
        ini.setValue("Version/UnsupportedOS", utils::to_qstring(*unsupported_os_));
    } else {
        ini.remove("Version/UnsupportedOS");
    }
    const auto failed = document->write(ini_path_);
    if (failed) {
        MORVEK_LOG_ERROR("Failed to write to {}: {}", utils::path_to_string(ini_path_), failed.message());
        add_file_problem(utils::format("{} could not be saved.", shown_name(game_directory(), ini_path_)));
    }
}

void configuration::save_ai_marker() const
{
    std::error_code ec;
    const auto marker = game_directory() / game_client::user_ai_marker;
    if (use_user_ai_ && has_user_ai()) {
        if (fs::status(marker, ec).type() == fs::file_type::not_found) {
            auto text = std::string(game_client::user_ai_marker_text);
            if (text.ends_with('\n')) text.pop_back();
            // Only its presence counts: one that cannot be written is the choice not kept.
            (void)write_settings_file(marker, text + "\r\n");
        }
    } else {
        fs::remove(marker, ec);
    }
}

void configuration::save_option_file()
{
    auto read = read_option_file();
    if (!read) return;
    auto& options = read->option_values();
    auto& commands = read->cmd_values();
    for (const auto& option : bool_options()) {
        const int value = this->*option.field ? 1 : 0;
        if (option.table == option_table::option_info) {
            set_option_value(options, option.key, value);
        } else {
            set_cmd_value(commands, option.key, value);
        }
    }
    set_option_value(options, "Bgm_Volume", bgm_volume_);
    set_option_value(options, "Effect_Volume", effect_volume_);
    set_option_value(options, "WIDTH", width_);
    set_option_value(options, "HEIGHT", height_);
    set_option_value(options, "BORDERLESS_FULLSCREEN", window_mode_ == 2 ? 1 : 0);
    set_option_value(options, "ISFULLSCREENMODE", window_mode_ == 1 ? 1 : 0);
    set_option_value(options, "SOUNDMODE", static_cast<int>(sound_mode_));
    set_option_value(options, "SPRITEMODE", static_cast<int>(sprite_mode_));
    set_option_value(options, "TEXTUREMODE", static_cast<int>(texture_mode_));
    // Without a chosen device the client's own entry stays as it was.
    if (device_disp_) set_option_string(options, "DEVICE_DISP", *device_disp_);
    if (device_guid_) set_option_string(options, "DEVICE_GUID", *device_guid_);
    set_option_value(options, "MouseExclusive", 1);

    const auto path = game_directory() / game_client::option_file;
    if (const auto saved = optioninfo::save(*read, path); !saved) {
        MORVEK_LOG_WARNING("Unable to save settings: {}", saved.error().message());
        add_file_problem(utils::format("{} could not be saved.", shown_name(game_directory(), path)));
    }
}

bool configuration::save_login(std::string user, std::string pass)
{
    account_user_ = std::move(user);
    account_pass_ = account_user_.empty() ? std::string() : std::move(pass);
    return save();
}

} // namespace morvek::core
