/*
 * Builds the process logger's sinks from target bits and hands each event to them. configure
 * chooses the console and debugger sinks, plus at most one file sink, each with its own decorator
 * chain, and swaps the whole set in under the dispatch mutex. log makes one record per event and
 * gives every sink its own copy, because a sink's decorators rewrite the record in place.
 */
#include "utils/src/log/logger.h"

#include "utils/src/log/utc_time.h"

namespace morvek::utils {
namespace {

bool has(std::uint32_t targets, log_target target)
{
    return (targets & static_cast<std::uint32_t>(target)) != 0;
}

// Adds one decorator per type, in the order the types are listed, by recursing over the pack; the
// first type listed is the first one applied.
template <typename Decorator, typename... Rest>
void add_chain(log_sink& sink)
{
    sink.add_decorator(std::make_unique<Decorator>());
    if constexpr (sizeof...(Rest) > 0) add_chain<Rest...>(sink);
}

// Only one file sink is made, chosen in a fixed order: daily_tagged_file, then daily_file, then
// session_file, then named_file. With bits 16|32 set the result is a daily_file_sink. The named
// sink takes a different chain with no source location; no file bit gives null.
std::unique_ptr<file_sink> make_file_sink(std::uint32_t targets)
{
    std::unique_ptr<file_sink> sink;
    if (has(targets, log_target::daily_tagged_file)) {
        sink = std::make_unique<daily_tagged_file_sink>();
    } else if (has(targets, log_target::daily_file)) {
        sink = std::make_unique<daily_file_sink>();
    } else if (has(targets, log_target::session_file)) {
        sink = std::make_unique<session_file_sink>();
    } else if (has(targets, log_target::named_file)) {
        sink = std::make_unique<named_file_sink>();
        add_chain<newline_decorator, level_name_decorator, timestamp_decorator>(*sink);
        return sink;
    } else {
        return nullptr;
    }
    add_chain<newline_decorator, level_letter_decorator, source_location_decorator,
              timestamp_decorator>(*sink);
    return sink;
}

} // namespace

logger& logger::instance()
{
    // A function-local static is made once, on first use, and C++ makes that first initialisation
    // safe when several threads call at once.
    static logger the_logger;
    return the_logger;
}

void logger::log(const char* file, std::uint32_t line, std::uint32_t level,
                 const std::string& message)
{
    // text starts as the bare message, and the decorators build it up; a null file becomes "" so
    // no decorator meets a null pointer.
    log_record record{message, message, file ? file : "", now_ticks(), line, level};
    std::lock_guard lock(dispatch_mutex_);
    for (const auto& sink : sinks_) {
        // Each sink gets a fresh copy, so text decorated for the console never reaches the
        // debugger or the file.
        auto copy = record;
        sink->dispatch(copy);
    }
}

void logger::configure(std::uint32_t targets)
{
    // The new set is built without the lock, so logging from other threads goes on while
    // decorators and sinks are created.
    std::vector<std::unique_ptr<log_sink>> sinks;
    if (has(targets, log_target::console)) {
        auto sink = std::make_unique<console_sink>();
        add_chain<newline_decorator, level_letter_decorator, source_file_name_decorator,
                  timestamp_decorator, console_color_decorator>(*sink);
        sinks.push_back(std::move(sink));
    }
    if (has(targets, log_target::debugger)) {
        auto sink = std::make_unique<debugger_sink>();
        add_chain<newline_decorator, level_letter_decorator, source_file_name_decorator>(*sink);
        sinks.push_back(std::move(sink));
    }
    if (auto sink = make_file_sink(targets)) {
        // 63 lets every level through. Flush level 4 compares numerically with the level bit, so
        // info (4), warning, error and fatal are flushed at once, while trace (1) and debug (2)
        // wait in the stream's buffer.
        sink->set_level_mask(63);
        sink->set_flush_level(4);
        sinks.push_back(std::move(sink));
    }

    std::lock_guard lock(dispatch_mutex_);
    sinks_ = std::move(sinks);
}

log_sink* logger::find_sink(log_sink_type type) const
{
    for (const auto& sink : sinks_) {
        if (sink->type() == type) return sink.get();
    }
    return nullptr;
}

} // namespace morvek::utils
