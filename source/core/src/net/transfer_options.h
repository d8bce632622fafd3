#pragma once

#include "core/src/net/curl_option.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvek::core {

struct http_request {
    std::string url;
    std::string user_agent;
    // Further header lines ("Content-Type: ..."), sent as they are.
    std::vector<std::string> headers;
    // A POST of this body; a GET without.
    std::optional<std::string> post_body;
    std::int64_t max_bytes = 0;
};

// The rules every transfer of the program keeps, as options of its curl handle: HTTPS only, for
// redirects too; certificates and host names checked; HTTP/1.1 only; the proxy the user's
// environment names, as libcurl reads it; gzip and deflate accepted; connections no program we
// start inherits. Then the request itself.
// headers receives the list of header lines, which must outlive the handle's transfer.
option_result apply_transfer_options(CURL* easy, const http_request& request, curl_slist*& headers);

} // namespace morvek::core
