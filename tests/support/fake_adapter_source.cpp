/*
 * Serves scripted display adapters to code that asks an adapter source. make_fake_adapter and
 * fake_mode build the script, fake_adapter_source answers each query from its own copy of it, and
 * factory hands out a fresh source per call. Indexes past the script give adapter_status_failed or
 * a count of zero.
 */
#include "support/fake_adapter_source.h"

namespace morvek::test {

core::adapter_mode fake_mode(std::uint32_t width, std::uint32_t height, std::uint32_t refresh_rate)
{
    return {width, height, refresh_rate, 22, 1};
}

// Only guid_seed varies the GUID, so adapters made with the same seed share one identifier. For
// name "gpu" the device is "\\.\gpu" and its monitor "\\.\gpu\Monitor0".
fake_adapter make_fake_adapter(const std::string& name, std::uint32_t guid_seed,
                               std::vector<core::adapter_mode> modes)
{
    core::adapter_identifier identifier;
    identifier.description = name + " adapter";
    identifier.device_name = "\\\\.\\" + name;
    identifier.driver = "fake.so";
    identifier.device_identifier.data1 = guid_seed;
    identifier.device_identifier.data2 = 0x1234;
    identifier.device_identifier.data3 = 0x5678;
    identifier.device_identifier.data4 = {1, 2, 3, 4, 5, 6, 7, 8};

    core::display_device_info display;
    display.device_name = identifier.device_name + "\\Monitor0";
    display.device_string = name + " monitor";
    display.device_id = "MONITOR#" + name;

    // Each plain mode becomes a successful expected in modes.
    fake_adapter adapter{identifier, display, {}};
    for (const auto& mode : modes) adapter.modes.emplace_back(mode);
    return adapter;
}

fake_adapter_source::fake_adapter_source(std::vector<fake_adapter> adapters,
                                         core::adapter_status open_status)
    : adapters_(std::move(adapters)), open_status_(open_status)
{
}

core::adapter_status fake_adapter_source::open() { return open_status_; }

std::uint32_t fake_adapter_source::adapter_count()
{
    return static_cast<std::uint32_t>(adapters_.size());
}

std::expected<core::adapter_identifier, core::adapter_status> fake_adapter_source::identify(
    std::uint32_t adapter)
{
    // A scripted error identifier is returned as it stands; only an index past the script becomes
    // adapter_status_failed.
    if (adapter >= adapters_.size()) return std::unexpected(core::adapter_status_failed);
    return adapters_[adapter].identifier;
}

std::optional<core::display_device_info> fake_adapter_source::first_display(
    const std::string& device_name)
{
    // Adapters whose identifier holds an error are skipped, and with two matching device names the
    // first one wins.
    for (const auto& adapter : adapters_) {
        if (adapter.identifier && adapter.identifier->device_name == device_name)
            return adapter.display;
    }
    return std::nullopt;
}

std::uint32_t fake_adapter_source::mode_count(std::uint32_t adapter)
{
    if (adapter >= adapters_.size()) return 0;
    return static_cast<std::uint32_t>(adapters_[adapter].modes.size());
}

std::expected<core::adapter_mode, core::adapter_status> fake_adapter_source::mode(
    std::uint32_t adapter, std::uint32_t index)
{
    // A mode scripted as an error is passed back unchanged.
    if (adapter >= adapters_.size() || index >= adapters_[adapter].modes.size())
        return std::unexpected(core::adapter_status_failed);
    return adapters_[adapter].modes[index];
}

core::adapter_source_factory fake_adapter_source::factory(std::vector<fake_adapter> adapters,
                                                          std::shared_ptr<int> made)
{
    // The capture keeps one script; each call copies it into a new source with the default open
    // status, and a null made skips the count.
    return [adapters = std::move(adapters), made]() -> std::unique_ptr<core::adapter_source> {
        if (made) ++*made;
        return std::make_unique<fake_adapter_source>(adapters);
    };
}

} // namespace morvek::test
