#include "core/src/patch/block_hasher.h"

#include "platform/src/file_io.h"
#include "platform/src/processors.h"
#include "utils/src/error.h"
#include "utils/src/text.h"

#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace morvek::core {

namespace {

// Reads are a few MiB: large enough that a read costs little beside hashing, small enough that
// several files can be in flight at once.
constexpr std::int64_t target_chunk_bytes = 4 * 1024 * 1024;
// The first read of a file hashed on the calling thread.
constexpr std::int64_t first_read_bytes = 64 * 1024;
// Block digests of a chunk are handed out in pieces of about this size.
constexpr std::int64_t target_piece_bytes = 1024 * 1024;
// Bytes read and waiting for their block digests, over all files.
constexpr std::int64_t buffer_budget_bytes = 128 * 1024 * 1024;
// A reader runs at most this many chunks ahead of the block digests of its file, so that the
// other threads hash each chunk while it is still in the processor's cache.
constexpr int chunks_ahead_per_reader = 2;

std::int64_t chunk_bytes_for(std::uint32_t block_size)
{
    const std::int64_t b = std::max<std::uint32_t>(block_size, 1);
    return b * std::max<std::int64_t>(1, target_chunk_bytes / b);
}

// Fills the buffer unless the file ends first; -1 on a read error.
std::int64_t read_fully(QFile& file, std::uint8_t* data, std::int64_t size)
{
    std::int64_t done = 0;
    while (done < size) {
        const auto got = file.read(reinterpret_cast<char*>(data + done), size - done);
        if (got < 0) return -1;
        if (got == 0) break;
        done += got;
    }
    return done;
}

void hash_blocks(const std::uint8_t* data, std::int64_t size, std::int64_t block_size,
                 utils::sha1_digest* out)
{
    for (std::int64_t offset = 0; offset < size; offset += block_size, ++out) {
        *out = utils::sha1_digest::of(data + offset,
                                      static_cast<std::size_t>(std::min(block_size, size - offset)));
    }
}

// Opened without waiting on a FIFO or a device that took the file's place since it was looked at.
bool open_for_hashing(QFile& file, const std::filesystem::path& path, hashed_file& result)
{
    auto reason = platform::open_as_regular_file(file, path, QIODevice::ReadOnly | QIODevice::Unbuffered);
    if (reason.empty()) return true;
    result.error = utils::make_error_code(utils::error::file_not_found);
    result.reason = std::move(reason);
    return false;
}

void fail_reading(const QFile& file, hashed_file& result)
{
    result.error = utils::make_error_code(utils::error::parse_failed);
    result.reason = platform::file_error_text(file);
}

} // namespace

hashed_file block_hasher::hash(const std::filesystem::path& path, std::uint32_t block_size)
{
    hashed_file result;
    QFile file(utils::to_qstring(path));
    if (!open_for_hashing(file, path, result)) return result;
    const std::int64_t b = std::max<std::uint32_t>(block_size, 1);
    // Most files are small: the first read is of a few blocks, and only a file that fills it gets
    // the whole chunk. The buffer is not zeroed; every byte used is read first.
    auto capacity = std::min(chunk_bytes_for(block_size), b * std::max<std::int64_t>(1, first_read_bytes / b));
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(capacity));
    while (true) {
        const auto got = read_fully(file, buffer.get(), capacity);
        if (got < 0) {
            fail_reading(file, result);
            return result;
        }
        if (got == 0) break;
        result.checksum.add_data(buffer.get(), static_cast<std::size_t>(got));
        const auto first = result.blocks.size();
        result.blocks.resize(first + static_cast<std::size_t>((got + b - 1) / b));
        hash_blocks(buffer.get(), got, b, result.blocks.data() + first);
        result.size += got;
        if (got < capacity) break;
        if (capacity < chunk_bytes_for(block_size)) {
            capacity = chunk_bytes_for(block_size);
            buffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(capacity));
        }
    }
    result.checksum.finalize();
    return result;
}

struct block_hasher::pool {
    struct file_job;

    struct chunk {
        // Not zeroed: every byte used is read from the file first.
        std::unique_ptr<std::uint8_t[]> buffer;
        int pieces_left = 0;
        // The block digests of this chunk; handed to the file once its pieces are done.
        std::vector<utils::sha1_digest> digests;
        file_job* job = nullptr;
        std::size_t sequence = 0;
    };

    struct piece {
        chunk* source;
        std::int64_t offset;
        std::int64_t size;
        utils::sha1_digest* out;
    };

    struct file_job {
        std::filesystem::path path;
        // Block digests by chunk number, as the chunks finish.
        std::vector<std::vector<utils::sha1_digest>> chunk_digests;
        int chunks_left = 0;
        std::optional<hashed_file> result;
    };

    pool(std::vector<std::filesystem::path> paths, std::uint32_t block_size, unsigned thread_count)
        : block_size(std::max<std::uint32_t>(block_size, 1)), chunk_size(chunk_bytes_for(block_size)),
          jobs(paths.size())
    {
        for (std::size_t i = 0; i < paths.size(); ++i) jobs[i].path = std::move(paths[i]);
        if (thread_count == 0) thread_count = platform::usable_processors();
        // Large blocks mean large chunks; fewer files are read at once so the buffers stay in budget.
        max_readers = static_cast<unsigned>(
            std::clamp<std::int64_t>(buffer_budget_bytes / chunk_size, 1, std::max(thread_count, 1u)));
        blocks_per_piece = std::max<std::int64_t>(1, target_piece_bytes / this->block_size);
        helpers = thread_count > 1;
        threads.reserve(thread_count);
        for (unsigned i = 0; i < thread_count; ++i) threads.emplace_back([this] { run(); });
    }

    ~pool()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (auto& thread : threads) thread.join();
    }

    void run()
    {
        std::unique_lock lock(mutex);
        while (true) {
            if (!pieces.empty()) {
                run_one_piece(lock);
                continue;
            }
            if (stopping) return;
            if (next_job < jobs.size() && active_readers < max_readers) {
                auto& job = jobs[next_job++];
                ++active_readers;
                lock.unlock();
                read_file(job);
                lock.lock();
                --active_readers;
                wake.notify_all();
                continue;
            }
            if (next_job >= jobs.size() && active_readers == 0) return;
            wake.wait(lock);
        }
    }

    // Called with the lock held; returns with it held.
    void run_one_piece(std::unique_lock<std::mutex>& lock)
    {
        const auto task = pieces.front();
        pieces.pop_front();
        lock.unlock();
        hash_blocks(task.source->buffer.get() + task.offset, task.size, block_size, task.out);
        lock.lock();
        if (--task.source->pieces_left == 0) finish_chunk(task.source);
        wake.notify_all();
    }

    // Waits, doing other pieces meanwhile, until the predicate holds. Lock held throughout.
    template <typename Predicate>
    void help_until(std::unique_lock<std::mutex>& lock, Predicate done)
    {
        while (!done()) {
            if (!pieces.empty()) {
                run_one_piece(lock);
            } else {
                wake.wait(lock);
            }
        }
    }

    chunk* acquire_chunk(std::unique_lock<std::mutex>& lock, file_job& job)
    {
        help_until(lock, [&] {
            return job.chunks_left == 0
                || (job.chunks_left < chunks_ahead_per_reader && in_flight + chunk_size <= buffer_budget_bytes);
        });
        in_flight += chunk_size;
        chunk* c = nullptr;
        if (!free_chunks.empty()) {
            c = free_chunks.back();
            free_chunks.pop_back();
        } else {
            all_chunks.push_back(std::make_unique<chunk>());
            c = all_chunks.back().get();
            c->buffer.reset(new std::uint8_t[static_cast<std::size_t>(chunk_size)]);
        }
        c->pieces_left = 0;
        c->job = &job;
        c->sequence = job.chunk_digests.size();
        job.chunk_digests.emplace_back();
        ++job.chunks_left;
        return c;
    }

    // Lock held.
    void finish_chunk(chunk* c)
    {
        c->job->chunk_digests[c->sequence] = std::move(c->digests);
        c->digests = {};
        --c->job->chunks_left;
        in_flight -= chunk_size;
        free_chunks.push_back(c);
    }

    void read_file(file_job& job)
    {
        hashed_file result;
        QFile file(utils::to_qstring(job.path));
        if (!open_for_hashing(file, job.path, result)) {
            publish(job, std::move(result));
            return;
        }
        // A file of one chunk or less is not worth spreading.
        const bool spread = helpers && file.size() > chunk_size;
        std::unique_lock lock(mutex);
        while (!stopping) {
            chunk* c = acquire_chunk(lock, job);
            lock.unlock();
            const auto got = read_fully(file, c->buffer.get(), chunk_size);
            if (got > 0) result.checksum.add_data(c->buffer.get(), static_cast<std::size_t>(got));
            const auto count = got > 0 ? (got + block_size - 1) / block_size : 0;
            c->digests.resize(static_cast<std::size_t>(count));
            if (got > 0 && !spread) hash_blocks(c->buffer.get(), got, block_size, c->digests.data());
            lock.lock();
            if (got > 0 && spread) {
                for (std::int64_t i = 0; i < count; i += blocks_per_piece) {
                    const auto offset = i * block_size;
                    pieces.push_back(piece{c, offset, std::min(blocks_per_piece * block_size, got - offset),
                                           c->digests.data() + i});
                    ++c->pieces_left;
                }
                wake.notify_all();
            } else {
                finish_chunk(c);
            }
            if (got < 0) fail_reading(file, result);
            if (got <= 0) break;
            result.size += got;
            if (got < chunk_size) break;
        }
        help_until(lock, [&] { return job.chunks_left == 0; });
        lock.unlock();
        if (!result.error) {
            result.checksum.finalize();
            std::size_t total = 0;
            for (const auto& digests : job.chunk_digests) total += digests.size();
            result.blocks.reserve(total);
            for (auto& digests : job.chunk_digests) {
                std::move(digests.begin(), digests.end(), std::back_inserter(result.blocks));
            }
        }
        job.chunk_digests.clear();
        publish(job, std::move(result));
    }

    void publish(file_job& job, hashed_file result)
    {
        {
            std::lock_guard lock(mutex);
            job.result = std::move(result);
        }
        wake.notify_all();
    }

    hashed_file take(std::size_t index)
    {
        std::unique_lock lock(mutex);
        auto& job = jobs.at(index);
        // The caller would only wait here, so it hashes pieces meanwhile.
        help_until(lock, [&] { return job.result.has_value(); });
        auto result = std::move(*job.result);
        job.result.reset();
        return result;
    }

    const std::int64_t block_size;
    const std::int64_t chunk_size;
    std::int64_t blocks_per_piece = 1;
    unsigned max_readers = 1;
    // Set before the threads start; only then is a file worth spreading over them.
    bool helpers = false;

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<file_job> jobs;
    std::size_t next_job = 0;
    unsigned active_readers = 0;
    std::deque<piece> pieces;
    std::vector<std::unique_ptr<chunk>> all_chunks;
    std::vector<chunk*> free_chunks;
    std::int64_t in_flight = 0;
    bool stopping = false;
    std::vector<std::thread> threads;
};

block_hasher::block_hasher(std::vector<std::filesystem::path> files, std::uint32_t block_size, unsigned threads)
    : pool_(std::make_unique<pool>(std::move(files), block_size, threads))
{
}

block_hasher::~block_hasher() = default;

std::size_t block_hasher::size() const noexcept
{
    return pool_->jobs.size();
}

unsigned block_hasher::thread_count() const noexcept
{
    return static_cast<unsigned>(pool_->threads.size());
}

hashed_file block_hasher::take(std::size_t index)
{
    return pool_->take(index);
}

} // namespace morvek::core
