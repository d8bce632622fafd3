#pragma once

#include <QUuid>

#include <functional>

namespace morvek::widgets {

// Identifies one queued message page; its buttons report it back.
using message_id = QUuid;

// What a message button runs in place of closing its message.
using message_callback = std::function<void(const message_id&)>;

} // namespace morvek::widgets
