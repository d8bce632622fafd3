// The readers of outside input under a deterministic fuzzer of our own; see "Fuzzing" in the
// README. Usage:
//   morvek_fuzz --target NAME|all [--seconds N] [--seed S] [--inputs N] [--input-limit-ms N]
//               [--max-size BYTES] [--seeds DIR] [--findings DIR]
//   morvek_fuzz --target NAME --replay FILE
//   morvek_fuzz --list

#include "fuzz/fuzz_driver.h"
#include "fuzz/fuzz_target.h"

#include "platform/src/debugger.h"
#include "utils/src/log/logger.h"

#include <QCoreApplication>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace morvek::fuzz;

// The order of this list is the order in which `--target all` runs the targets and `--list` prints
// them.
std::vector<fuzz_target> all_targets()
{
    return {patchdb_remote_target(), patchdb_local_target(), api_replies_target(), file_filters_target(),
            option_file_target()};
}

// Every command-line problem ends here with exit status 2, after the problem and the usage line
// are printed to stderr.
[[noreturn]] void usage(const char* problem)
{
    std::fprintf(stderr, "morvek_fuzz: %s\n", problem);
    std::fprintf(stderr, "usage: morvek_fuzz --target NAME|all [--seconds N] [--seed S] [--inputs N] "
                         "[--input-limit-ms N] [--max-size BYTES] [--seeds DIR] [--findings DIR] "
                         "[--replay FILE] | --list\n");
    std::exit(2);
}

std::uint64_t number(std::string_view text)
{
    std::uint64_t value = 0;
    // The whole text must be one unsigned number: "12x", an empty value, "-1" or anything above
    // 2^64−1 all lead to usage.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) usage("not a number");
    return value;
}

struct command {
    std::string target;
    std::optional<std::string> replay;
    bool list = false;
    fuzz_options options;
};

// Each option except --list consumes the next argument as its value. A repeated option keeps its
// last value.
command parse(int argc, char** argv)
{
    command parsed;
    // The built-in seed folder is the default, so a later --seeds replaces it.
    parsed.options.seed_root = MORVEK_FUZZ_SEED_DIR;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--list") {
            parsed.list = true;
            continue;
        }
        // This check comes before the option is recognized, so an unknown option given last is
        // reported as lacking its value.
        if (i + 1 >= argc) usage("an option lacks its value");
        const std::string_view value = argv[++i];
        if (option == "--target") {
            parsed.target = value;
        } else if (option == "--seconds") {
            parsed.options.duration = std::chrono::seconds(number(value));
        } else if (option == "--seed") {
            parsed.options.seed = number(value);
        } else if (option == "--inputs") {
            parsed.options.inputs = number(value);
        } else if (option == "--input-limit-ms") {
            parsed.options.input_limit = std::chrono::milliseconds(number(value));
        } else if (option == "--max-size") {
            parsed.options.max_input_size = number(value);
        } else if (option == "--seeds") {
            parsed.options.seed_root = value;
        } else if (option == "--findings") {
            parsed.options.finding_folder = value;
        } else if (option == "--replay") {
            parsed.replay = std::string(value);
        } else {
            usage("unknown option");
        }
    }
    return parsed;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto parsed = parse(argc, argv);
    const auto targets = all_targets();
    // --list prints only the target names and returns before the logger is set up or any target
    // runs.
    if (parsed.list) {
        for (const auto& target : targets) std::printf("%s\n", target.name.c_str());
        return 0;
    }
    // The readers log what they refuse; the lines are formatted and decorated as in the program,
    // then dropped.
    morvek::platform::set_debugger_hook([](std::string_view) {});
    morvek::utils::logger::instance().configure(static_cast<std::uint32_t>(morvek::utils::log_target::debugger));

    bool ran = false;
    for (const auto& target : targets) {
        // A target runs when its name matches, or when "all" is given without --replay. So "all
        // --replay FILE" runs nothing, `ran` stays false, and the command ends in usage.
        if (parsed.target != target.name && !(parsed.target == "all" && !parsed.replay)) continue;
        ran = true;
        if (parsed.replay) {
            replay(target, *parsed.replay, parsed.options);
        } else {
            fuzz(target, parsed.options);
        }
    }
    // Logging is switched off on every path that reaches here, including the one that then leaves
    // through usage.
    morvek::utils::logger::instance().configure(0);
    // This covers a misspelled name, a missing --target, and "all" combined with --replay.
    if (!ran) usage("no such target (see --list)");
    return 0;
}
