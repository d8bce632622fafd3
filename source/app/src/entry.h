#pragma once

#include <filesystem>

namespace morvek::app {

// The folder of plug-ins shipped beside the executable, made Qt's only library path when present.
// Call before the application object exists.
void use_bundled_plugins(const std::filesystem::path& executable);

// Console, debugger and one log file per run under ./gamedata/Logs; old files are purged.
void configure_logging();

// One warning line when the build checks updates against the demo service's signing key, whose
// private half is public. Call once at start, after configure_logging.
void warn_about_demo_signing_key();

} // namespace morvek::app
