#include "core/src/config/configuration.h"

#include "core/src/config/game_client.h"
#include "core/src/config/launcher_files.h"
#include "core/src/config/service_hosts.h"
#include "core/src/crypto/session_crypto.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaType>
#include <QSettings>

namespace morvek::core {
namespace {

template <typename Enum>
bool in_range(Enum value, int last)
{
    const auto number = static_cast<int>(value);
    return number >= 0 && number <= last;
}

std::unique_ptr<QSettings> open_user_settings(const configuration_locations& locations)
{
    if (!locations.user_settings_file.empty()) {
        return std::make_unique<QSettings>(utils::to_qstring(locations.user_settings_file),
                                           QSettings::IniFormat);
    }
    // The names of this moment: the context is built before the program sets its own, so the
    // install id lives under Qt's defaults, and must stay there to be found again.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QCoreApplication::organizationDomain(),
                                       QCoreApplication::applicationName());
}

// Whether the file now holds the id. The settings object's status cannot tell: it reports an
// access error from the start when the program has no organisation name yet, written or not.
bool holds_install_id(const QString& file, const QUuid& id)
{
    QFile written(file);
    if (!written.open(QIODevice::ReadOnly)) return false;
    return written.readAll().contains(id.toString().toLatin1());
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
    qRegisterMetaType<effects_mod_t>("morvek::core::configuration::effects_mod_t");
    qRegisterMetaType<soundmode_t>("morvek::core::configuration::soundmode_t");
    qRegisterMetaType<spritemode_t>("morvek::core::configuration::spritemode_t");
    qRegisterMetaType<texturemode_t>("morvek::core::configuration::texturemode_t");
    qRegisterMetaType<theme_skin_t>("morvek::core::configuration::theme_skin_t");

    const auto user_settings = open_user_settings(locations_);
    install_id_file_ = utils::path_from_string(user_settings->fileName().toStdString());
    computer_id_ = QUuid::fromString(user_settings->value("Computer/ID").toString());

    ini_path_ = game_directory() / launcher_files::ini_file;
    data_list_path_ = game_directory() / game_client::data_file_list;

    if (computer_id_.isNull()) {
        // An id that cannot be stored still serves this run, but nothing kept under it can be
        // read at the next start.
        computer_id_ = QUuid::createUuid();
        user_settings->setValue("Computer/ID", computer_id_.toString());
        user_settings->sync();
        install_id_stored_ = holds_install_id(user_settings->fileName(), computer_id_);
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
    std::call_once(launcher_directory_once_, [this] {
        const auto start = locations_.launcher_directory.empty()
                               ? utils::path_from_string(
                                   QCoreApplication::applicationDirPath().toStdString())
                               : locations_.launcher_directory;
        std::error_code ec;
        const auto canonical = std::filesystem::canonical(start, ec);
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
        init_launcher_directory();
        game_directory_ = launcher_directory_ / launcher_files::game_folder;
    });
    return game_directory_;
}

void configuration::set_sound_mode(soundmode_t value)
{
    sound_mode_ = in_range(value, 2) ? value : soundmode_t::sound_2d;
}

void configuration::set_sprite_mode(spritemode_t value)
{
    sprite_mode_ = in_range(value, 2) ? value : spritemode_t::high;
}

void configuration::set_texture_mode(texturemode_t value)
{
    texture_mode_ = in_range(value, 2) ? value : texturemode_t::high;
}

void configuration::set_theme_skin(theme_skin_t value)
{
    theme_skin_ = in_range(value, 1) ? value : theme_skin_t::standard;
}

void configuration::set_effects_mod(effects_mod_t value)
{
    effects_mod_ = in_range(value, 2) ? value : effects_mod_t::normal;
}

} // namespace morvek::core
