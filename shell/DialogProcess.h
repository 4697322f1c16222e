#pragma once
#include <functional>
#include <string>

namespace zov::platform {

// Runs a modal desktop dialog in a process of its own, so that a quit signal (SIGTERM,
// SIGINT) can end it: while the dialog is open the signal is taken here, the dialog's process
// goes with every process the desktop started for it (a box or file chooser program), and
// the call returns false. Otherwise `answer` holds the text the dialog returned (up to the
// pipe's size) and the call returns true. When no process can be made, the dialog runs here.
bool RunDialogProcess(const std::function<std::string()>& dialog, std::string& answer);

}  // namespace zov::platform
