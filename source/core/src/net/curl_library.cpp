#include "core/src/net/curl_library.h"

#include <curl/curl.h>

#include <mutex>

namespace morvek::core {

void ensure_curl_initialised()
{
    // Not before main: the global initialisation is only safe while one thread runs it, and
    // call_once makes every other caller wait until it is over. It is never undone: the transfers
    // of worker threads may outlive any object that could undo it, and the process's end frees it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace morvek::core
