#pragma once

#include "core/src/system/adapter_source.h"

#include <QSize>

#include <vector>

namespace morvek::gui {

// The graphics adapters where there is no Direct3D: one adapter per screen that Qt reports, with
// the screen's current mode as its only mode (Qt reports no other). The identity of an adapter is
// derived from the screen's name, maker, model and serial number, so it stays the same across runs
// and a saved device is found again.
class screen_adapter_source final : public core::adapter_source {
public:
    // What the source keeps of one screen; taken once by open(), so that one enumeration sees one
    // consistent set of screens.
    struct screen_data {
        QString name;
        QString manufacturer;
        QString model;
        QString serial_number;
        QSize pixel_size;
        double refresh_rate = 0;
    };

    screen_adapter_source() = default;
    // For tests: a fixed set of screens in place of the application's.
    explicit screen_adapter_source(std::vector<screen_data> screens);

    // Fails without a GUI application object, which is what owns the screens.
    core::adapter_status open() override;
    std::uint32_t adapter_count() override;
    std::expected<core::adapter_identifier, core::adapter_status> identify(
        std::uint32_t adapter) override;
    std::optional<core::display_device_info> first_display(const std::string& device_name) override;
    std::uint32_t mode_count(std::uint32_t adapter) override;
    std::expected<core::adapter_mode, core::adapter_status> mode(std::uint32_t adapter,
                                                                 std::uint32_t index) override;

    static core::adapter_source_factory factory();

private:
    std::vector<screen_data> screens_;
    bool fixed_ = false;
};

} // namespace morvek::gui
