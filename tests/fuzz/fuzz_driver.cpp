/*
 * Reads every regular file in the target's seed folder, runs the target on each seed, then on
 * mutants until a count or a time is used up. Each run goes through run_one, which brackets the
 * runner with the guard's begin and end and reports broken rules and escaped exceptions. Accepted
 * inputs fill a pool of at most 256 that later mutants start from, while the partner of each
 * mutation is always a seed. replay prepares the target the same way and runs one saved input.
 */
#include "fuzz/fuzz_driver.h"

#include "fuzz/fuzz_guard.h"
#include "fuzz/fuzz_mutator.h"
#include "support/text_files.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace morvek::fuzz {
namespace {

namespace fs = std::filesystem;

// Inputs that a reader accepted, to mutate further; a full pool replaces one at random.
constexpr std::size_t pool_size = 256;

// Passing an error code makes a missing or unreadable folder give an empty list instead of
// throwing, which fuzz then reports.
std::vector<std::string> read_seeds(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        if (item.is_regular_file()) files.push_back(item.path());
    }
    // The directory's order is the file system's; a seed must name the same run everywhere.
    std::sort(files.begin(), files.end());
    std::vector<std::string> seeds;
    for (const auto& file : files) seeds.push_back(test::read_text(file));
    return seeds;
}

// The verdict stays refused when the runner throws; every catch reports to the guard, and end is
// still called afterwards.
verdict run_one(const fuzz_runner& runner, fuzz_guard& guard, const std::string& input, std::uint64_t number)
{
    guard.begin(input, number);
    verdict result = verdict::refused;
    try {
        result = runner(input);
    } catch (const fuzz_finding& broken) {
        guard.report(std::string("a rule was broken: ") + broken.what());
    } catch (const std::exception& escaped) {
        guard.report(std::string("an exception escaped the reader: ") + escaped.what());
    } catch (...) {
        guard.report("an exception of an unknown type escaped the reader");
    }
    guard.end();
    return result;
}

} // namespace

void fuzz(const fuzz_target& target, const fuzz_options& options)
{
    const auto seeds = read_seeds(options.seed_root / target.seed_folder);
    // An empty list must stop here, because every mutation below draws its partner, and sometimes
    // its base, from seeds.
    if (seeds.empty()) {
        std::fprintf(stderr, "fuzz %s: no seeds in %s\n", target.name.c_str(),
                     (options.seed_root / target.seed_folder).string().c_str());
        std::exit(EXIT_FAILURE);
    }
    const auto runner = target.prepare();
    fuzz_guard guard(target.name, options.finding_folder, options.input_limit);
    fuzz_mutator mutator(options.seed, target.dictionary, options.max_input_size);

    const auto start = std::chrono::steady_clock::now();
    std::uint64_t number = 0;
    std::uint64_t accepted = 0;
    std::size_t accepted_seeds = 0;
    std::vector<std::string> pool;
    // Seeds take the first input numbers, so mutants continue from seeds.size(); only accepted
    // seeds enter the pool.
    for (const auto& seed : seeds) {
        if (run_one(runner, guard, seed, number++) == verdict::accepted) {
            ++accepted_seeds;
            pool.push_back(seed);
        }
    }
    const auto time_left = [&] { return std::chrono::steady_clock::now() - start < options.duration; };
    // With a count set, the seeds are part of it: inputs of 1000 with 10 seeds leaves 990 mutants,
    // and the time is then ignored.
    while (options.inputs ? number < *options.inputs : time_left()) {
        // Now and then back to a seed, so that the pool cannot drift away from every valid shape.
        const bool from_seed = pool.empty() || mutator.below(4) == 0;
        const auto& base = from_seed ? seeds[mutator.below(seeds.size())] : pool[mutator.below(pool.size())];
        const auto& partner = seeds[mutator.below(seeds.size())];
        auto input = mutator.mutate(base, partner);
        if (run_one(runner, guard, input, number++) != verdict::accepted) continue;
        ++accepted;
        // Once the pool holds 256 inputs, each newly accepted one overwrites a slot chosen by the
        // mutator.
        if (pool.size() < pool_size) {
            pool.push_back(std::move(input));
        } else {
            pool[mutator.below(pool.size())] = std::move(input);
        }
    }
    // The summary is printed only after the loop ends without the process stopping.
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("fuzz %s: %llu inputs in %.1f s with seed %llu (%zu of %zu seeds and %llu mutants accepted); "
                "nothing found\n",
                target.name.c_str(), static_cast<unsigned long long>(number), seconds,
                static_cast<unsigned long long>(options.seed), accepted_seeds, seeds.size(),
                static_cast<unsigned long long>(accepted));
}

// The single input is numbered 0, and its verdict is printed instead of being counted.
void replay(const fuzz_target& target, const fs::path& input, const fuzz_options& options)
{
    const auto runner = target.prepare();
    fuzz_guard guard(target.name, options.finding_folder, options.input_limit);
    const auto result = run_one(runner, guard, test::read_text(input), 0);
    std::printf("fuzz %s: %s %s\n", target.name.c_str(), input.string().c_str(),
                result == verdict::accepted ? "accepted" : "refused");
}

} // namespace morvek::fuzz
