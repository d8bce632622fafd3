#pragma once

#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <system_error>

namespace morvek::platform {

struct c_stream_closer {
    void operator()(std::FILE* stream) const noexcept { std::fclose(stream); }
};

// A C stream, closed (its buffer written out first) when it goes.
using owned_c_stream = std::unique_ptr<std::FILE, c_stream_closer>;

// Opens the file as a buffered C stream in one of fopen's modes ("r", "a"...), shared as fopen
// shares it: other processes may read and write the file meanwhile. No program we start inherits
// it. The stream, or why the file could not be opened.
std::expected<owned_c_stream, std::error_code> open_c_stream(const std::filesystem::path& file, const char* mode);

} // namespace morvek::platform
