#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace morvek::fuzz {

// Makes new inputs from old ones: bit flips, bytes inserted, erased or duplicated, a range repeated
// many times over (to reach the lengths where readers used to break), two inputs spliced, and
// tokens of the target's own language put in. Everything follows from the seed, so a run can be
// repeated exactly.
class fuzz_mutator {
public:
    fuzz_mutator(std::uint64_t seed, std::vector<std::string> dictionary, std::size_t max_size);

    // One to six mutations stacked on the input; `other` is the partner of a splice.
    std::string mutate(const std::string& input, const std::string& other);

    // A number below the bound (which must not be 0).
    std::size_t below(std::size_t bound);

private:
    void flip_bit(std::string& data);
    void set_byte(std::string& data);
    void insert_byte(std::string& data);
    void erase_range(std::string& data);
    void duplicate_range(std::string& data);
    void repeat_range(std::string& data);
    void insert_token(std::string& data);
    void replace_with_token(std::string& data);
    void splice(std::string& data, const std::string& other);

    std::size_t short_length(std::size_t available);
    char interesting_byte();

    std::mt19937_64 random_;
    std::vector<std::string> dictionary_;
    std::size_t max_size_;
};

} // namespace morvek::fuzz
