#pragma once

namespace zov {

// Ends the program on an impossible state: "FATAL: " and the formatted message on stderr,
// then abort.
[[noreturn]] void Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zov
