#include "core/src/config/configuration.h"

#include "core/src/config/configuration_options.h"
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

#include <iterator>
#include <optional>

namespace morvek::core {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view replacement_character = "\xef\xbf\xbd";

// The stored login, each encrypted with the install id's key.
constexpr const char* stored_user_key = "Account/User";
constexpr const char* stored_pass_key = "Account/Pass";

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

void configuration::load()
{
    file_problems_.clear();
    note_unstored_install_id();
    // A settings file that cannot be read is taken as empty, and left as it is by every save.
    auto document = read_ini();
    QSettings* ini = document ? &document->settings() : nullptr;
    auto data = read_option_file().value_or(option_data{});
    configuration_options::load(*this, {.ini = ini, .option_file = &data, .markers = true});

    if (ini) {
        account_user_ = decrypt_stored(*crypto_, ini->value(stored_user_key, QString()).toString());
        account_pass_ = account_user_.empty()
                            ? std::string()
                            : decrypt_stored(*crypto_, ini->value(stored_pass_key, QString()).toString());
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
    configuration_options::save(*this, {.markers = true});
    save_option_file();
    return data_list_saved;
}

void configuration::save_ini(const context& owner)
{
    auto document = read_ini();
    if (!document) return;
    auto& ini = document->settings();
    configuration_options::save(*this, {.ini = &ini});

    const auto [major, minor, patch] = owner.sysinfo()->launcher_version();
    ini.setValue("Version/Major", major);
    ini.setValue("Version/Minor", minor);
    ini.setValue("Version/Patch", patch);

    // Under an install id that was not stored the login could not be read at the next start: the
    // login stored under the last one is kept for when its id can be read again.
    if (install_id_stored_) {
        ini.setValue(stored_user_key, utils::to_qstring(crypto_->encrypt_local(account_user_)));
        ini.setValue(stored_pass_key, utils::to_qstring(crypto_->encrypt_local(account_pass_)));
    }
    const auto failed = document->write(ini_path_);
    if (failed) {
        MORVEK_LOG_ERROR("Failed to write to {}: {}", utils::path_to_string(ini_path_), failed.message());
        add_file_problem(utils::format("{} could not be saved.", shown_name(game_directory(), ini_path_)));
    }
}

void configuration::save_option_file()
{
    auto read = read_option_file();
    if (!read) return;
    configuration_options::save(*this, {.option_file = &*read});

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
