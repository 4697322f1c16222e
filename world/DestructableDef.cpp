#include "world/DestructableDef.h"

#include <cstring>
#include <string>

#include "scene/NiNode.h"
#include "scene/NiSwitchNode.h"
#include "world/DefReader.h"
#include "world/DefScene.h"
#include "world/LevelServices.h"

namespace zov::game {

namespace {

// A cursor over a writable copy of the parameter text.
struct FieldCursor {
  char* p;

  bool AtEnd() const { return *p == '\0'; }
  // Past the next ',' or to the end.
  void SkipField() {
    while (*p != '\0' && *p != ',') ++p;
    if (*p == ',') ++p;
  }
  // The text up to the next ',' (which becomes a NUL) or the end.
  char* TakeField() {
    char* start = p;
    while (*p != '\0' && *p != ',') ++p;
    if (*p == ',') *p++ = '\0';
    return start;
  }
  void SkipEmptyFields() {
    while (*p == ',') ++p;
  }
};

}  // namespace

std::unique_ptr<DestructableDef> ReadDestructableDef(ni::NiNode* node, const LevelServices* services) {
  const char* text = DefParameterText(node);
  if (text == nullptr || *text == '\0') return nullptr;

  auto def = std::make_unique<DestructableDef>(DefNameAfterPrefix(node, 17));
  if (def->Name == "Sewerbarrel" || def->Name == "Suncity_steelbarrel_explosive" || def->Name == "Explosive_Barrel") {
    def->DamagesPlayer = true;
    def->DamageRadius = 20.0f;
    def->PlayerDamage = 80.0f;
  }

  std::string copy = text;
  FieldCursor cursor{copy.data()};
  float* numbers[7] = {&def->BoxCenter[0],      &def->BoxCenter[1],      &def->BoxCenter[2], &def->BoxHalfExtents[0],
                       &def->BoxHalfExtents[1], &def->BoxHalfExtents[2], &def->Health};
  for (float* number : numbers) {
    *number = ParseDecimalNumber(cursor.p);
    cursor.SkipField();
  }

  const char* explode = cursor.TakeField();
  def->ExplodeDefName = explode;
  def->PartDefNames = SplitList(cursor.TakeField());
  def->SecondDefNames = SplitList(cursor.TakeField());
  const char* breakSound = cursor.TakeField();
  if (*breakSound != '\0') {
    def->BreakSoundName = breakSound;
    def->BreakSound = services != nullptr && services->loadSound ? services->loadSound(def->BreakSoundName, 0) : 0;
    def->HasBreakSound = true;
  }
  const char* extra = cursor.TakeField();
  if (*extra != '\0') {
    def->HasExtraNumber = true;
    def->ExtraNumber = ParseWholeNumber(extra);
  }

  if (!cursor.AtEnd()) {
    cursor.SkipEmptyFields();
    def->MineMode = cursor.AtEnd() ? 0 : ParseWholeNumber(cursor.TakeField());
    for (float& value : def->TuningValues) {
      cursor.SkipEmptyFields();
      value = cursor.AtEnd() ? 0.0f : ParseDecimalNumber(cursor.TakeField());
    }
  }

  ni::NiSwitchNode* model = FindSwitchNode(node->GetAt(0));
  if (model != nullptr) {
    def->Model = model;
    if (ni::NiNode* parent = model->GetParent()) parent->DetachChild(model);
  }
  PrepareDefScene(def.get(), def->Model.Get());
  return def;
}

}  // namespace zov::game
