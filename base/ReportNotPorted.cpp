/*
 * Lets the set's insert both test and record the text, so a repeat returns before printing.
 */
#include "base/ReportNotPorted.h"

#include <cstdio>

namespace zov {

void ReportNotPortedOnce(std::set<std::string>& printed, const std::string& text) {
  if (!printed.insert(text).second) return;
  std::fprintf(stderr, "NOT PORTED reached: %s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace zov
