#pragma once

#include <string>

namespace morvek::gui {

// The display name of a character's job as the character list shows it; "Unknown Job" for an id
// the launcher does not know, and for the jobs that exist for one sex only when asked for the
// other ('M' or 'F').
std::string job_name(int job, char sex);

} // namespace morvek::gui
