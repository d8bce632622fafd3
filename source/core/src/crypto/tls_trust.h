#pragma once

namespace morvek::core {

// Adds the PEM roots named by QUILMAR_CA_FILE (staging and tests) to the default TLS
// configuration. Call before the first network access manager exists. Certificate checks stay on
// either way; a missing or unreadable file adds nothing. Returns how many roots were added.
int install_trusted_roots_from_environment();

} // namespace morvek::core
