#pragma once

#include "support/wait_bounds.h"

#include <QString>

#include <chrono>

namespace morvek::test {

// The processes of this machine whose command line names a path inside the folder (a program
// started from there, or a script run from there), or that work in it: how many run now.
int programs_running_from(const QString& folder);

// Waits until no program started from the folder runs any more. A program the code under test
// started has by then either ended or never run; a stand-in has written its records before it
// ends, so a check of them afterwards sees every start there was.
bool wait_until_none_runs_from(const QString& folder,
                               std::chrono::milliseconds timeout = must_happen_within);

} // namespace morvek::test
