#pragma once

#include <curl/curl.h>

#include <expected>
#include <initializer_list>
#include <string>

namespace morvek::core {

// An option libcurl did not take: an older libcurl that does not know it, a value it refuses.
// Every rule of a transfer is an option, so a transfer that lacks one must not start.
struct refused_option {
    std::string name;
    CURLcode code = CURLE_OK;
};

using option_result = std::expected<void, refused_option>;

template <typename value_t>
option_result set_option(CURL* easy, CURLoption option, const char* name, value_t value)
{
    const CURLcode code = curl_easy_setopt(easy, option, value);
    if (code != CURLE_OK) return std::unexpected(refused_option{name, code});
    return {};
}

// The first refusal of options already set, in order.
inline option_result first_refusal(std::initializer_list<option_result> results)
{
    for (const auto& result : results) {
        if (!result) return result;
    }
    return {};
}

} // namespace morvek::core

// The option's own name goes into the refusal, for the log.
#define MORVEK_CURL_SET(easy, option, value) ::morvek::core::set_option((easy), option, #option, (value))
