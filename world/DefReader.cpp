#include "world/DefReader.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/CaseInsensitiveCompare.h"
#include "characters/CharacterDefFactory.h"
#include "characters/GenericNPCDef.h"
#include "characters/SimpleNPCDef.h"
#include "scene/NiExtraData.h"
#include "scene/NiNode.h"
#include "world/DebrisDef.h"
#include "world/DefLibrary.h"
#include "world/DestructableDef.h"
#include "world/LevelServices.h"
#include "world/PickupDefs.h"
#include "world/StaticDef.h"
#include "world/WeaponDef.h"

namespace zov::game {

namespace {

enum class Kind { Static, Moveable, Destructable, Debris, Weapon, Pickup, Object, Character, Powerup, Charge, Ammo };

struct Prefix {
  const char* text;
  std::size_t length;
  Kind kind;
};

// In the order they are tried; the first full match decides.
constexpr Prefix kPrefixes[] = {
    {"StaticDef::", 11, Kind::Static},   {"MoveableDef::", 13, Kind::Moveable},
    {"DestructableDef::", 17, Kind::Destructable}, {"DebrisDef::", 11, Kind::Debris},
    {"WeaponDef::", 11, Kind::Weapon},   {"PickupDef::", 11, Kind::Pickup},
    {"ObjectDef::", 11, Kind::Object},   {"CharacterDef::", 14, Kind::Character},
    {"PowerupDef::", 12, Kind::Powerup}, {"ChargeDef::", 11, Kind::Charge},
    {"AmmoDef::", 9, Kind::Ammo},
};

Def* CreateCharacter(DefLibrary* library, const std::string& name, const LevelServices* services) {
  Def* def = library->Add(CreateCharacterDef(name));
  if (auto* npc = dynamic_cast<GenericNPCDef*>(def)) {
    if (services != nullptr && services->level != nullptr) {
      GenericNPCDef::ApplyKindTuning(*npc, services, services->level, services->levelName, library->Defs);
    }
  } else if (auto* wasp = dynamic_cast<SimpleNPCDef*>(def)) {
    SimpleNPCDef::ApplyKindTuning(*wasp, services);
  }
  RequestCharacterLoad(*def, services);
  return def;
}

}  // namespace

Def* CreateDef(DefLibrary* library, ni::NiObject* object, const LevelServices* services) {
  auto* named = dynamic_cast<ni::NiObjectNET*>(object);
  if (library == nullptr || named == nullptr || named->name.empty()) return nullptr;
  auto* node = dynamic_cast<ni::NiNode*>(object);
  const std::string& name = named->name;

  const Prefix* match = nullptr;
  for (const Prefix& prefix : kPrefixes) {
    if (name.size() >= prefix.length && EqualsIgnoreCase(std::string_view(name).substr(0, prefix.length), prefix.text)) {
      match = &prefix;
      break;
    }
  }
  if (match == nullptr) return nullptr;
  if (match->kind == Kind::Character) return CreateCharacter(library, DefNameAfterPrefix(object, 14), services);
  if (node == nullptr) return nullptr;

  std::unique_ptr<Def> made;
  switch (match->kind) {
    case Kind::Static: made = ReadStaticDef(node, services); break;
    case Kind::Destructable: made = ReadDestructableDef(node, services); break;
    case Kind::Debris: made = ReadDebrisDef(node); break;
    case Kind::Weapon: made = ReadWeaponDef(node, services); break;
    case Kind::Pickup: made = ReadPickupDef(node); break;
    case Kind::Powerup: made = ReadPowerupDef(node); break;
    case Kind::Charge: made = ReadChargeDef(node); break;
    case Kind::Ammo: made = ReadAmmoDef(node); break;
    case Kind::Moveable:
    case Kind::Object:
    case Kind::Character: return nullptr;
  }
  if (!made) return nullptr;
  if (auto* objectDef = dynamic_cast<ObjectDef*>(made.get()); objectDef != nullptr && !objectDef->Model) {
    objectDef->NoModel = true;
  }
  return library->Add(std::move(made));
}

std::string DefNameAfterPrefix(const ni::NiObject* object, std::size_t prefixLength) {
  auto* named = dynamic_cast<const ni::NiObjectNET*>(object);
  if (named == nullptr || named->name.size() <= prefixLength) return {};
  return named->name.substr(prefixLength);
}

const char* DefParameterText(const ni::NiObjectNET* node) {
  if (node == nullptr) return nullptr;
  auto* text = dynamic_cast<const ni::NiStringExtraData*>(node->extraData.Get());
  return text != nullptr ? text->text.c_str() : nullptr;
}

char* NextToken(char** cursor, const char* delimiters) {
  char* p = *cursor;
  while (*p != '\0' && std::strchr(delimiters, *p) != nullptr) ++p;
  if (*p == '\0') {
    *cursor = p;
    return nullptr;
  }
  char* token = p;
  while (*p != '\0' && std::strchr(delimiters, *p) == nullptr) ++p;
  if (*p != '\0') *p++ = '\0';
  *cursor = p;
  return token;
}

std::vector<std::string> SplitList(const char* text) {
  std::vector<std::string> pieces;
  if (text == nullptr || *text == '\0') return pieces;
  const char* start = text;
  for (const char* p = text;; ++p) {
    if (*p == ';' || *p == '\0') {
      pieces.emplace_back(start, static_cast<std::size_t>(p - start));
      if (*p == '\0') break;
      start = p + 1;
    }
  }
  return pieces;
}

int ParseWholeNumber(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Accumulated as a magnitude that stops growing past the int range: saturates.
  std::int64_t value = 0;
  while (*p >= '0' && *p <= '9') {
    if (value <= INT32_MAX) value = value * 10 + (*p - '0');
    ++p;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int>(value);
}

float ParseDecimalNumber(const char* text, const char** end) {
  if (text == nullptr) {
    if (end != nullptr) *end = text;
    return 0.0f;
  }
  char* stop = nullptr;
  const double value = std::strtod(text, &stop);
  if (end != nullptr) *end = stop;
  // Out of float range, the number becomes infinite as the hardware would round it, never
  // an undefined conversion.
  if (std::isnan(value)) return std::nanf("");
  if (std::fabs(value) > static_cast<double>(FLT_MAX)) return value > 0.0 ? INFINITY : -INFINITY;
  return static_cast<float>(value);
}

}  // namespace zov::game
