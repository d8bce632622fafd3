#include "core/src/update/updater_self_patch_worker.h"

#include "core/src/config/launcher_files.h"
#include "core/src/crypto/launcher_signature.h"
#include "platform/src/whole_file.h"
#include "utils/src/format.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"

namespace morvek::core {

namespace fs = std::filesystem;

namespace {

constexpr const char* self_updating = "Self-updating";

// A launcher written where none was before must still be startable.
constexpr fs::perms fresh_executable_perms = fs::perms::owner_all | fs::perms::group_read
                                             | fs::perms::group_exec | fs::perms::others_read
                                             | fs::perms::others_exec;

} // namespace

updater_self_patch_worker::updater_self_patch_worker(QThread* thread, fs::path root,
                                                     std::string expected_version, bool rescan,
                                                     std::shared_ptr<file_filter_list> filters,
                                                     bool needs_exe_update, QObject* parent)
    : updater_patch_worker(thread, std::move(root), launcher_files::launcher_db,
                           std::move(expected_version), rescan, std::move(filters), parent)
    , needs_exe_update_(needs_exe_update)
{
    qRegisterMetaType<std::vector<uint8_t>>("std::vector<uint8_t>");
    qRegisterMetaType<fs::path>("std::filesystem::path");
    connect(this, &updater_patch_worker::loaddb_step_completed, this, &updater_patch_worker::scan);
    connect(this, &updater_patch_worker::scan_step_completed, this, &updater_patch_worker::flush);
    connect(this, &updater_patch_worker::flush_step_completed, this, &updater_self_patch_worker::check_exe);
    connect(this, &updater_self_patch_worker::execheck_step_completed, this, &updater_patch_worker::up_to_date);
}

updater_self_patch_worker::~updater_self_patch_worker() = default;

std::string updater_self_patch_worker::db_file_name() const
{
    return "launcher.qpdb";
}

void updater_self_patch_worker::check_exe()
{
    if (finished()) return;
    if (needs_exe_update_) {
        Q_EMIT exe_update_needed();
    } else {
        Q_EMIT execheck_step_completed();
    }
}

void updater_self_patch_worker::apply_exe_update(std::vector<uint8_t> data, std::vector<uint8_t> signature,
                                                 std::string served_name, fs::path filename)
{
    if (finished() || !needs_exe_update_) return;
    const auto failure = [this](const std::string& message) { fail(self_updating, message); };

    const fs::path target = root() / filename;
    const auto backup = launcher_files::backup_of(target);
    const std::string target_text = utils::path_to_string(target);

    // Whatever the server sends is run at the next start: only bytes that the update key signed
    // for the name they were served under may replace the launcher, so that an older release
    // cannot come back as the newer one.
    if (data.empty()) return failure(utils::format("The downloaded launcher for {} is empty", target_text));
    if (signature.empty()) return failure(utils::format("The downloaded launcher for {} is not signed", target_text));
    if (!verify_launcher_signature(served_name, data, signature, trusted_launcher_key_hex())) {
        MORVEK_LOG_ERROR("The signature of the downloaded launcher does not match its content and name {}",
                         served_name);
        return failure(utils::format("The signature of the downloaded launcher for {} is not valid", target_text));
    }

    // A backup of an earlier update goes as a name: a link there is not followed.
    std::error_code ec;
    fs::remove(backup, ec);
    if (ec) {
        return failure(utils::format("Old file {} could not be deleted: {}", utils::path_to_string(backup), ec.message()));
    }
    // So do the names an earlier backup was staged under, should that update have been cut short.
    platform::remove_dead_temporaries(backup, launcher_files::update_temporary_suffix);

    const auto target_status = fs::status(target, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        return failure(utils::format("Error while checking {} : {}", target_text, ec.message()));
    }
    const bool target_exists = fs::exists(target_status);
    if (target_exists && fs::is_directory(target_status)) {
        return failure(utils::format("Path {} is a directory", target_text));
    }

    // The new launcher keeps the old one's permission bits (its executable bits above all), its
    // bytes are on the disk before any name points at them, and the old launcher is kept before
    // the new one takes its name in one rename: whenever this process is stopped, a launcher is
    // there to start. Temporaries of earlier updates that nobody writes go first.
    const platform::whole_file_options how{target_exists ? target_status.permissions() : fresh_executable_perms, backup};
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    if (const auto replaced = platform::write_whole_file(target, bytes, launcher_files::update_temporary_suffix, how)) {
        return failure(utils::format("Error while replacing {}: {}", target_text, replaced.message()));
    }
    MORVEK_LOG_INFO("Launcher {} replaced; the previous one is kept as {}", target_text,
                    utils::path_to_string(backup));
    Q_EMIT needs_restart();
}

} // namespace morvek::core
