#pragma once

#include <cstdint>
#include <optional>

namespace morvek::test {

// A process's highest resident size ("VmHWM"), in bytes; nothing when it cannot be read, as when
// the process has ended.
std::optional<std::int64_t> peak_resident_bytes(long long pid);

// The highest resident memory of this process since the watch began, as the kernel counts it
// (its high-water mark, reset when the watch begins): what a download held at its worst, even
// when it was freed again before the test looks, however briefly it was held. The mark is the
// process's own, so one watch at a time.
class memory_watch {
public:
    memory_watch();
    memory_watch(const memory_watch&) = delete;
    memory_watch& operator=(const memory_watch&) = delete;

    // The highest resident size seen so far, less the size when the watch began.
    std::int64_t peak_growth() const;

    static std::int64_t resident_bytes();

private:
    std::int64_t base_ = 0;
};

} // namespace morvek::test
