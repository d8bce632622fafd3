#include "support/endless_files.h"

#include "support/folder_states.h"
#include "support/wait_bounds.h"

#include <cerrno>
#include <chrono>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvek::test {
namespace {

// Zeros made by the kernel and hashed with SHA-1 on one processor: its dedicated instructions
// reach about 2 GB/s, so four times that is out of any reader's reach.
constexpr std::int64_t fastest_reader_bytes_per_second = 8'000'000'000;
constexpr std::int64_t least_endless_size =
    fastest_reader_bytes_per_second * std::chrono::duration_cast<std::chrono::seconds>(held_past_the_bound).count();

std::string reason_of(int error_number)
{
    return std::error_code(error_number, std::system_category()).message();
}

// The growth's first step puts the end a second of the fastest reader away at once, so that a
// grower the machine keeps waiting a while still stays ahead; later steps keep that rate.
constexpr std::int64_t first_growth = fastest_reader_bytes_per_second;
constexpr int growth_step_ms = 10;

// Waits until handle is readable or the timeout (-1: none) passes; true when it is readable.
bool readable_within(int handle, int timeout_ms)
{
    pollfd watched{handle, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&watched, 1, timeout_ms);
        if (ready >= 0) return ready > 0;
        if (errno != EINTR) return true;
    }
}

} // namespace

std::expected<std::int64_t, std::string> make_endless_sparse_file(const std::filesystem::path& file)
{
    const int handle = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (handle < 0) return std::unexpected(reason_of(errno));
    // The largest size taken, between one known to be taken and one known not to be: file
    // systems differ (ext4 stops a block short of 16 TiB, tmpfs and xfs take exabytes).
    std::int64_t taken = 0;
    std::int64_t refused = std::int64_t{1} << 62;
    if (::ftruncate(handle, refused) == 0) taken = refused;
    while (refused - taken > 4096) {
        const auto size = taken + (refused - taken) / 2;
        if (::ftruncate(handle, size) == 0) {
            taken = size;
        } else if (errno == EFBIG || errno == EINVAL) {
            refused = size;
        } else {
            const auto error = errno;
            ::close(handle);
            return std::unexpected(reason_of(error));
        }
    }
    const bool made = ::ftruncate(handle, taken) == 0;
    const auto error = errno;
    ::close(handle);
    if (!made) return std::unexpected(reason_of(error));
    if (taken < least_endless_size) {
        return std::unexpected("the file system takes files of at most " + std::to_string(taken) +
                               " bytes, which a fast reader gets through within the tests' hold");
    }
    return taken;
}

held_fifo::held_fifo(std::filesystem::path file)
{
    if (!make_fifo(file)) {
        error_ = reason_of(errno);
        return;
    }
    // Read and write: an open for writing alone would wait for a reader.
    writer_ = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (writer_ < 0) error_ = reason_of(errno);
}

held_fifo::~held_fifo()
{
    if (writer_ >= 0) ::close(writer_);
}

file_reads::file_reads(const std::filesystem::path& file)
    : watch_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
{
    if (watch_ < 0 || ::inotify_add_watch(watch_, file.c_str(), IN_ACCESS) < 0) error_ = reason_of(errno);
}

file_reads::~file_reads()
{
    if (watch_ >= 0) ::close(watch_);
}

bool file_reads::wait_for_one(std::chrono::milliseconds limit) const
{
    return error_.empty() && readable_within(watch_, static_cast<int>(limit.count()));
}

growing_file::growing_file(std::filesystem::path file)
    : file_(std::move(file))
    , reads_(file_)
    , stopped_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (stopped_ < 0) error_ = reason_of(errno);
    if (!error().empty()) return;
    grower_ = std::jthread([this] { grow(); });
}

growing_file::~growing_file()
{
    stop();
    if (stopped_ >= 0) ::close(stopped_);
}

void growing_file::stop()
{
    if (!grower_.joinable()) return;
    const std::uint64_t once = 1;
    (void)::write(stopped_, &once, sizeof once);
    grower_.join();
}

void growing_file::grow()
{
    pollfd watched[2]{{stopped_, POLLIN, 0}, {reads_.descriptor(), POLLIN, 0}};
    while (::poll(watched, 2, -1) < 0 && errno == EINTR) {
    }
    if ((watched[0].revents & POLLIN) != 0) return;

    const int handle = ::open(file_.c_str(), O_WRONLY | O_CLOEXEC);
    struct stat found {};
    bool growing = handle >= 0 && ::fstat(handle, &found) == 0;
    const auto began = std::chrono::steady_clock::now();
    for (;;) {
        if (growing) {
            const std::chrono::duration<double> since = std::chrono::steady_clock::now() - began;
            const auto size = found.st_size + first_growth +
                              static_cast<std::int64_t>(since.count() * fastest_reader_bytes_per_second);
            // At the largest file the file system takes, the file stays as it is.
            growing = ::ftruncate(handle, size) == 0;
        }
        if (readable_within(stopped_, growing ? growth_step_ms : -1)) break;
    }
    if (handle >= 0) ::close(handle);
}

} // namespace morvek::test
