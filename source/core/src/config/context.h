#pragma once

#include "core/src/config/configuration.h"
#include "core/src/patch_info/patch_info.h"

#include <map>
#include <memory>

namespace morvek::core {

class account_list;
class component_version;
class optioninfo;
class sysinfo;

// The one holder of the launcher's long-lived core state. Always held by std::shared_ptr; its
// members hold only weak references back, so its ownership has no cycle. GUI thread only.
class context {
public:
    using component_version_map =
        std::map<patch_info::client_component_type, std::unique_ptr<component_version>>;

    // Builds, in order, the system information, the configuration, the server profiles and the
    // account list; the component versions start empty.
    static std::shared_ptr<context> create();
    // The same with the configuration's folders elsewhere, for tests.
    static std::shared_ptr<context> create(const configuration_locations& locations);

    ~context();
    context(const context&) = delete;
    context& operator=(const context&) = delete;

    // Valid while the caller holds a strong reference to the context.
    core::sysinfo* sysinfo() const { return sysinfo_.get(); }
    core::configuration* configuration() const { return configuration_.get(); }
    core::optioninfo* optioninfo() const { return optioninfo_.get(); }
    core::account_list* account_list() const { return account_list_.get(); }
    component_version_map& component_versions() { return component_versions_; }

private:
    context();

    std::unique_ptr<core::sysinfo> sysinfo_;
    std::unique_ptr<core::configuration> configuration_;
    std::unique_ptr<core::optioninfo> optioninfo_;
    std::unique_ptr<core::account_list> account_list_;
    component_version_map component_versions_;
};

} // namespace morvek::core
