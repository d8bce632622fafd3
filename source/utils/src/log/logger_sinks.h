#pragma once

#include "utils/src/log/line_decorators.h"
#include "utils/src/log/log_record.h"
#include "platform/src/c_stream.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace morvek::utils {

enum class log_sink_type : std::uint32_t {
    daily_file = 2,
    session_file = 3,
    daily_tagged_file = 4,
    named_file = 5,
    console = 6,
    debugger = 7,
};

class log_sink {
public:
    explicit log_sink(log_sink_type type) : type_(type) {}
    virtual ~log_sink() = default;
    log_sink(const log_sink&) = delete;
    log_sink& operator=(const log_sink&) = delete;

    virtual void write(const log_record& record) = 0;

    void add_decorator(std::unique_ptr<line_decorator> decorator);
    // Decorates the record's text and writes it, when the level passes the mask.
    void dispatch(log_record& record);
    void set_level_mask(std::uint32_t mask) { level_mask_ = mask; }
    std::uint32_t level_mask() const { return level_mask_; }
    log_sink_type type() const { return type_; }

private:
    log_sink_type type_;
    std::uint32_t level_mask_ = 63;
    std::vector<std::unique_ptr<line_decorator>> decorators_;
};

class console_sink final : public log_sink {
public:
    console_sink() : log_sink(log_sink_type::console) {}
    void write(const log_record& record) override;
};

class debugger_sink final : public log_sink {
public:
    debugger_sink() : log_sink(log_sink_type::debugger) {}
    void write(const log_record& record) override;
};

class file_sink : public log_sink {
public:
    explicit file_sink(log_sink_type type) : log_sink(type) {}

    void write(const log_record& record) override;
    virtual void set_name(const std::string& name) = 0;

    void set_directory(const std::filesystem::path& directory) { directory_ = directory; }
    void set_flush_level(std::uint32_t level) { flush_level_ = level; }
    // Creates the folder and opens the file for appending; false (and a warning) on failure.
    bool open();
    bool is_open() const { return stream_ != nullptr; }
    // Deletes this sink's own old files: regular files with a removable extension and the prefix,
    // last written at least the given number of seconds ago. Reports nothing.
    void remove_old_logs(std::int32_t seconds);

    const std::filesystem::path& directory() const { return directory_; }
    const std::string& file_name() const { return file_name_; }
    std::filesystem::path full_path() const { return directory_ / file_name_; }

protected:
    std::string prefix_;
    std::string dated_part_;
    std::string file_name_ = "undefined.txt";

private:
    // A C stream: unlike a file stream, it can be opened so that no program we start inherits it.
    platform::owned_c_stream stream_;
    std::uint32_t flush_level_ = 16;
    std::filesystem::path directory_;
    std::vector<std::string> removable_extensions_{".txt", ".log"};
};

// The file name is the prefix followed by a part dated once, when the sink is made.
class dated_file_sink : public file_sink {
public:
    dated_file_sink(log_sink_type type, std::string dated_part);
    void set_name(const std::string& prefix) override;
};

class daily_file_sink final : public dated_file_sink {
public:
    daily_file_sink();
};

class session_file_sink final : public dated_file_sink {
public:
    session_file_sink();
    explicit session_file_sink(std::int64_t created_ticks);
};

class daily_tagged_file_sink final : public dated_file_sink {
public:
    daily_tagged_file_sink();
};

class named_file_sink final : public file_sink {
public:
    named_file_sink() : file_sink(log_sink_type::named_file) {}
    void set_name(const std::string& name) override { file_name_ = name; }
};

} // namespace morvek::utils
