#pragma once

#include <QThread>

namespace morvek::core {

// The thread of a patch or download worker. It has no behaviour of its own; the type names the
// role in a debugger and in thread listings.
class worker_thread : public QThread {
    Q_OBJECT

public:
    using QThread::QThread;
};

} // namespace morvek::core
