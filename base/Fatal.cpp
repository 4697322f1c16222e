/*
 * Writes the message to stderr in pieces and flushes before aborting, because abort need not flush
 * open streams.
 */
#include "base/Fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace zov {

void Fatal(const char* format, ...) {
  std::fputs("FATAL: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace zov
