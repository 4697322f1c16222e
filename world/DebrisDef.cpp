#include "world/DebrisDef.h"

#include <cstring>

#include "base/CaseInsensitiveCompare.h"
#include "scene/NiNode.h"
#include "world/DefReader.h"

namespace zov::game {

std::unique_ptr<DebrisDef> ReadDebrisDef(ni::NiNode* node) {
  const char* text = DefParameterText(node);
  if (text == nullptr || *text == '\0') return nullptr;
  auto startsWith = [text](std::string_view keyword) {
    return std::strlen(text) >= keyword.size() && EqualsIgnoreCase(std::string_view(text, keyword.size()), keyword);
  };
  // The numbers that follow the keyword, each after the next ','; missing ones are 0.
  auto read = [](const char* p, float* values, int count) {
    for (int i = 0; i < count; ++i) {
      if (i > 0) {
        const char* comma = p != nullptr ? std::strchr(p, ',') : nullptr;
        p = comma != nullptr ? comma + 1 : nullptr;
      }
      values[i] = p != nullptr ? ParseDecimalNumber(p) : 0.0f;
    }
  };
  float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int shape = 0;
  if (startsWith("Box,")) {
    read(text + 4, values, 4);
    shape = 1;
  } else if (startsWith("Sphere,")) {
    read(text + 7, values, 2);
    values[3] = values[1];
    values[1] = 0.0f;
    shape = 2;
  } else {
    return nullptr;
  }
  auto def = std::make_unique<DebrisDef>(DefNameAfterPrefix(node, 11));
  def->Shape = shape;
  for (int i = 0; i < 3; ++i) def->Size[i] = values[i];
  def->Mass = values[3];
  def->Model = dynamic_cast<ni::NiNode*>(node->GetAt(0));
  if (def->Model) node->DetachChild(def->Model.Get());
  return def;
}

}  // namespace zov::game
