#include "base/ReportNotPorted.h"

// A second source file with its own list of texts already printed.
void ReportFromOtherFile(const std::string& text) { ReportNotPorted(text); }
