#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morvek::fuzz {

// What a reader made of one input: a value, or a clear error. Either is fine; the driver keeps the
// accepted inputs to mutate further, since they reach deeper into the reader.
enum class verdict { accepted, refused };

using fuzz_runner = std::function<verdict(const std::string& input)>;

// One reader under test. The runner is made once per run, with whatever fixture it needs
// (a temporary folder, a session).
struct fuzz_target {
    std::string name;
    // The folder below the seed folder with this target's seeds, one input a file.
    std::string seed_folder;
    // Pieces of the input's language that mutations put in.
    std::vector<std::string> dictionary;
    std::function<fuzz_runner()> prepare;
};

// A rule that an accepted input broke (a value that does not survive writing and reading again,
// a limit the reader should have kept); the driver reports it like a crash.
class fuzz_finding : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline void expect(bool holds, std::string_view rule)
{
    if (!holds) throw fuzz_finding(std::string(rule));
}

// A runner over one fixture of the type, made when the run starts; its read() takes each input.
template <typename Fixture>
std::function<fuzz_runner()> fixture_runner()
{
    return [] {
        auto fixture = std::make_shared<Fixture>();
        return fuzz_runner([fixture](const std::string& input) { return fixture->read(input); });
    };
}

fuzz_target patchdb_remote_target();
fuzz_target patchdb_local_target();
fuzz_target api_replies_target();
fuzz_target file_filters_target();
fuzz_target option_file_target();

// Tokens of JSON that every JSON target's dictionary starts with.
std::vector<std::string> json_tokens();

} // namespace morvek::fuzz
