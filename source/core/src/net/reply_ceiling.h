#pragma once

#include <cstdint>

namespace morvek::core {

// The most a reply may bring. A server, broken or hostile, could otherwise fill the memory with
// one endless body, or keep a transfer going forever with framing that never ends: a chunk-size
// line whose extension goes on brings no body byte at all, so a ceiling on the body alone never
// sees it. Framing is bounded on its own, by what came in beside the body.
class reply_ceiling {
public:
    explicit reply_ceiling(std::int64_t max_bytes) noexcept
        : max_bytes_(max_bytes)
    {
    }

    std::int64_t max_bytes() const noexcept { return max_bytes_; }

    // A Content-Length above the ceiling fails at once, before any of the body is taken; only for a
    // body sent as it is, since an encoded body's length is not the body's.
    bool refuses_announced(std::int64_t content_length) const noexcept { return content_length > max_bytes_; }
    // A body that passes the ceiling is cut off as soon as it does.
    bool refuses_body(std::int64_t body_bytes) const noexcept { return body_bytes > max_bytes_; }
    // Framing is what the connection brought beside the body and the server's header lines: chunk
    // sizes and their extensions (a compressed body brings less than it gives), and a proxy's
    // answer to CONNECT, which brings no body either. Chunks of a sane size add a few bytes in a
    // thousand; an eighth of the body, and a mebibyte, leave room for chunks down to about a
    // hundred bytes and for any proxy's answer, and end framing that never ends long before it
    // matters.
    bool refuses_framing(std::int64_t received_bytes, std::int64_t body_bytes) const noexcept
    {
        return received_bytes - body_bytes > framing_allowance + body_bytes / 8;
    }

private:
    static constexpr std::int64_t framing_allowance = std::int64_t{1} << 20;

    std::int64_t max_bytes_;
};

} // namespace morvek::core
