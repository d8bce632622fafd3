#pragma once

#include <cstdint>
#include <expected>

namespace morvek::platform {

// Why a rights question has no answer: the step that failed and the system's error number.
struct rights_failure {
    enum class step {
        admin_group_lookup,
        membership_check,
        token_query,
        token_check,
    };
    step failed_step;
    std::uint32_t system_error;
};

// Whether the process belongs to the administrators (on Linux: runs as the super-user).
std::expected<bool, rights_failure> is_admin_group_member();

// Whether the process runs with raised rights (on Linux: an effective user id of 0).
std::expected<bool, rights_failure> is_token_elevated();

} // namespace morvek::platform
