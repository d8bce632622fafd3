#include <string_view>

namespace morvek::platform {

// There is no system debugger channel here; only the test hook sees these lines.
void write_to_debugger(std::string_view) {}

} // namespace morvek::platform
