/*
 * Folds both sides one byte at a time through FoldAscii and stops at the first difference, so
 * neither function builds a lowered copy.
 */
#include "base/CaseInsensitiveCompare.h"

namespace zov {

int CaseInsensitiveCompare(const char* a, const char* b) {
  const auto* pa = reinterpret_cast<const unsigned char*>(a);
  const auto* pb = reinterpret_cast<const unsigned char*>(b);
  for (;; ++pa, ++pb) {
    int ca = static_cast<unsigned char>(FoldAscii(static_cast<char>(*pa)));
    int cb = static_cast<unsigned char>(FoldAscii(static_cast<char>(*pb)));
    // A zero that passes the first test means both strings ended together; "ab" against "ABC"
    // returns 0 - 99 = -99.
    if (ca != cb || ca == 0) return ca - cb;
  }
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

}  // namespace zov
