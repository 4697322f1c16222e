#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace zov::ni {
class NiObject;
class NiObjectNET;
}  // namespace zov::ni

namespace zov::game {

class Def;
class DefLibrary;
struct LevelServices;

// Makes the Def that a top-level object of defs.nif describes, recognised by the prefix of
// its name (ignoring case), and adds it to the library. Null when the name matches no
// prefix or the reader refused the node.
Def* CreateDef(DefLibrary* library, ni::NiObject* object, const LevelServices* services);

// The object's name from `prefixLength` on; empty when the name is not longer.
std::string DefNameAfterPrefix(const ni::NiObject* object, std::size_t prefixLength);

// The Def's parameter text: the first extra data's text when that is a NiStringExtraData,
// else null.
const char* DefParameterText(const ni::NiObjectNET* node);

// Skips delimiters at *cursor and returns the token there (null at the end of the text),
// ending it with a NUL in place of the first delimiter after it; the cursor moves past it.
char* NextToken(char** cursor, const char* delimiters);

// The pieces between ';' characters, empty ones included; an empty text gives none.
std::vector<std::string> SplitList(const char* text);

// Whole and decimal numbers as the parameter texts write them: leading blanks and a sign,
// then digits; 0 when there are none. A whole number out of range saturates.
int ParseWholeNumber(const char* text);
float ParseDecimalNumber(const char* text, const char** end = nullptr);

}  // namespace zov::game
