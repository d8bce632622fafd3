#include "core/src/text/bounded_regex.h"

#include <re2/re2.h>

namespace morvek::core {
namespace {

re2::RE2::Options bounded_regex_options(std::int64_t memory_budget)
{
    re2::RE2::Options options;
    options.set_encoding(re2::RE2::Options::EncodingLatin1);
    options.set_case_sensitive(true);
    // A bad pattern from a server is reported by the caller, once, in the program's own log.
    options.set_log_errors(false);
    options.set_max_mem(memory_budget);
    return options;
}

} // namespace

std::shared_ptr<const re2::RE2> compile_bounded_regex(std::string_view pattern, std::int64_t memory_budget)
{
    auto expression = std::make_shared<const re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()),
                                                       bounded_regex_options(memory_budget));
    if (!expression->ok()) return nullptr;
    return expression;
}

} // namespace morvek::core
