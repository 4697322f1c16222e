// char.cfg: the tuning values of a character definition, its animation entries and their
// damage and transition blocks.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/CaseInsensitiveCompare.h"
#include "characters/CharacterDef.h"
#include "gamedata/KeyValueList.h"
#include "scene/NiStream.h"
#include "scene/NiVKTObjects.h"
#include "world/LevelServices.h"

namespace zov::game {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// The value's first word (at most 255 characters) and what follows it.
bool ReadWord(const char*& p, std::string& word) {
  while (*p != '\0' && IsBlank(*p)) ++p;
  if (*p == '\0') return false;
  const char* start = p;
  while (*p != '\0' && !IsBlank(*p)) ++p;
  word.assign(start, std::min<std::size_t>(static_cast<std::size_t>(p - start), 255));
  return true;
}

bool ReadInt(const char* p, long& value) {
  char* end = nullptr;
  errno = 0;
  const long read = std::strtol(p, &end, 10);
  if (end == p) return false;
  value = read;
  return true;
}

bool ReadFloat(const char* p, float& value) {
  char* end = nullptr;
  const float read = std::strtof(p, &end);
  if (end == p) return false;
  value = read;
  return true;
}

}  // namespace

bool CharacterDef::LoadConfig(const ni::NiVKTFileObject& file, ni::NiStream* stream, const LevelServices& options) {
  KeyValueList list;
  list.Parse(file.file.data(), file.file.size());
  return ReadConfig(list, stream, options);
}

bool CharacterDef::ReadConfig(const KeyValueList& list, ni::NiStream* stream, const LevelServices& options) {
  auto f = [&list](const char* key) { return static_cast<float>(list.GetFloat(key)); };
  auto bound = [&f](const char* key, float& field) {
    const float value = f(key);
    if (value > 0.0f) field = value;
  };
  control = list.GetInt("control");
  sneakSpeed = f("sneakspeed");
  walkSpeed = f("walkspeed");
  runSpeed = f("runspeed");
  runJumpSpeed = f("runjumpspeed");
  ladderClimbSpeed = f("ladderclimbspeed");
  ledgeSlideSpeed = f("ledgeslidespeed");
  bound("boundwidth", boundWidth);
  bound("boundheight", boundHeight);
  bound("bounddepth", boundDepth);
  boundCenter = f("boundcenter");
  fpsHeight = f("fpsheight");
  jumpSpeed = f("jumpspeed");
  jumpWalkSpeed = f("jumpwalkspeed");
  jumpRunSpeed = f("jumprunspeed");
  ledgeGrabDistance = f("ledgegrabdistance");
  ledgeGrabHeight = f("ledgegrabheight");
  stepHeight = f("stepheight");
  if (stepHeight < 0.1f) stepHeight = 1.8f;
  rotSpeed = f("rotspeed");
  aimSpeed = f("aimspeed");
  lookAtHeight = f("lookatheight");
  cameraHeight = f("cameraheight");
  cameraDistance = f("cameradistance");
  cameraLookAhead = f("cameralookahead");
  maxHealth = static_cast<float>(list.GetInt("maxhealth"));

  const int pairs = static_cast<int>(list.Size());
  // Entries, in the order of the anim lines; the name after "anim:" plays no part here.
  long index = 0;
  std::string word;
  for (int i = 0; i < pairs; ++i) {
    const char* key = list.NameAt(i);
    if (key == nullptr || !StartsWithIgnoreCase(key, "anim:")) continue;
    const char* p = list.ValueAt(i);
    if (ReadWord(p, word)) ReadInt(p, index);
    if (stream == nullptr) continue;
    const std::vector<std::uint32_t>& top = stream->GetTopLevelLinkIds();
    if (index < 0 || static_cast<unsigned long>(index) >= top.size()) continue;
    auto* sequence = dynamic_cast<ni::NiSequence*>(stream->ResolveLinkID(top[static_cast<std::size_t>(index)]));
    if (sequence == nullptr) continue;
    bool known = false;
    for (const std::unique_ptr<CharacterAnimation>& entry : animations) {
      if (EqualsIgnoreCase(entry->sequence->name, sequence->name)) known = true;
    }
    if (!known) AddAnimation(sequence, options);
  }

  // Blocks: damage and transitions of the entry an anim line names exactly.
  std::string blendWord;
  float blendTime = 0.0f;
  for (int i = 0; i < pairs;) {
    const char* key = list.NameAt(i);
    if (key == nullptr || !StartsWithIgnoreCase(key, "anim:") || std::strlen(key) <= 5) {
      ++i;
      continue;
    }
    CharacterAnimation* entry = FindAnimation(key + 5);
    if (entry == nullptr) {
      ++i;
      continue;
    }
    const char* opener = list.NameAt(i + 1);
    if (opener == nullptr || opener[0] != '{') {
      ++i;
      continue;
    }
    int j = i + 2;
    for (; j < pairs; ++j) {
      const char* line = list.NameAt(j);
      if (line == nullptr) continue;
      const std::string_view name(line);
      if (!name.empty() && name[0] == '}') {
        ++j;
        break;
      }
      if (StartsWithIgnoreCase(name, "anim:")) break;  // taken again as an anim line
      const char* value = list.ValueAt(j);
      if (EqualsIgnoreCase(name, "damage")) {
        entry->damage = static_cast<float>(std::strtod(value, nullptr));
        entry->hasDamage = true;
      } else if (EqualsIgnoreCase(name, "damagetype")) {
        entry->damageType = static_cast<std::int32_t>(std::strtol(value, nullptr, 10));
        entry->hasDamage = true;
      } else if (StartsWithIgnoreCase(name, "blend:") || StartsWithIgnoreCase(name, "morph:") ||
                 StartsWithIgnoreCase(name, "immed:")) {
        const std::int32_t kind = StartsWithIgnoreCase(name, "blend:") ? 1 : StartsWithIgnoreCase(name, "morph:") ? 2 : 0;
        const char* p = value;
        if (ReadWord(p, blendWord)) ReadFloat(p, blendTime);
        const std::string_view target = name.substr(6);
        for (AnimationTransition& transition : entry->transitions) {
          if (transition.target == nullptr || !transition.target->sequence || transition.target->sequence->name != target) {
            continue;
          }
          transition.set = true;
          transition.blendSequence = kind == 1 ? blendWord : std::string();
          transition.time = blendTime > 0.0f ? blendTime : 0.0625f;
          transition.kind = kind;
        }
      }
    }
    i = j;
  }

  ComputeVariantCounts();
  return true;
}

}  // namespace zov::game
