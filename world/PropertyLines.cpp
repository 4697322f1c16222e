#include "world/PropertyLines.h"

#include "world/DefReader.h"

namespace zov::game {

PropertyLines::PropertyLines(const char* text) : Text(text != nullptr ? text : ""), HasText(text != nullptr) {
  // The extra NUL lets a line's last token end at the text's end like any other.
  Text.push_back('\0');
}

bool PropertyLines::NextLine() {
  Cursor = 0;
  if (!HasText) return false;
  // The copy ends in two NULs: the string's own and the extra one, so the line is a C string.
  char* data = Text.data();
  const std::size_t end = Text.size() - 1;
  if (Position >= end) return false;
  char* line = data + Position;
  std::size_t lineEnd = Position;
  while (lineEnd < end && data[lineEnd] != '\n' && data[lineEnd] != '\0') ++lineEnd;
  if (lineEnd < end && data[lineEnd] == '\n') {
    data[lineEnd] = '\0';
    Position = lineEnd + 1;
  } else {
    Position = end;
  }
  if (*line == '\0') return false;

  for (char*& token : Tokens) token = nullptr;
  char* cursor = line;
  Tokens[0] = NextToken(&cursor, "=,");
  int stored = 0;
  while (stored < kMaxTokens - 1) {
    while (*cursor == ',') ++cursor;
    if (*cursor == '\0') {
      Tokens[1 + stored] = nullptr;
      break;
    }
    Tokens[1 + stored] = cursor;
    ++stored;
    while (*cursor != '\0' && *cursor != ',') ++cursor;
    if (*cursor == ',') *cursor++ = '\0';
  }
  return true;
}

const char* PropertyLines::TakeToken() {
  if (Cursor >= kMaxTokens || Tokens[Cursor] == nullptr) return nullptr;
  return Tokens[Cursor++];
}

}  // namespace zov::game
