/*
 * Serves the adapter-source interface from Qt's screens. open() takes a snapshot of each screen's
 * name, maker, model, serial number, pixel size and refresh rate into screens_, and the other
 * methods answer only from that snapshot, indexed by adapter number. A source built with a fixed
 * list keeps that list, and open() never replaces it. identify() derives a name-based UUID from
 * each screen's four texts, first_display() finds a screen by name and builds a device id, and
 * each screen with a non-empty size offers one mode. A default-built source starts with no screens
 * until open() runs.
 */
#include "gui/src/settings/screen_adapter_source.h"

#include "core/src/system/d3d_helper.h"
#include "utils/src/text.h"

#include <QGuiApplication>
#include <QScreen>
#include <QUuid>

#include <cmath>

namespace morvek::gui {
namespace {

// The namespace of the screens' name-based UUIDs; any fixed value works, it must only never change.
const QUuid screen_namespace{0x6d2f1c4e, 0x8a7b, 0x4f39, 0x9c, 0x15, 0x3e, 0x0b, 0x72, 0xd4, 0xa8,
                             0x61};

// The display id is written into the game client's option file: keep it to characters that need
// no quoting there.
std::string id_part(const QString& text)
{
    // Every UTF-16 unit outside ASCII letters, digits, '-', '_' and '.' becomes '_', so the output
    // has one char per unit. E.g. "A b/1" gives "A_b_1", and a surrogate pair gives two
    // underscores.
    std::string part;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                           (u >= u'0' && u <= u'9') || u == u'-' || u == u'_' || u == u'.';
        part.push_back(plain ? static_cast<char>(u) : '_');
    }
    return part;
}

// Joins the trimmed maker and model with a space, leaving out whichever is empty; both empty give
// an empty string, which the callers replace.
QString maker_and_model(const screen_adapter_source::screen_data& screen)
{
    QStringList parts;
    for (const QString& part : {screen.manufacturer.trimmed(), screen.model.trimmed()}) {
        if (!part.isEmpty()) parts.push_back(part);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

screen_adapter_source::screen_adapter_source(std::vector<screen_data> screens)
    : screens_(std::move(screens)), fixed_(true)
{
}

core::adapter_status screen_adapter_source::open()
{
    // A fixed list is never refreshed, so open() always succeeds for it.
    if (fixed_) return core::adapter_status_ok;
    // Without a QGuiApplication there is no screen list to read.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return core::adapter_status_failed;
    // Clears the list before refilling it, so calling open() again does not duplicate the screens.
    screens_.clear();
    for (const QScreen* screen : QGuiApplication::screens()) {
        // geometry() is in device-independent pixels, and multiplying by the device pixel ratio
        // gives physical pixels, e.g. 1280×720 at a ratio of 1.5 gives 1920×1080.
        const QSize logical = screen->geometry().size();
        const double ratio = screen->devicePixelRatio();
        screens_.push_back({screen->name(), screen->manufacturer(), screen->model(),
                            screen->serialNumber(),
                            QSize(static_cast<int>(std::lround(logical.width() * ratio)),
                                  static_cast<int>(std::lround(logical.height() * ratio))),
                            screen->refreshRate()});
    }
    return core::adapter_status_ok;
}

std::uint32_t screen_adapter_source::adapter_count()
{
    return static_cast<std::uint32_t>(screens_.size());
}

std::expected<core::adapter_identifier, core::adapter_status> screen_adapter_source::identify(
    std::uint32_t adapter)
{
    // An out-of-range adapter number fails instead of indexing past the snapshot.
    if (adapter >= screens_.size()) return std::unexpected(core::adapter_status_failed);
    const screen_data& screen = screens_[adapter];

    // The newline separators keep the fields apart, so e.g. name "ab" with model "" and name "a"
    // with model "b" give different keys.
    const QString key = QStringList{screen.name, screen.manufacturer, screen.model,
                                    screen.serial_number}
                            .join(QLatin1Char('\n'));
    // A version-5 UUID is a SHA-1 hash of the namespace and the key, so the same screen texts give
    // the same id on every run.
    const QUuid uuid = QUuid::createUuidV5(screen_namespace, key);

    core::adapter_identifier identifier;
    identifier.driver = utils::to_string(QGuiApplication::platformName());
    const QString description = maker_and_model(screen);
    // Falls back to the screen's name when maker and model are both empty.
    identifier.description = utils::to_string(description.isEmpty() ? screen.name : description);
    identifier.device_name = utils::to_string(screen.name);
    identifier.device_identifier.data1 = uuid.data1;
    identifier.device_identifier.data2 = uuid.data2;
    identifier.device_identifier.data3 = uuid.data3;
    // Copies byte by byte up to the size of the identifier's data4 array.
    for (std::size_t i = 0; i < identifier.device_identifier.data4.size(); ++i)
        identifier.device_identifier.data4[i] = uuid.data4[i];
    return identifier;
}

std::optional<core::display_device_info> screen_adapter_source::first_display(
    const std::string& device_name)
{
    for (const screen_data& screen : screens_) {
        // Names are compared after conversion to std::string. The first screen with that name
        // wins, so a duplicated name always resolves to the earlier screen.
        if (utils::to_string(screen.name) != device_name) continue;
        const QString description = maker_and_model(screen);
        core::display_device_info display;
        display.device_name = device_name;
        display.device_string =
            description.isEmpty() ? std::string("Display") : utils::to_string(description);
        // Each part goes through id_part, e.g. maker "A B", empty model, serial "7" and name "X"
        // give "SCREEN#A_B##7#X".
        display.device_id = "SCREEN#" + id_part(screen.manufacturer) + "#" + id_part(screen.model) +
                            "#" + id_part(screen.serial_number) + "#" + id_part(screen.name);
        return display;
    }
    return std::nullopt;
}

std::uint32_t screen_adapter_source::mode_count(std::uint32_t adapter)
{
    // An out-of-range adapter or a screen whose size Qt reports as empty offers no mode.
    if (adapter >= screens_.size() || screens_[adapter].pixel_size.isEmpty()) return 0;
    return 1;
}

std::expected<core::adapter_mode, core::adapter_status> screen_adapter_source::mode(
    std::uint32_t adapter, std::uint32_t index)
{
    // Going through mode_count also checks the adapter index, so screens_[adapter] is in range
    // below.
    if (index >= mode_count(adapter)) return std::unexpected(core::adapter_status_failed);
    const screen_data& screen = screens_[adapter];
    const double rate = screen.refresh_rate;
    return core::adapter_mode{
        static_cast<std::uint32_t>(screen.pixel_size.width()),
        static_cast<std::uint32_t>(screen.pixel_size.height()),
        rate > 0 && rate < 10000 ? static_cast<std::uint32_t>(std::lround(rate)) : 0u,
        core::d3d_helper::format_x8r8g8b8, 1};
}

core::adapter_source_factory screen_adapter_source::factory()
{
    // Each call of the factory makes a new source that is not fixed and reads Qt's screens on
    // open().
    return [] { return std::make_unique<screen_adapter_source>(); };
}

} // namespace morvek::gui
