/*
 * Holds enumeration bits in one 32-bit value: a single enumerator converts to a set implicitly,
 * while a raw number needs the explicit constructor, and value() gives the raw number back.
 */
#pragma once

#include <cstdint>
#include <type_traits>

namespace morvek::utils {

// A 32-bit set of the bits of an enumeration whose values are single bits.
template <typename Enum>
class flags {
public:
    using value_type = std::uint32_t;

    constexpr flags() noexcept = default;
    constexpr flags(Enum bit) noexcept : value_(static_cast<value_type>(bit)) {}
    constexpr explicit flags(value_type value) noexcept : value_(value) {}

    constexpr value_type value() const noexcept { return value_; }
    constexpr bool empty() const noexcept { return value_ == 0; }
    constexpr bool test(Enum bit) const noexcept
    {
        // True when the argument shares any bit with the set, which for a multi-bit argument means
        // any one of its bits.
        return (value_ & static_cast<value_type>(bit)) != 0;
    }
    constexpr flags& set(Enum bit, bool on = true) noexcept
    {
        if (on) value_ |= static_cast<value_type>(bit);
        else value_ &= ~static_cast<value_type>(bit);
        return *this;
    }
    constexpr flags& operator|=(flags other) noexcept
    {
        value_ |= other.value_;
        return *this;
    }
    constexpr friend flags operator|(flags a, flags b) noexcept { return flags(a.value_ | b.value_); }
    constexpr friend flags operator&(flags a, flags b) noexcept { return flags(a.value_ & b.value_); }
    constexpr friend bool operator==(flags a, flags b) noexcept = default;

private:
    value_type value_ = 0;
};

} // namespace morvek::utils
