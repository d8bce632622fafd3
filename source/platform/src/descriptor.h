#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <system_error>
#include <utility>

namespace morvek::platform {

// Closes a descriptor that open_regular_file or create_new_file gave and nobody took over.
void close_descriptor(int handle);

// Owns a descriptor that open_regular_file gave, and closes it when it goes: for a caller that
// reads and writes at offsets and so needs nothing a file object would add (each one adopted costs
// two more calls to learn its size and position).
class owned_descriptor {
public:
    owned_descriptor() = default;
    explicit owned_descriptor(int handle) noexcept : handle_(handle) {}
    ~owned_descriptor() { close_descriptor(handle_); }
    owned_descriptor(owned_descriptor&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    owned_descriptor& operator=(owned_descriptor&& other) noexcept
    {
        if (this != &other) close_descriptor(std::exchange(handle_, std::exchange(other.handle_, -1)));
        return *this;
    }
    owned_descriptor(const owned_descriptor&) = delete;
    owned_descriptor& operator=(const owned_descriptor&) = delete;

    int get() const noexcept { return handle_; }
    bool is_open() const noexcept { return handle_ >= 0; }
    void close() noexcept { close_descriptor(std::exchange(handle_, -1)); }

private:
    int handle_ = -1;
};

// Reads up to size bytes at the offset, without moving the descriptor's position; fewer only at
// the end of the file. The count read, or the reason a read failed.
std::expected<std::int64_t, std::error_code> read_at(int handle, std::int64_t offset, void* data, std::int64_t size);

// Writes all the bytes at the offset, without moving the descriptor's position, trying a short
// write again; the reason when a write stops for good.
std::error_code write_at(int handle, std::int64_t offset, const void* data, std::int64_t size);

// The same for pieces that follow each other in the file from the offset on: one call writes
// them all, where one a piece would cost a call each.
std::error_code write_at(int handle, std::int64_t offset, std::span<const std::span<const std::uint8_t>> pieces);

// Cuts or extends the file to the size; extended, it reads as zeros.
std::error_code resize_descriptor(int handle, std::int64_t size);

// Waits until what was written through the descriptor is on the disk (for a folder: its names).
std::error_code sync_descriptor(int handle);

// Runs open, a library's call that opens descriptors of its own without close-on-exec and takes no
// say in it, and makes close-on-exec every descriptor that was not open before, so that no program
// we start holds one.
void close_on_exec_what_opens(const std::function<void()>& open);

} // namespace morvek::platform
