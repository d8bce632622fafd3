/*
 * Builds the launcher's configuration. Every option starts from its table row, and the option
 * enums are registered with Qt's meta-type system. The install id is read from the per-user
 * settings, or created and written there, and then becomes the session crypto's local key. The
 * launcher and game folders are each computed once through call_once, with the game folder built
 * from the launcher folder. The enum setters store only what the option table's check returns.
 */
#include "core/src/config/configuration.h"

#include "core/src/config/configuration_options.h"
#include "core/src/config/game_client.h"
#include "core/src/config/ini_document.h"
#include "core/src/config/launcher_files.h"
#include "core/src/config/service_hosts.h"
#include "core/src/crypto/session_crypto.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QSettings>

namespace morvek::core {
namespace {

// The install id's key in the per-user settings.
constexpr const char* install_id_key = "Computer/ID";

std::filesystem::path user_settings_path(const configuration_locations& locations)
{
    // A location given by the caller is used as it is; Qt's per-user names are consulted only when
    // it is empty.
    if (!locations.user_settings_file.empty()) return locations.user_settings_file;
    // The names of this moment: the context is built before the program sets its own, so the
    // install id lives under Qt's defaults, and must stay there to be found again.
    const QSettings defaults(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationDomain(),
                             QCoreApplication::applicationName());
    return utils::path_from_string(defaults.fileName().toStdString());
}

// The per-user settings as they are; nothing when the file is there but cannot be read, and is then
// left as it is.
std::optional<ini_document> read_user_settings(const std::filesystem::path& file)
{
    auto document = ini_document::read(file);
    // A read failure is logged and gives nothing, so the constructor neither takes an id from the
    // file nor writes back over it.
    if (document) return std::move(*document);
    MORVEK_LOG_WARNING("Failed to read {}: {}", utils::path_to_string(file), document.error().message());
    return std::nullopt;
}

} // namespace

configuration::configuration(std::weak_ptr<context> owner, QObject* parent)
    : configuration(std::move(owner), configuration_locations{}, parent)
{
}

configuration::configuration(std::weak_ptr<context> owner, configuration_locations locations,
                             QObject* parent)
    : QObject(parent),
      context_(std::move(owner)),
      crypto_(std::make_unique<session_crypto>()),
      locations_(std::move(locations)),
      api_host_(service_hosts::api_host())
{
    // This runs before anything reads an option, so every member holds its row's value even if
    // load is never called.
    configuration_options::reset(*this);

    qRegisterMetaType<effects_mod_t>("morvek::core::configuration::effects_mod_t");
    qRegisterMetaType<soundmode_t>("morvek::core::configuration::soundmode_t");
    qRegisterMetaType<spritemode_t>("morvek::core::configuration::spritemode_t");
    qRegisterMetaType<texturemode_t>("morvek::core::configuration::texturemode_t");
    qRegisterMetaType<theme_skin_t>("morvek::core::configuration::theme_skin_t");

    install_id_file_ = user_settings_path(locations_);
    auto user_settings = read_user_settings(install_id_file_);
    // A missing key or text that does not parse as a UUID gives a null QUuid, which triggers the
    // creation of a new id below.
    if (user_settings) computer_id_ = QUuid::fromString(user_settings->settings().value(install_id_key).toString());

    ini_path_ = game_directory() / launcher_files::ini_file;
    data_list_path_ = game_directory() / game_client::data_file_list;

    if (computer_id_.isNull()) {
        // An id that cannot be stored still serves this run, but nothing kept under it can be
        // read at the next start.
        computer_id_ = QUuid::createUuid();
        if (user_settings) user_settings->settings().setValue(install_id_key, computer_id_.toString());
        // install_id_stored_ is true only when the settings were read and write returned a false
        // value; an unreadable file counts as not stored, and no write is tried.
        install_id_stored_ = user_settings && !user_settings->write(install_id_file_);
        if (!install_id_stored_) {
            MORVEK_LOG_WARNING("Failed to write to {}", utils::path_to_string(install_id_file_));
        }
    }
    crypto_->set_local_key(computer_id_);
}

configuration::~configuration() = default;

std::string configuration::default_patch_url() const
{
    return service_hosts::patch_url();
}

void configuration::init_launcher_directory() const
{
    // call_once lets a const getter fill the mutable member exactly once.
    std::call_once(launcher_directory_once_, [this] {
        const auto start = locations_.launcher_directory.empty()
                               ? utils::path_from_string(
                                   QCoreApplication::applicationDirPath().toStdString())
                               : locations_.launcher_directory;
        std::error_code ec;
        const auto canonical = std::filesystem::canonical(start, ec);
        // A canonicalisation error leaves an empty path; otherwise the round trip through text
        // gives the forward-slash form.
        launcher_directory_ = ec ? std::filesystem::path()
                                 : utils::path_from_string(utils::path_to_string(canonical));
    });
}

std::filesystem::path configuration::launcher_directory() const
{
    init_launcher_directory();
    return launcher_directory_;
}

std::filesystem::path configuration::game_directory() const
{
    std::call_once(game_directory_once_, [this] {
        // The launcher folder must be settled first; when it is empty, the game folder is just the
        // bare folder name, a relative path.
        init_launcher_directory();
        game_directory_ = launcher_directory_ / launcher_files::game_folder;
    });
    return game_directory_;
}

void configuration::set_sound_mode(soundmode_t value)
{
    // checked is the option table's validation for this member; the other enum setters follow the
    // same pattern.
    sound_mode_ = configuration_options::checked<&configuration::sound_mode_>(value);
}

void configuration::set_sprite_mode(spritemode_t value)
{
    sprite_mode_ = configuration_options::checked<&configuration::sprite_mode_>(value);
}

void configuration::set_texture_mode(texturemode_t value)
{
    texture_mode_ = configuration_options::checked<&configuration::texture_mode_>(value);
}

void configuration::set_theme_skin(theme_skin_t value)
{
    theme_skin_ = configuration_options::checked<&configuration::theme_skin_>(value);
}

void configuration::set_effects_mod(effects_mod_t value)
{
    effects_mod_ = configuration_options::checked<&configuration::effects_mod_>(value);
}

} // namespace morvek::core
