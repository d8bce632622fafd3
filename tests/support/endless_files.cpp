#include "support/endless_files.h"

#include "support/folder_states.h"
#include "support/wait_bounds.h"

#include <cerrno>
#include <chrono>
#include <system_error>

#include <fcntl.h>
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

} // namespace morvek::test
