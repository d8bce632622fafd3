/*
 * Keeps the server profiles, led by the built-in one, and the current one as a weak reference into
 * that list. Selecting a profile passes its argument to the owning context's configuration and
 * saves it. Loading and saving the option file pass straight to load_option_file and
 * save_option_file.
 */
#include "core/src/config/optioninfo.h"

#include "core/src/crypto/builtin_text.h"
#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/config/game_client.h"
#include "core/src/config/option_file.h"
#include "core/src/config/service_hosts.h"

#include <algorithm>

namespace morvek::core {

optioninfo::optioninfo(std::weak_ptr<context> owner) : context_(std::move(owner))
{
    add_profile("Quilmar Online", builtin::profile_argument(), service_hosts::web_host(),
                game_client::executable_name(), "");
}

void optioninfo::add_profile(const std::string& name, const std::string& argument,
                             const std::string& web_host, const std::string& program,
                             const std::string& data_pack)
{
    profiles_.push_back(std::make_shared<server_profile>(
        server_profile{name, argument, web_host, program, data_pack}));
}

void optioninfo::select_profile(const std::shared_ptr<server_profile>& profile)
{
    // Compared by pointer: a profile with equal fields that is not an entry of the list is
    // refused.
    if (std::find(profiles_.begin(), profiles_.end(), profile) == profiles_.end()) return;
    const auto owner = context_.lock();
    if (!owner) return;
    // Set only after the context is known to live, so a refused call keeps the old current
    // profile.
    current_ = profile;
    owner->configuration()->set_profile_argument(profile->argument);
    owner->configuration()->save();
}

utils::result<optioninfo::option_data> optioninfo::load(const std::filesystem::path& path)
{
    return load_option_file(path);
}

utils::result<void> optioninfo::save(const option_data& data, const std::filesystem::path& path)
{
    return save_option_file(data, path);
}

} // namespace morvek::core
