#pragma once

#include "fuzz/fuzz_target.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace morvek::fuzz {

struct fuzz_options {
    std::uint64_t seed = 1;
    std::chrono::milliseconds duration{3000};
    // Stops after this many inputs, whatever the time: a run of a seed can be repeated exactly.
    std::optional<std::uint64_t> inputs;
    std::chrono::milliseconds input_limit{10000};
    std::size_t max_input_size = 256 * 1024;
    std::filesystem::path seed_root;
    std::filesystem::path finding_folder = ".";
};

// Runs the target on its seeds, then on mutants of them until the time or the count is used up.
// Returns normally only when nothing was found; a finding ends the process.
void fuzz(const fuzz_target& target, const fuzz_options& options);

// Runs the target once on a saved input.
void replay(const fuzz_target& target, const std::filesystem::path& input, const fuzz_options& options);

} // namespace morvek::fuzz
