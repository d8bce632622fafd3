#pragma once

// Files that a reader never gets to the end of while a test lasts: a test that must not wait for
// them judges what it watches by the bound of what must happen, with no delay to race.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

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

} // namespace morvek::test
