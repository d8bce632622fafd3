#pragma once

#include "core/src/config/option_data.h"
#include "core/src/config/server_profile.h"
#include "utils/src/error.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace morvek::core {

class context;

// The selectable game servers with the current one, and the game client's option file. Built
// with the built-in profile and no current profile. GUI thread only.
class optioninfo {
public:
    using option_data = core::option_data;

    explicit optioninfo(std::weak_ptr<context> owner);
    optioninfo(const optioninfo&) = delete;
    optioninfo& operator=(const optioninfo&) = delete;

    void add_profile(const std::string& name, const std::string& argument,
                     const std::string& web_host, const std::string& program,
                     const std::string& data_pack);
    const std::vector<std::shared_ptr<server_profile>>& profiles() const { return profiles_; }
    std::weak_ptr<server_profile> current_profile() const { return current_; }
    // Makes a profile of the list current, hands its argument to the configuration and saves
    // it. A profile from elsewhere, or a context that is gone, changes nothing.
    void select_profile(const std::shared_ptr<server_profile>& profile);

    static utils::result<option_data> load(const std::filesystem::path& path);
    static utils::result<void> save(const option_data& data, const std::filesystem::path& path);

private:
    std::vector<std::shared_ptr<server_profile>> profiles_;
    std::weak_ptr<server_profile> current_;
    std::weak_ptr<context> context_;
};

} // namespace morvek::core
