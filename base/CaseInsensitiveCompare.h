#pragma once
#include <string>
#include <string_view>

namespace zov {

// ASCII case-insensitive comparison of two NUL-terminated strings. Only A-Z fold; bytes
// 0x80-0xFF are compared unchanged. Returns the difference of the first differing folded
// bytes taken as unsigned, or 0.
int CaseInsensitiveCompare(const char* a, const char* b);

// The same rule over views, for names that are not NUL-terminated.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

inline char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// The text with A-Z folded as above.
inline std::string LowerAscii(std::string text) {
  for (char& c : text) c = FoldAscii(c);
  return text;
}

}  // namespace zov
