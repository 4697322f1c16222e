#pragma once
#include <string>

namespace zov::platform {

// Writes the message and a newline to stderr, shows it in an error box too when showBoxes
// is set, and returns code so that main can return it.
int ReportError(const bool& showBoxes, const std::string& message, int code);

// A modal error box titled "Zentrova" with no parent window.
void ShowErrorBox(const std::string& message);

}  // namespace zov::platform
