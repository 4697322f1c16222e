#pragma once
#include <string>

namespace zov::game {

// Formats one value with a printf format of a single conversion into a 1024-byte buffer
// (longer output is cut) and appends it to `text`. True when the formatted piece is not
// empty. A number goes to an integer conversion (d, i, u, x, X, o, c) converted with
// saturation (NaN as 0), to any other as a double; a format with more than one conversion
// formats nothing.
bool AppendFormatNumber(std::string& text, const char* format, double value);
// The same with a C string (null formats as the empty string); `format` takes one %s.
bool AppendFormatString(std::string& text, const char* format, const char* value);

// A number read from text as an int: saturated at the int range, NaN as 0.
int SaturateToInt(double value);

}  // namespace zov::game
