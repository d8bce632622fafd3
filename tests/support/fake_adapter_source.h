#pragma once

#include "core/src/system/adapter_source.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvek::test {

// One scripted adapter: what identify, first_display and mode answer for it.
struct fake_adapter {
    std::expected<core::adapter_identifier, core::adapter_status> identifier;
    std::optional<core::display_device_info> display;
    std::vector<std::expected<core::adapter_mode, core::adapter_status>> modes;
};

// A progressive desktop-format mode.
core::adapter_mode fake_mode(std::uint32_t width, std::uint32_t height,
                             std::uint32_t refresh_rate = 60);

// An adapter with a display, whose GUID's first field is guid_seed and whose other texts derive
// from name ("\\.\" + name, description "<name> adapter", monitor id "MONITOR#<name>").
fake_adapter make_fake_adapter(const std::string& name, std::uint32_t guid_seed,
                               std::vector<core::adapter_mode> modes);

// The adapter source of tests: answers from the script and counts how often it was made and opened.
class fake_adapter_source final : public core::adapter_source {
public:
    explicit fake_adapter_source(std::vector<fake_adapter> adapters,
                                 core::adapter_status open_status = core::adapter_status_ok);

    core::adapter_status open() override;
    std::uint32_t adapter_count() override;
    std::expected<core::adapter_identifier, core::adapter_status> identify(
        std::uint32_t adapter) override;
    std::optional<core::display_device_info> first_display(const std::string& device_name) override;
    std::uint32_t mode_count(std::uint32_t adapter) override;
    std::expected<core::adapter_mode, core::adapter_status> mode(std::uint32_t adapter,
                                                                 std::uint32_t index) override;

    // A factory that hands out a new source over a copy of the script each time; *made counts them.
    static core::adapter_source_factory factory(std::vector<fake_adapter> adapters,
                                                std::shared_ptr<int> made = {});

private:
    std::vector<fake_adapter> adapters_;
    core::adapter_status open_status_;
};

} // namespace morvek::test
