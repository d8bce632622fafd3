#include "core/src/config/context.h"

#include "core/src/account/account_list.h"
#include "core/src/config/component_version.h"
#include "core/src/config/optioninfo.h"
#include "core/src/system/sysinfo.h"

namespace morvek::core {

context::context() = default;

// Members go in reverse order of declaration: versions, accounts, profiles, configuration,
// system information. Nothing is saved here.
context::~context() = default;

std::shared_ptr<context> context::create()
{
    return create(configuration_locations{});
}

std::shared_ptr<context> context::create(const configuration_locations& locations)
{
    std::shared_ptr<context> result(new context());
    result->sysinfo_ = std::make_unique<core::sysinfo>();
    result->configuration_ = std::make_unique<core::configuration>(result, locations);
    result->optioninfo_ = std::make_unique<core::optioninfo>(result);
    result->account_list_ = std::make_unique<core::account_list>();
    return result;
}

} // namespace morvek::core
