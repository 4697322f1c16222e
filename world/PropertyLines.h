#pragma once
#include <string>

namespace zov::game {

// Reads the lines of a Def's parameter text, a copy of it, one line at a time: token 0 is
// the line's key (up to '=' or ','), tokens 1 to 28 its comma-separated values. Only '\n'
// ends a line; the first empty line ends the text.
class PropertyLines {
 public:
  static constexpr int kMaxTokens = 29;

  explicit PropertyLines(const char* text);
  PropertyLines(const PropertyLines&) = delete;
  PropertyLines& operator=(const PropertyLines&) = delete;

  // Reads the next line into the tokens; false without text or at the end.
  bool NextLine();
  // The token at the cursor, advancing it; null past the line's last token.
  const char* TakeToken();

  std::string Text;  // the copy, followed by one extra NUL
  bool HasText;
  std::size_t Position = 0;
  char* Tokens[kMaxTokens] = {};
  int Cursor = 0;
};

}  // namespace zov::game
