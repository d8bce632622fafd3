#include "platform/src/sign_of_life.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvek::platform {
namespace {

int channel = -1;

} // namespace

void take_sign_of_life_channel()
{
    const std::string name(sign_of_life_variable);
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return;
    const std::string_view text(value);
    int handle = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), handle);
    ::unsetenv(name.c_str());
    // The standard streams are never a channel, and stay what they are for every program.
    if (error != std::errc() || end != text.data() + text.size() || handle < 3) return;
    // Whatever the number names was handed to this process as a starter's channel, not to the
    // programs it starts: none gets it, in any way, whether it is taken or not.
    if (::fcntl(handle, F_SETFD, FD_CLOEXEC) != 0) return;
    // Only a pipe is written to: a number that came from elsewhere may name any file.
    struct stat info {};
    if (::fstat(handle, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
    channel = handle;
}

void report_sign_of_life()
{
    if (channel < 0) return;
    const char alive = '1';
    // The starter may have given up and ended: the write then fails, and SIGPIPE is ignored.
    while (::write(channel, &alive, 1) < 0 && errno == EINTR) {
    }
    ::close(channel);
    channel = -1;
}

} // namespace morvek::platform
