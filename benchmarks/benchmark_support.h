#pragma once

// What every benchmark program here does alike: its lines, its clock, the machine's load beside
// its figures, and the patcher's folder layout with filters that manage every path.

#include "core/src/patch/file_filter.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace morvek::benchmark {

using clock_type = std::chrono::steady_clock;

// One line at a time, at once: a run of many minutes shows where it is.
inline void print(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

inline double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The one-minute load average as the system writes it: the other work that moves the figures.
inline std::string load_average()
{
    std::ifstream load("/proc/loadavg");
    std::string one_minute;
    load >> one_minute;
    return one_minute;
}

inline core::file_filter_list filters_managing(const char* pattern)
{
    nlohmann::json filters = nlohmann::json::array();
    filters.push_back({{"pattern", pattern}, {"type", "m"}});
    return **core::read_file_filters(filters);
}

inline core::file_filter_list manage_everything()
{
    return filters_managing(".*");
}

// Where the game data's local database lies below the launcher folder.
inline std::filesystem::path db_path_in(const std::filesystem::path& root)
{
    return root / "gamedata" / "quilmar-client.qldb";
}

} // namespace morvek::benchmark
