#include "platform/src/rights.h"

#include <unistd.h>

namespace morvek::platform {

// The super-user is the one account here that holds every right; there is no group or token to
// query, so the answer is always known.
std::expected<bool, rights_failure> is_admin_group_member()
{
    return ::geteuid() == 0;
}

std::expected<bool, rights_failure> is_token_elevated()
{
    return ::geteuid() == 0;
}

} // namespace morvek::platform
