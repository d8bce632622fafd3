#pragma once

#include <cstdint>
#include <functional>

class QNetworkReply;

namespace morvek::core {

// Cuts the reply off as soon as it announces a Content-Length above max_bytes, or as soon as the
// body it has received passes max_bytes, calling cut_off first. A server, broken or hostile, could
// otherwise fill the memory with one endless body: Qt keeps what arrives until it is read.
void limit_reply_size(QNetworkReply* reply, std::int64_t max_bytes, std::function<void()> cut_off);

} // namespace morvek::core
