#pragma once

#include "utils/src/error.h"

#include <expected>
#include <string>
#include <system_error>

namespace morvek::core {

// What the patch-database and file-filter readers report: always parse_failed, with the reason.
struct patchdb_error {
    std::error_code code;
    std::string message;
};

inline std::unexpected<patchdb_error> patchdb_failure(std::string message)
{
    return std::unexpected(
        patchdb_error{utils::make_error_code(utils::error::parse_failed), std::move(message)});
}

} // namespace morvek::core
