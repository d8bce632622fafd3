#pragma once

// The typed records of the web API's replies. The readers of api_readers.cpp build them from the
// JSON members "accountinfo", "patchinfo" and "tokeninfo"; the client's reply signals carry them
// inside std::optional.

#include "core/src/update/clientupdate_shortdata.h"
#include "core/src/account/job_id.h"
#include "core/src/patch_info/patch_info.h"

#include <QMetaType>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace morvek::app {

// One game account: aid, uid, level, state, count, sex, online.
using r_gameaccount_info = std::tuple<int, std::string, int, int, int, char, bool>;

// One character: cid, (aid, slot), name, (blevel, jlevel, job), (hstyle, hcolor, ccolor, skin),
// sex, online, gmlevel, state.
using r_character_info =
    std::tuple<int, std::pair<int, int>, std::string, std::tuple<int, int, core::game::job_id>,
               std::tuple<int, int, int, int>, char, bool, int, int>;

// The master account: mid, email, displayname, game accounts, characters.
using r_accountlist_info = std::tuple<int, std::string, std::string,
                                      std::vector<r_gameaccount_info>, std::vector<r_character_info>>;

using r_server_status_map = std::map<core::patch_info::server_type, core::patch_info::online_status>;
using r_server_notice = std::pair<core::patch_info::server_mode, std::string>;

// The patch information: servers, notice (mode, text), update summary.
using r_patch_info = std::tuple<r_server_status_map, r_server_notice, core::clientupdate_shortdata>;

// A game token: (uid, token).
using r_token_data = std::pair<std::string, std::string>;

} // namespace morvek::app

Q_DECLARE_METATYPE(std::optional<morvek::app::r_patch_info>)
Q_DECLARE_METATYPE(std::optional<morvek::app::r_accountlist_info>)
Q_DECLARE_METATYPE(std::optional<morvek::app::r_token_data>)
