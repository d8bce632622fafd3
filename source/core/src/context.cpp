#include "core/src/context.h"

#include "core/src/account_list.h"
#include "core/src/component_version.h"
#include "core/src/optioninfo.h"
#include "core/src/sysinfo.h"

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
