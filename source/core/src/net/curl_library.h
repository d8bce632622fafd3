#pragma once

namespace morvek::core {

// Initialises libcurl for the process, once, whichever thread asks first. Every user of curl
// calls it before its first handle.
void ensure_curl_initialised();

} // namespace morvek::core
