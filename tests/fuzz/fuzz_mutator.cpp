#include "fuzz/fuzz_mutator.h"

#include <algorithm>
#include <array>

namespace morvek::fuzz {

fuzz_mutator::fuzz_mutator(std::uint64_t seed, std::vector<std::string> dictionary, std::size_t max_size)
    : random_(seed)
    , dictionary_(std::move(dictionary))
    , max_size_(max_size)
{
}

// Plain modulo rather than a standard distribution: the distributions' results differ between
// library implementations, and a seed must name the same run everywhere.
std::size_t fuzz_mutator::below(std::size_t bound)
{
    return static_cast<std::size_t>(random_() % bound);
}

std::string fuzz_mutator::mutate(const std::string& input, const std::string& other)
{
    std::string data = input;
    const auto count = 1 + below(6);
    for (std::size_t i = 0; i < count; ++i) {
        switch (below(data.empty() ? 3 : 10)) {
        case 0: insert_byte(data); break;
        case 1: insert_token(data); break;
        case 2: splice(data, other); break;
        case 3: flip_bit(data); break;
        case 4: set_byte(data); break;
        case 5: erase_range(data); break;
        case 6: duplicate_range(data); break;
        case 7: repeat_range(data); break;
        case 8: replace_with_token(data); break;
        default: insert_token(data); break;
        }
        if (data.size() > max_size_) data.resize(max_size_);
    }
    return data;
}

// Mostly a few bytes, sometimes many: small edits keep the structure, large ones cut through it.
std::size_t fuzz_mutator::short_length(std::size_t available)
{
    if (available == 0) return 0;
    const std::size_t limit = below(8) == 0 ? available : std::min<std::size_t>(available, 8);
    return 1 + below(limit);
}

char fuzz_mutator::interesting_byte()
{
    static constexpr std::array<char, 16> bytes = {'\0', '\xff', '\x7f', '\x80', '"', '\\', '{', '}',
                                                  '[',  ']',    '0',    '9',    '-', '.', '\n', '\xc3'};
    if (below(2) == 0) return bytes[below(bytes.size())];
    return static_cast<char>(below(256));
}

void fuzz_mutator::flip_bit(std::string& data)
{
    data[below(data.size())] ^= static_cast<char>(1u << below(8));
}

void fuzz_mutator::set_byte(std::string& data)
{
    data[below(data.size())] = interesting_byte();
}

void fuzz_mutator::insert_byte(std::string& data)
{
    data.insert(below(data.size() + 1), 1, interesting_byte());
}

void fuzz_mutator::erase_range(std::string& data)
{
    const auto at = below(data.size());
    data.erase(at, short_length(data.size() - at));
}

void fuzz_mutator::duplicate_range(std::string& data)
{
    const auto at = below(data.size());
    const auto piece = data.substr(at, short_length(data.size() - at));
    data.insert(below(data.size() + 1), piece);
}

void fuzz_mutator::repeat_range(std::string& data)
{
    const auto at = below(data.size());
    const auto piece = data.substr(at, 1 + below(std::min<std::size_t>(data.size() - at, 4)));
    // Mostly a few times; now and then up to 2^17 times, long enough for a path, a pattern or a
    // line far beyond every limit (such inputs are slow to read, so they stay the exception).
    const auto times = std::size_t{1} << (1 + below(below(4) == 0 ? 17 : 6));
    std::string repeated;
    repeated.reserve(std::min(max_size_, piece.size() * times));
    for (std::size_t i = 0; i < times && repeated.size() < max_size_; ++i) repeated += piece;
    data.insert(at, repeated);
}

void fuzz_mutator::insert_token(std::string& data)
{
    if (dictionary_.empty()) return insert_byte(data);
    data.insert(below(data.size() + 1), dictionary_[below(dictionary_.size())]);
}

void fuzz_mutator::replace_with_token(std::string& data)
{
    if (dictionary_.empty()) return set_byte(data);
    const auto at = below(data.size());
    data.replace(at, short_length(data.size() - at), dictionary_[below(dictionary_.size())]);
}

void fuzz_mutator::splice(std::string& data, const std::string& other)
{
    if (other.empty()) return insert_token(data);
    data = data.substr(0, below(data.size() + 1)) + other.substr(below(other.size()));
}

} // namespace morvek::fuzz
