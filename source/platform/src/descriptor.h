#pragma once

#include <cstdint>
#include <system_error>

namespace morvek::platform {

// Closes a descriptor that open_regular_file or create_new_file gave and nobody took over.
void close_descriptor(int handle);

// Writes all the bytes at the offset, without moving the descriptor's position, trying a short
// write again; the reason when a write stops for good.
std::error_code write_at(int handle, std::int64_t offset, const void* data, std::int64_t size);

// Cuts or extends the file to the size; extended, it reads as zeros.
std::error_code resize_descriptor(int handle, std::int64_t size);

} // namespace morvek::platform
