#pragma once

#include <cstdint>

namespace morvek::core {

// The updater's progress step, carried by its progress report.
using updater_step = std::int32_t;

namespace updater_steps {

inline constexpr updater_step idle = -2; // never started
inline constexpr updater_step failed = -1;
inline constexpr updater_step check_started = 0;
inline constexpr updater_step launcher_scanning = 1;
inline constexpr updater_step launcher_blocks = 2;
inline constexpr updater_step launcher_downloading = 3;
inline constexpr updater_step gamedata_started = 4;
inline constexpr updater_step gamedata_scanning = 5;
inline constexpr updater_step gamedata_blocks = 6;
inline constexpr updater_step finished = 7;

inline constexpr updater_step total = 7;

} // namespace updater_steps

} // namespace morvek::core
