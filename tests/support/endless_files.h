#pragma once

// Files that a reader never gets to the end of while a test lasts: a test that must not wait for
// them judges what it watches by the bound of what must happen, with no delay to race.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <thread>

namespace morvek::test {

// Makes file a sparse file as large as its file system takes: nothing is written and no disk is
// used, yet reading it through takes longer than held_past_the_bound even at a rate no reader on
// one processor reaches. Its size, or why the file system takes no file large enough.
std::expected<std::int64_t, std::string> make_endless_sparse_file(const std::filesystem::path& file);

// A FIFO made at file, held open for writing by the holder as long as it lives and never written
// to: a reader that waited in open would wait as long, and so would one that waited in read.
class held_fifo {
public:
    explicit held_fifo(std::filesystem::path file);
    ~held_fifo();
    held_fifo(const held_fifo&) = delete;
    held_fifo& operator=(const held_fifo&) = delete;

    // Empty when the FIFO is made and held, else why not.
    const std::string& error() const { return error_; }

private:
    int writer_ = -1;
    std::string error_;
};

// The reads of a file from the watch's making on: a test sees that a reader is under way without
// waiting a while for it.
class file_reads {
public:
    explicit file_reads(const std::filesystem::path& file);
    ~file_reads();
    file_reads(const file_reads&) = delete;
    file_reads& operator=(const file_reads&) = delete;

    // Empty when the file is watched, else why not.
    const std::string& error() const { return error_; }
    // Until the file has been read, or the limit passes; true when it has been.
    bool wait_for_one(std::chrono::milliseconds limit) const;
    // Readable once the file has been read, for a wait beside others.
    int descriptor() const { return watch_; }

private:
    int watch_ = -1;
    std::string error_;
};

// Another program appending to an existing file: from the first read after the holder is made,
// the file grows faster than any reader gets through it (sparse, so no disk is used), until the
// holder is stopped or goes. A reader that reads to the end it finds never gets there; what was
// in the file before the first read stays as it was.
class growing_file {
public:
    explicit growing_file(std::filesystem::path file);
    ~growing_file();
    growing_file(const growing_file&) = delete;
    growing_file& operator=(const growing_file&) = delete;

    // Empty when the file is watched for its first read, else why not.
    const std::string& error() const { return error_.empty() ? reads_.error() : error_; }
    // Ends the growth and waits for it: the file then keeps the size it had reached.
    void stop();

private:
    void grow();

    std::filesystem::path file_;
    file_reads reads_;
    int stopped_ = -1; // tells the grower to stop
    std::string error_;
    std::jthread grower_;
};

} // namespace morvek::test
