/*
 * Appends one value to a string through snprintf, with a format that may come from data.
 * FindConversion first scans the format and refuses what would need more arguments than the one
 * given. PlainFormat then drops the length letters, and the value is cast to the type its
 * conversion letter expects. Append and AppendLiteral cut the result to the same length, so both
 * paths keep one limit.
 */
#include "world/AppendFormat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zov::game {

namespace {

// The terminating zero is included, so a piece has at most 1023 characters.
constexpr std::size_t kBufferSize = 1024;

// The conversion character of the format's one conversion ('\0' for none); false when the
// format holds more than one.
bool FindConversion(const char* format, char& conversion) {
  conversion = '\0';
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    // "%%" prints a percent sign and takes no value; both characters are passed over so that the
    // second does not start a conversion.
    if (p[1] == '%') {
      ++p;
      continue;
    }
    // Flags, width, precision and length letters run up to the conversion character.
    ++p;
    while (*p != '\0' && std::strchr("-+ #0123456789.hlLqjzt", *p) != nullptr) ++p;
    // A star would take an extra int argument, n would write through a pointer, and a second
    // conversion would read an argument that was not passed. The end of the text is tested first
    // because strchr also finds the terminating zero.
    if (*p == '\0' || std::strchr("*n", *p) != nullptr || conversion != '\0') return false;
    conversion = *p;
  }
  return true;
}

bool Append(std::string& text, const char* buffer, int written) {
  if (written <= 0) return false;
  // snprintf returns the length the full output would have had. For 3000 characters the buffer
  // holds 1023, and only those may be read.
  const std::size_t size = std::min<std::size_t>(static_cast<std::size_t>(written), kBufferSize - 1);
  text.append(buffer, size);
  return true;
}

// A format without a conversion: its text with "%%" as "%", cut like a formatted piece.
bool AppendLiteral(std::string& text, const char* format) {
  // "100%%" becomes "100%". The limit counts characters after this replacement.
  std::string piece;
  for (const char* p = format; *p != '\0' && piece.size() < kBufferSize - 1; ++p) {
    piece += *p;
    if (*p == '%' && p[1] == '%') ++p;
  }
  text += piece;
  return !piece.empty();
}

// The format with its length letters dropped, so that the value's own type fits.
std::string PlainFormat(const char* format) {
  // "%5.2lf" becomes "%5.2f" and "%ld" becomes "%d". Letters outside the conversion are kept, so
  // the l in "level %d" stays.
  std::string out;
  bool inConversion = false;
  for (const char* p = format; *p != '\0'; ++p) {
    if (!inConversion) {
      out += *p;
      if (*p == '%') {
        if (p[1] == '%') {
          // Both signs are copied, since snprintf still has to turn the pair into one.
          out += *++p;
        } else {
          inConversion = true;
        }
      }
      continue;
    }
    if (std::strchr("hlLqjzt", *p) != nullptr) continue;
    out += *p;
    // The first character that is no flag, digit or point is the conversion letter and ends the
    // conversion.
    if (std::strchr("-+ #0123456789.", *p) == nullptr) inConversion = false;
  }
  return out;
}

}  // namespace

// Casting a double outside the int range is undefined in C++, so the limits are tested first. 3e9
// gives INT_MAX and 2.9 gives 2, as the cast cuts the fraction.
int SaturateToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

bool AppendFormatNumber(std::string& text, const char* format, double value) {
  if (format == nullptr) return false;
  char conversion;
  if (!FindConversion(format, conversion)) return false;
  const std::string plain = PlainFormat(format);
  char buffer[kBufferSize];
  int written;
  if (conversion == '\0') {
    return AppendLiteral(text, format);
  } else if (std::strchr("diuxXoc", conversion) != nullptr) {
    // Unsigned conversions go through int as well: -1 with %u prints 4294967295 where int has 32
    // bits, and 3e9 prints 2147483647.
    const int number = SaturateToInt(value);
    if (std::strchr("uxXo", conversion) != nullptr) {
      written = std::snprintf(buffer, sizeof buffer, plain.c_str(), static_cast<unsigned>(number));
    } else {
      written = std::snprintf(buffer, sizeof buffer, plain.c_str(), number);
    }
  } else if (std::strchr("fFeEgGaA", conversion) != nullptr) {
    written = std::snprintf(buffer, sizeof buffer, plain.c_str(), value);
  } else {
    // Letters such as s and p would read the number as a pointer.
    return false;
  }
  return Append(text, buffer, written);
}

bool AppendFormatString(std::string& text, const char* format, const char* value) {
  if (format == nullptr) return false;
  char conversion;
  if (!FindConversion(format, conversion)) return false;
  char buffer[kBufferSize];
  int written;
  if (conversion == '\0') {
    return AppendLiteral(text, format);
  } else if (conversion == 's') {
    // The temporary format string lives until the end of this statement, long enough for snprintf.
    written = std::snprintf(buffer, sizeof buffer, PlainFormat(format).c_str(), value != nullptr ? value : "");
  } else {
    return false;
  }
  return Append(text, buffer, written);
}

}  // namespace zov::game
