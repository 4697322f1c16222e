#pragma once
#include <string>

namespace zov::platform {

// Writes the message and a newline to stderr, shows it in an error box too when showBoxes
// is set, and returns code so that main can return it.
int ReportError(const bool& showBoxes, const std::string& message, int code);

// The same for a problem the run goes on after. Returns false when a quit signal closed its
// box: the run is to end then, as it does on a quit request.
bool ReportWarning(const bool& showBoxes, const std::string& message);

// A modal error box titled "Zentrova" with no parent window. It lives in a process of its
// own, so that a quit signal (SIGTERM, SIGINT) can close it: the signal is taken while the
// box is open, the box goes, and the call returns false. True when the player closed the
// box, or when no box could be shown.
bool ShowErrorBox(const std::string& message);

}  // namespace zov::platform
