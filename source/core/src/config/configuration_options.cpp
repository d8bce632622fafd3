/*
 * Moves each configuration member to or from its file by walking the option table's rows. The
 * places are the launcher ini through QSettings, the client option file's value and command
 * tables, or a marker file in the game folder. Each row kind has a load_row and a store_row
 * overload, and std::visit picks the pair that matches the row's variant type. A row whose file is
 * absent from option_files is skipped, so on load the member keeps its value and on save the file
 * is not touched.
 */
#include "core/src/config/configuration_options.h"

#include "core/src/config/option_data.h"
#include "core/src/config/settings_file.h"
#include "utils/src/text.h"

#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <filesystem>

namespace morvek::core {
namespace {

namespace fs = std::filesystem;

QString ini_key(std::string_view key)
{
    return utils::to_qstring(key);
}

bool marker_present(const configuration& config, std::string_view file)
{
    std::error_code ec;
    // A marker counts only when the file exists and user AI is available; an error from exists is
    // read as absent.
    return fs::exists(config.game_directory() / file, ec) && config.has_user_ai();
}

void store_marker(const configuration& config, std::string_view file, bool present)
{
    std::error_code ec;
    const auto marker = config.game_directory() / file;
    // The marker is written only when the file is not found, so an existing one is left unchanged;
    // when the choice is off or there is no user AI, the marker is removed and any error is
    // ignored.
    if (present && config.has_user_ai()) {
        if (fs::status(marker, ec).type() == fs::file_type::not_found) {
            auto text = std::string(game_client::user_ai_marker_text);
            // A single trailing newline is swapped for CRLF.
            if (text.ends_with('\n')) text.pop_back();
            // Only its presence counts: one that cannot be written is the choice not kept.
            (void)write_settings_file(marker, text + "\r\n");
        }
    } else {
        fs::remove(marker, ec);
    }
}

// The ini's value as the enumeration: a value that is no number is 0; a missing key keeps the
// current one.
template <typename Enum>
Enum ini_enum(const QSettings& ini, std::string_view key, Enum current)
{
    // Because the current value is the default, a missing key comes back with the enum's own meta
    // type; stored text such as "2" goes through toInt, and "abc" becomes 0.
    const QVariant value = ini.value(ini_key(key), QVariant::fromValue(current));
    if (value.metaType() == QMetaType::fromType<Enum>()) return value.value<Enum>();
    return static_cast<Enum>(value.toInt());
}

void load_row(const option_row<bool>& row, configuration& config, const option_files& files)
{
    bool& value = config.*row.member;
    switch (row.place) {
    case option_place_t::ini:
        // Each branch falls back on the member's current value, so a key that is absent from its
        // file keeps it.
        if (files.ini) value = files.ini->value(ini_key(row.key), value).toBool();
        break;
    case option_place_t::option_info:
        if (files.option_file) value = get_option_bool(files.option_file->option_values(), row.key).value_or(value);
        break;
    case option_place_t::cmd_on_off:
        if (files.option_file) value = get_cmd_bool(files.option_file->cmd_values(), row.key).value_or(value);
        break;
    case option_place_t::marker:
        // Unlike the other places, a marker always overwrites the member: when the file is missing
        // or there is no user AI, the member loads as false.
        if (files.markers) value = marker_present(config, row.key);
        break;
    }
}

// Plain numbers, flags and fixed entries are kept in OptionInfoList only.
void load_row(const option_row<std::int32_t>& row, configuration& config, const option_files& files)
{
    if (row.place != option_place_t::option_info || !files.option_file) return;
    auto& value = config.*row.member;
    value = get_option_int(files.option_file->option_values(), row.key).value_or(value);
}

template <typename Enum>
void load_row(const enum_row<Enum>& row, configuration& config, const option_files& files)
{
    auto& value = config.*row.member;
    // Both reads pass through the row's checked, the same step the setters use.
    if (row.place == option_place_t::ini && files.ini) value = row.checked(ini_enum(*files.ini, row.key, value));
    if (row.place == option_place_t::option_info && files.option_file) {
        const auto number = get_option_enum(files.option_file->option_values(), row.key);
        // A missing entry is replaced by the number of the current value before the check; for
        // example, medium stays 1.
        value = row.checked(static_cast<Enum>(number.value_or(std::to_underlying(value))));
    }
}

// A text that is missing, and in the ini an empty one, is none.
void load_row(const text_row& row, configuration& config, const option_files& files)
{
    auto& value = config.*row.member;
    if (row.place == option_place_t::ini && files.ini) {
        const auto text = files.ini->value(ini_key(row.key), QString()).toString();
        value = text.isEmpty() ? std::nullopt : std::optional(text.toStdString());
    }
    if (row.place == option_place_t::option_info && files.option_file) {
        // The result replaces the member outright, with no fallback to the current text.
        value = get_option_string(files.option_file->option_values(), row.key);
    }
}

void load_row(const flags_row& row, configuration& config, const option_files& files)
{
    if (row.place != option_place_t::option_info || !files.option_file) return;
    const auto is_set = [&files](const flags_row::flag& flag) {
        return get_option_bool(files.option_file->option_values(), flag.key).value_or(false);
    };
    // The first flag whose entry reads true wins; when none is set, the row's initial value is
    // used, not the current member. For example, if flags A=1 and B=2 are both true, the result is
    // 1.
    const auto set = std::ranges::find_if(row.flags, is_set);
    config.*row.member = set == row.flags.end() ? row.initial : set->value;
}

void load_row(const fixed_row&, configuration&, const option_files&) {}

// Writing: the option file keeps yes and no as 1 and 0, the ini as Qt writes a bool.

void store_row(const option_row<bool>& row, const configuration& config, const option_files& files)
{
    const bool value = config.*row.member;
    switch (row.place) {
    case option_place_t::ini:
        if (files.ini) files.ini->setValue(ini_key(row.key), value);
        break;
    case option_place_t::option_info:
        if (files.option_file) set_option_value(files.option_file->option_values(), row.key, value ? 1 : 0);
        break;
    case option_place_t::cmd_on_off:
        if (files.option_file) set_cmd_value(files.option_file->cmd_values(), row.key, value ? 1 : 0);
        break;
    case option_place_t::marker:
        if (files.markers) store_marker(config, row.key, value);
        break;
    }
}

void store_row(const option_row<std::int32_t>& row, const configuration& config, const option_files& files)
{
    if (row.place != option_place_t::option_info || !files.option_file) return;
    set_option_value(files.option_file->option_values(), row.key, config.*row.member);
}

template <typename Enum>
void store_row(const enum_row<Enum>& row, const configuration& config, const option_files& files)
{
    // Enums are written to both files as their underlying integer, which ini_enum reads back
    // through toInt.
    const int number = std::to_underlying(config.*row.member);
    if (row.place == option_place_t::ini && files.ini) files.ini->setValue(ini_key(row.key), number);
    if (row.place == option_place_t::option_info && files.option_file) {
        set_option_value(files.option_file->option_values(), row.key, number);
    }
}

// No text is no key in the ini. In the option file it keeps the file's own entry: a device the
// user never chose stays the one the client chose.
void store_row(const text_row& row, const configuration& config, const option_files& files)
{
    const auto& value = config.*row.member;
    if (row.place == option_place_t::ini && files.ini) {
        if (value) {
            files.ini->setValue(ini_key(row.key), utils::to_qstring(*value));
        } else {
            files.ini->remove(ini_key(row.key));
        }
    }
    if (row.place == option_place_t::option_info && files.option_file && value) {
        set_option_string(files.option_file->option_values(), row.key, *value);
    }
}

void store_row(const flags_row& row, const configuration& config, const option_files& files)
{
    if (row.place != option_place_t::option_info || !files.option_file) return;
    for (const auto& flag : row.flags) {
        // Every flag is written, so only the flag that matches the member gets 1 and the rest get
        // 0; a member that matches no flag writes all zeros.
        set_option_value(files.option_file->option_values(), flag.key, config.*row.member == flag.value ? 1 : 0);
    }
}

void store_row(const fixed_row& row, const configuration&, const option_files& files)
{
    if (row.place != option_place_t::option_info || !files.option_file) return;
    // The fixed value is written on every save, whatever the file held before.
    set_option_value(files.option_file->option_values(), row.key, row.value);
}

} // namespace

void configuration_options::load(configuration& config, const option_files& files)
{
    for (const auto& any : rows) {
        // The generic lambda calls the overload for the row's variant type; if any row kind had no
        // overload, this would not compile.
        std::visit([&](const auto& row) { load_row(row, config, files); }, any);
    }
}

void configuration_options::save(const configuration& config, const option_files& files)
{
    for (const auto& any : rows) {
        std::visit([&](const auto& row) { store_row(row, config, files); }, any);
    }
}

} // namespace morvek::core
