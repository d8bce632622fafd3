#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace morvek::core {

// The installed and the announced version of one client component, for the panels and the report.
class component_version {
public:
    // id: a patch_info::client_component_type value.
    component_version(std::uint32_t id, std::string name);

    std::uint32_t id() const { return id_; }
    const std::string& name() const { return name_; }
    bool is_dirty() const { return is_dirty_; }
    const std::optional<std::string>& current() const { return current_; }
    const std::optional<std::string>& expected() const { return expected_; }

    // A component without a current version cannot be dirty.
    void set_current(std::optional<std::string> current, bool is_dirty);
    void set_expected(std::optional<std::string> expected);

    // "<name>:\nVersion: <current>[-dirty] (<expected>)\n" and a line of 80 "=".
    std::string report_text() const;

private:
    std::uint32_t id_;
    std::string name_;
    bool is_dirty_ = false;
    std::optional<std::string> current_;
    std::optional<std::string> expected_;
};

} // namespace morvek::core
