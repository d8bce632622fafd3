#pragma once

#include <cstdint>

namespace morvek::core::game {

// A character's job as the web API reports it. The service defines the numbers; the launcher
// carries any value through unchanged and only names the ones its job-name table knows.
enum class job_id : std::int32_t {};

} // namespace morvek::core::game
