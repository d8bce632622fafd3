#pragma once

#include "core/src/config/restart.h"

#include <QObject>
#include <QSize>
#include <QUuid>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvek::core {

class context;
class ini_document;
class option_data;
class session_crypto;

// Where a configuration finds the launcher folder and the per-user settings. The program leaves
// both empty; tests point them into a temporary folder.
struct configuration_locations {
    // Empty: the folder of the running program.
    std::filesystem::path launcher_directory;
    // Empty: Qt's per-user ini settings under the application's names of the moment.
    std::filesystem::path user_settings_file;
};

// Every setting the launcher keeps for itself and for the game client, with their files in the
// game folder: the launcher's ini file, the client's option file, its data-file list and the AI
// marker. Also prepares the client's folders and starts programs. GUI thread only.
class configuration : public QObject {
    Q_OBJECT

public:
    enum class effects_mod_t : std::int32_t {
        normal = 0,
        reduced_visual = 1,
        reduced_sound_and_visual = 2,
    };
    enum class soundmode_t : std::int32_t {
        no_sound = 0,
        sound_2d = 1,
        sound_3d = 2,
    };
    enum class spritemode_t : std::int32_t {
        low = 0,
        medium = 1,
        high = 2,
    };
    enum class texturemode_t : std::int32_t {
        low = 0,
        medium = 1,
        high = 2,
    };
    enum class theme_skin_t : std::int32_t {
        standard = 0,
        classic = 1,
    };

    explicit configuration(std::weak_ptr<context> owner, QObject* parent = nullptr);
    configuration(std::weak_ptr<context> owner, configuration_locations locations,
                  QObject* parent = nullptr);
    ~configuration() override;
    configuration(const configuration&) = delete;
    configuration& operator=(const configuration&) = delete;

    // Settings persistence. save writes nothing until load has run; it is true when the
    // data-file list was replaced and the other files were processed. A file that cannot be
    // written does not keep the others from being saved; one that cannot be read is left as it is.
    void load();
    bool save();
    // What the last load or save could not read or write, one short sentence each for the user;
    // empty when all went well.
    const std::vector<std::string>& file_problems() const { return file_problems_; }
    // Keeps the password only with an account name.
    bool save_login(std::string user, std::string pass);

    std::string account_user() const { return account_user_; }
    std::string account_pass() const { return account_pass_; }
    QUuid computer_id() const { return computer_id_; }
    std::string api_host() const { return api_host_; }
    session_crypto* crypto() const { return crypto_.get(); }
    // "https://" and the patch server's host, without a trailing slash.
    std::string default_patch_url() const;
    std::optional<std::string> unsupported_os() const { return unsupported_os_; }
    void set_unsupported_os(std::optional<std::string> os) { unsupported_os_ = std::move(os); }
    std::string profile_argument() const { return profile_argument_; }
    void set_profile_argument(const std::string& argument) { profile_argument_ = argument; }

    // Computed once. The launcher folder is written with forward slashes; the game folder is
    // its "gamedata".
    std::filesystem::path launcher_directory() const;
    std::filesystem::path game_directory() const;
    std::filesystem::path ini_path() const { return ini_path_; }
    std::filesystem::path data_list_path() const { return data_list_path_; }

    // The client's folders, and its companion AI's files from their templates, where missing.
    void prepare_game_folders() const;
    std::vector<std::string> client_arguments() const;
    // Starts a program that outlives the launcher; nothing is logged either way.
    bool launch_process(const std::filesystem::path& program,
                        const std::filesystem::path& working_directory,
                        const std::vector<std::string>& arguments) const;
    // Starts the program anew with the arguments (this run's, without the program) and a restart
    // counter one higher, in the launcher folder, and watches a while for it to say that it runs;
    // refuses once the counter has reached the limit. The watch waits for nothing: done gets what
    // became of the restart from this thread's event loop, never from within this call, and
    // nothing once receiver is gone.
    void restart_launcher(const std::filesystem::path& program, std::span<const std::string> arguments,
                          QObject& receiver, std::function<void(const restart_result&)> done) const;
    bool is_elevated() const;
    std::optional<bool> is_admin_group_member() const;
    std::optional<bool> is_token_elevated() const;
    bool has_user_ai() const;
    std::filesystem::path companion_ai_directory() const;
    std::optional<std::filesystem::path> find_companion_config_program() const;

    // The options. Each getter is named after its option, each setter the same with "set_".
    bool alarmnormalwhisper() const { return alarmnormalwhisper_; }
    void set_alarmnormalwhisper(bool value) { alarmnormalwhisper_ = value; }
    bool always_on_top() const { return always_on_top_; }
    void set_always_on_top(bool value) { always_on_top_ = value; }
    bool aura() const { return aura_; }
    void set_aura(bool value) { aura_ = value; }
    bool aura2() const { return aura2_; }
    void set_aura2(bool value) { aura2_ = value; }
    bool auto_open_1to1_window() const { return auto_open_1to1_window_; }
    void set_auto_open_1to1_window(bool value) { auto_open_1to1_window_ = value; }
    bool auto_open_1to1_window_friend() const { return auto_open_1to1_window_friend_; }
    void set_auto_open_1to1_window_friend(bool value) { auto_open_1to1_window_friend_ = value; }
    bool ballooncorners() const { return ballooncorners_; }
    void set_ballooncorners(bool value) { ballooncorners_ = value; }
    bool bgm() const { return bgm_; }
    void set_bgm(bool value) { bgm_ = value; }
    std::int32_t bgm_volume() const { return bgm_volume_; }
    void set_bgm_volume(std::int32_t value) { bgm_volume_ = value; }
    bool bgmbg() const { return bgmbg_; }
    void set_bgmbg(bool value) { bgmbg_ = value; }
    bool lock_item_drop_from_item_wnd() const { return lock_item_drop_from_item_wnd_; }
    void set_lock_item_drop_from_item_wnd(bool value) { lock_item_drop_from_item_wnd_ = value; }
    bool camera() const { return camera_; }
    void set_camera(bool value) { camera_ = value; }
    bool compare_equip() const { return compare_equip_; }
    void set_compare_equip(bool value) { compare_equip_ = value; }
    bool cpubg() const { return cpubg_; }
    void set_cpubg(bool value) { cpubg_ = value; }
    bool use_user_ai() const { return use_user_ai_; }
    void set_use_user_ai(bool value) { use_user_ai_ = value; }
    std::optional<std::string> device_disp() const { return device_disp_; }
    void set_device_disp(std::optional<std::string> value) { device_disp_ = std::move(value); }
    std::optional<std::string> device_guid() const { return device_guid_; }
    void set_device_guid(std::optional<std::string> value) { device_guid_ = std::move(value); }
    bool effbg() const { return effbg_; }
    void set_effbg(bool value) { effbg_ = value; }
    bool effect() const { return effect_; }
    void set_effect(bool value) { effect_ = value; }
    std::int32_t effect_volume() const { return effect_volume_; }
    void set_effect_volume(std::int32_t value) { effect_volume_ = value; }
    bool fog() const { return fog_; }
    void set_fog(bool value) { fog_ = value; }
    bool fpsboost() const { return fpsboost_; }
    void set_fpsboost(bool value) { fpsboost_ = value; }
    bool hideuseindicator() const { return hideuseindicator_; }
    void set_hideuseindicator(bool value) { hideuseindicator_ = value; }
    bool coai() const { return coai_; }
    void set_coai(bool value) { coai_ = value; }
    bool improvebattlemode() const { return improvebattlemode_; }
    void set_improvebattlemode(bool value) { improvebattlemode_ = value; }
    bool itemsnap() const { return itemsnap_; }
    void set_itemsnap(bool value) { itemsnap_ = value; }
    bool lightmap() const { return lightmap_; }
    void set_lightmap(bool value) { lightmap_ = value; }
    bool lock_mouse() const { return lock_mouse_; }
    void set_lock_mouse(bool value) { lock_mouse_ = value; }
    bool loginout() const { return loginout_; }
    void set_loginout(bool value) { loginout_ = value; }
    bool mineffect2() const { return mineffect2_; }
    void set_mineffect2(bool value) { mineffect2_ = value; }
    bool miss() const { return miss_; }
    void set_miss(bool value) { miss_ = value; }
    bool monsterhp() const { return monsterhp_; }
    void set_monsterhp(bool value) { monsterhp_ = value; }
    bool mouse_freedom() const { return mouse_freedom_; }
    void set_mouse_freedom(bool value) { mouse_freedom_ = value; }
    bool noctrl() const { return noctrl_; }
    void set_noctrl(bool value) { noctrl_ = value; }
    bool noshift() const { return noshift_; }
    void set_noshift(bool value) { noshift_ = value; }
    bool notalkmsg() const { return notalkmsg_; }
    void set_notalkmsg(bool value) { notalkmsg_ = value; }
    bool notalkmsg2() const { return notalkmsg2_; }
    void set_notalkmsg2(bool value) { notalkmsg2_ = value; }
    bool notrade() const { return notrade_; }
    void set_notrade(bool value) { notrade_ = value; }
    bool play_sound_open_1to1_window() const { return play_sound_open_1to1_window_; }
    void set_play_sound_open_1to1_window(bool value) { play_sound_open_1to1_window_ = value; }
    bool q1() const { return q1_; }
    void set_q1(bool value) { q1_ = value; }
    bool q2() const { return q2_; }
    void set_q2(bool value) { q2_ = value; }
    bool quake() const { return quake_; }
    void set_quake(bool value) { quake_ = value; }
    bool quickcast() const { return quickcast_; }
    void set_quickcast(bool value) { quickcast_ = value; }
    bool rclick() const { return rclick_; }
    void set_rclick(bool value) { rclick_ = value; }
    QSize resolution() const { return QSize(width_, height_); }
    void set_resolution(const QSize& size)
    {
        width_ = size.width();
        height_ = size.height();
    }
    bool is_windowed() const { return window_mode_ == windowed_mode; }
    bool is_fullscreen() const { return window_mode_ == fullscreen_mode; }
    bool is_borderless_fullscreen() const { return window_mode_ == borderless_fullscreen_mode; }
    void set_windowed() { window_mode_ = windowed_mode; }
    void set_fullscreen() { window_mode_ = fullscreen_mode; }
    void set_borderless_fullscreen() { window_mode_ = borderless_fullscreen_mode; }
    bool shopping() const { return shopping_; }
    void set_shopping(bool value) { shopping_ = value; }
    bool show_skill_descript() const { return show_skill_descript_; }
    void set_show_skill_descript(bool value) { show_skill_descript_ = value; }
    bool showname() const { return showname_; }
    void set_showname(bool value) { showname_ = value; }
    bool simplicity_skill_list() const { return simplicity_skill_list_; }
    void set_simplicity_skill_list(bool value) { simplicity_skill_list_ = value; }
    bool skillfail() const { return skillfail_; }
    void set_skillfail(bool value) { skillfail_ = value; }
    bool skillsnap() const { return skillsnap_; }
    void set_skillsnap(bool value) { skillsnap_ = value; }
    bool smartprocessing() const { return smartprocessing_; }
    void set_smartprocessing(bool value) { smartprocessing_ = value; }
    bool snap() const { return snap_; }
    void set_snap(bool value) { snap_ = value; }
    bool sound() const { return sound_; }
    void set_sound(bool value) { sound_ = value; }
    soundmode_t sound_mode() const { return sound_mode_; }
    void set_sound_mode(soundmode_t value);
    spritemode_t sprite_mode() const { return sprite_mode_; }
    void set_sprite_mode(spritemode_t value);
    bool stateinfo() const { return stateinfo_; }
    void set_stateinfo(bool value) { stateinfo_ = value; }
    texturemode_t texture_mode() const { return texture_mode_; }
    void set_texture_mode(texturemode_t value);
    bool window() const { return window_; }
    void set_window(bool value) { window_ = value; }
    theme_skin_t theme_skin() const { return theme_skin_; }
    void set_theme_skin(theme_skin_t value);
    effects_mod_t effects_mod() const { return effects_mod_; }
    void set_effects_mod(effects_mod_t value);

private:
    // The table of the values kept in files reaches the members it fills.
    friend struct configuration_options;

    // The window mode's values.
    static constexpr std::int32_t windowed_mode = 0;
    // Changes the desktop's resolution.
    static constexpr std::int32_t fullscreen_mode = 1;
    static constexpr std::int32_t borderless_fullscreen_mode = 2;

    void init_launcher_directory() const;

    void add_file_problem(std::string problem);
    void note_unstored_install_id();
    // The ini's settings, none when it is missing; nothing, with the problem noted, when it is
    // there but cannot be read.
    std::optional<ini_document> read_ini();
    // The option file's tables, empty ones when it is missing; nothing when it cannot be read.
    std::optional<option_data> read_option_file();
    bool save_data_file_list(const std::string& data_pack);
    void save_ini(const context& owner);
    void save_option_file();

    std::string account_user_;
    std::string account_pass_;
    std::weak_ptr<context> context_;
    std::unique_ptr<session_crypto> crypto_;
    bool loaded_ = false;
    std::vector<std::string> file_problems_;
    // Where the install id is kept, and whether it could be stored there.
    std::filesystem::path install_id_file_;
    bool install_id_stored_ = true;
    configuration_locations locations_;
    mutable std::filesystem::path game_directory_;
    mutable std::once_flag game_directory_once_;
    mutable std::filesystem::path launcher_directory_;
    mutable std::once_flag launcher_directory_once_;

    // The options. What each holds on a new configuration is its row's (configuration_options.h),
    // which the constructor gives it.
    bool alarmnormalwhisper_{};
    bool always_on_top_{};
    bool aura_{};
    bool aura2_{};
    bool auto_open_1to1_window_{};
    bool auto_open_1to1_window_friend_{};
    bool ballooncorners_{};
    bool bgm_{};
    std::int32_t bgm_volume_{};
    bool bgmbg_{};
    bool lock_item_drop_from_item_wnd_{};
    bool camera_{};
    bool compare_equip_{};
    bool cpubg_{};
    bool use_user_ai_{};
    std::optional<std::string> device_disp_;
    std::optional<std::string> device_guid_;
    bool effbg_{};
    bool effect_{};
    std::int32_t effect_volume_{};
    bool fog_{};
    bool fpsboost_{};
    bool hideuseindicator_{};
    bool coai_{};
    bool improvebattlemode_{};
    bool itemsnap_{};
    bool lightmap_{};
    bool lock_mouse_{};
    bool loginout_{};
    bool mineffect2_{};
    bool miss_{};
    bool monsterhp_{};
    bool mouse_freedom_{};
    bool noctrl_{};
    bool noshift_{};
    bool notalkmsg_{};
    bool notalkmsg2_{};
    bool notrade_{};
    bool play_sound_open_1to1_window_{};
    bool q1_{};
    bool q2_{};
    bool quake_{};
    bool quickcast_{};
    bool rclick_{};
    std::int32_t width_{};
    std::int32_t height_{};
    std::int32_t window_mode_{};
    bool shopping_{};
    bool show_skill_descript_{};
    bool showname_{};
    bool simplicity_skill_list_{};
    bool skillfail_{};
    bool skillsnap_{};
    bool smartprocessing_{};
    bool snap_{};
    bool sound_{};
    soundmode_t sound_mode_{};
    spritemode_t sprite_mode_{};
    bool stateinfo_{};
    texturemode_t texture_mode_{};
    // Only carried from load to save: the settings dialog does not offer it.
    bool trilinear_{};
    bool window_{};
    theme_skin_t theme_skin_{};
    effects_mod_t effects_mod_{};

    std::string profile_argument_;
    QUuid computer_id_;
    std::string api_host_;
    std::filesystem::path ini_path_;
    std::filesystem::path data_list_path_;
    std::optional<std::string> unsupported_os_;
};

} // namespace morvek::core

Q_DECLARE_METATYPE(morvek::core::configuration::effects_mod_t)
Q_DECLARE_METATYPE(morvek::core::configuration::soundmode_t)
Q_DECLARE_METATYPE(morvek::core::configuration::spritemode_t)
Q_DECLARE_METATYPE(morvek::core::configuration::texturemode_t)
Q_DECLARE_METATYPE(morvek::core::configuration::theme_skin_t)
