#pragma once
#include <set>
#include <string>

namespace zov {

// Prints "NOT PORTED reached: <text>" unless `printed` already holds the text.
void ReportNotPortedOnce(std::set<std::string>& printed, const std::string& text);

}  // namespace zov

namespace {

// Reports a path the system does not carry out, once per distinct text in each source file:
// every translation unit that includes this header has its own list of texts printed.
[[maybe_unused]] inline void ReportNotPorted(const std::string& text) {
  static std::set<std::string> printed;
  zov::ReportNotPortedOnce(printed, text);
}

}  // namespace
