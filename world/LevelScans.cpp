// What the level keeps of its loaded scenes: the sound cache, the level scene, the
// definitions scene's level nodes and the dialogue scene.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/CaseInsensitiveCompare.h"
#include "gamedata/TextDatabase.h"
#include "scene/NiExtraData.h"
#include "scene/NiNode.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiStream.h"
#include "scene/NiVKTObjects.h"
#include "world/DefReader.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

struct Material {
  const char* name;
  const char* footsteps;  // printf format of the four files, or null
};

// ReadMaterials stores a row's position as the material id, so reordering or inserting rows
// changes the ids: "Wood" is 3. Row 0 doubles as the id for text that matches no row.
constexpr Material kMaterials[] = {
    {"Nothing", nullptr},
    {"Metal", "sounds/footsteps/metal%d.wav"},
    {"Hard", "sounds/footsteps/hard%d.wav"},
    {"Wood", "sounds/footsteps/wood%d.wav"},
    {"Lava", nullptr},
    {"Sewage waste", "sounds/footsteps/wet_puddle/wet%d.wav"},
    {"Oil", "sounds/footsteps/wet2_%d.wav"},
    {"Water", "sounds/footsteps/wet1_%d.wav"},
    {"Gravel", "sounds/footsteps/gravel%d.wav"},
    {"Mud", "sounds/footsteps/wet3_%d.wav"},
    {"Sand", "sounds/footsteps/wood%d.wav"},
};

struct DamageTypeEntry {
  int index;
  std::int32_t value;
};

// Only the first count entries are real. The rest are zero-filled, and applying one would
// overwrite DamageTypeIds[0] with 0.
struct DamageTypeLevel {
  const char* level;
  DamageTypeEntry entries[5];
  int count;
};

constexpr DamageTypeLevel kDamageTypes[] = {
    {"level1-1", {{7, 4}}, 1},
    {"level5-1", {{7, 4}}, 1},
    {"level1-3", {{7, 7}}, 1},
    {"level2-2", {{0, 8}, {1, 11}, {3, 9}, {4, 74}, {7, 71}}, 5},
    {"level2-4", {{7, 6}}, 1},
    {"level2-6", {{2, 11}}, 1},
    {"level3-4", {{12, 74}, {8, 7}}, 2},
    {"level4-1", {{5, 10}, {6, 9}, {10, 11}}, 3},
    {"level5-2", {{7, 68}, {8, 7}}, 2},
    {"level5-3", {{7, 68}, {8, 7}}, 2},
};

bool StartsWith(const std::string& text, std::size_t from, const char* prefix) {
  return text.compare(from, std::strlen(prefix), prefix) == 0;
}

// The hexadecimal number "%x" reads, capped at the largest instance id (four hex digits);
// false when no digit follows the optional blanks, sign and "0x".
bool ParseInstanceCount(const char* text, std::uint32_t& n) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2]))) p += 2;
  if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
  std::uint64_t value = 0;
  for (; std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
    const int digit = std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (std::tolower(*p) - 'a' + 10);
    // Clamping at each digit keeps the 64-bit product from overflowing however long the digit run
    // is.
    value = std::min<std::uint64_t>(value * 16 + static_cast<std::uint64_t>(digit), 0xFFFFFFFFull);
  }
  // "%x" takes a sign as the two's complement of the magnitude.
  const auto word = static_cast<std::uint32_t>(negative ? (0x100000000ull - value) & 0xFFFFFFFFull : value);
  // The sign has been applied by now, so "-1" becomes 0xFFFFFFFF and is capped to 0xFFFF, while
  // "1F" stays 31. The cap also lets ReadLevelNode add 1 without wrapping.
  n = std::min<std::uint32_t>(word, 0xFFFF);
  return true;
}

}  // namespace

void LevelData::ScanSoundCache(ni::NiStream& stream, const FileObjectSoundLoader& loadSoundFromFileObject) {
  for (std::uint32_t id : stream.GetTopLevelLinkIds()) {
    auto* file = dynamic_cast<ni::NiVKTFileObject*>(stream.ResolveLinkID(id));
    if (file != nullptr && loadSoundFromFileObject) loadSoundFromFileObject(*file);
  }
}

// Takes in the top-level objects first and rearranges the scene afterwards, because the room group
// may come anywhere in the link list. SceneRoot must already exist when there is a room group.
void LevelData::ScanLevelScene(ni::NiStream& stream) {
  for (std::uint32_t id : stream.GetTopLevelLinkIds()) {
    ni::NiObject* object = stream.ResolveLinkID(id);
    if (auto* group = dynamic_cast<ni::NiRoomGroup*>(object)) {
      // The first room group wins, and one set before this call is kept too.
      if (!Rooms) Rooms = group;
    } else if (auto* texture = dynamic_cast<ni::NiSourceTexture*>(object)) {
      Textures.emplace_back(texture);
    } else if (auto* file = dynamic_cast<ni::NiVKTFileObject*>(object);
               file != nullptr && file->name == "inst_count.txt" && !file->file.empty()) {
      // A copy without the last byte, read up to its first NUL; the object stays untouched.
      const std::vector<std::uint8_t>& bytes = file->file;
      std::string text(bytes.begin(), bytes.end() - 1);
      text.resize(std::strlen(text.c_str()));
      // Lines end at '\r'; the next starts two characters on (past "\r\n"). The text after
      // the last '\r' is not read.
      std::size_t start = 0;
      while (start < text.size()) {
        const std::size_t end = text.find('\r', start);
        if (end == std::string::npos) break;
        const std::string line = text.substr(start, end - start);
        // The offsets 9 and 13 are the prefix lengths. With "quibbets=40\r\ncollectables=12\r\n"
        // the first '\r' is at 11, "40" goes to ParseWholeNumber and the next line starts at 13;
        // dropping the final '\n' still leaves the '\r' that ends the second line.
        if (StartsWith(line, 0, "quibbets=")) {
          QuibbetTotal = static_cast<std::uint32_t>(ParseWholeNumber(line.c_str() + 9));
        } else if (StartsWith(line, 0, "collectables=")) {
          CollectableTotal = static_cast<std::uint32_t>(ParseWholeNumber(line.c_str() + 13));
        }
        start = end + 2;
      }
    }
  }
  if (!Rooms) return;
  // Gathered before any is moved, since attaching a child to SceneRoot can change the child list
  // being walked. The smart pointers keep the children alive meanwhile.
  std::vector<ni::NiPointer<ni::NiAVObject>> others;
  for (const ni::NiPointer<ni::NiAVObject>& child : Rooms->GetChildren()) {
    if (child && dynamic_cast<ni::NiRoom*>(child.Get()) == nullptr) others.push_back(child);
  }
  for (const ni::NiPointer<ni::NiAVObject>& child : others) {
    SceneRoot->AttachChild(child.Get());
    child->UpdateProperties();
    child->UpdateEffects();
    child->UpdateDownward(0.0f, true);
  }
  SceneRoot->AttachChild(Rooms.Get());
  Rooms->UpdateProperties();
  Rooms->UpdateDownward(0.0f, true);
}

// Returns true when the name belongs to this reader, even if its content is unusable:
// "Instances::" without a number leaves InstanceCount and the flags as they were.
bool LevelData::ReadLevelNode(ni::NiObject* object, const SoundLoader& loadLevelSound) {
  auto* named = dynamic_cast<ni::NiObjectNET*>(object);
  if (named == nullptr || named->name.empty()) return false;
  if (EqualsIgnoreCase(named->name, "Materials")) {
    ReadMaterials(named, loadLevelSound);
    return true;
  }
  constexpr std::string_view kInstances = "Instances::";
  if (named->name.size() >= kInstances.size() &&
      EqualsIgnoreCase(std::string_view(named->name).substr(0, kInstances.size()), kInstances)) {
    std::uint32_t n = 0;
    if (ParseInstanceCount(named->name.c_str() + kInstances.size(), n)) {
      // The number is the highest id, so the count is one more: "Instances::1F" gives 32 flags for
      // ids 0 to 31. resize keeps the values of flags already there and zeroes only added ones.
      InstanceCount = n + 1;
      InstanceFlags.resize(n + 1, 0);
    }
    return true;
  }
  return false;
}

void LevelData::ReadMaterials(ni::NiObjectNET* node, const SoundLoader& loadLevelSound) {
  if (node == nullptr || !node->extraData) return;
  ni::NiExtraData* extra = node->extraData.Get();
  // Slots and the extra-data chain advance together, so an item that is no string or matches no
  // material still uses up its slot with 0. A chain of "Wood", "Lava" gives 3, 4 and then zeros.
  for (std::uint32_t& material : MaterialIds) {
    material = 0;
    if (extra == nullptr) continue;
    if (auto* text = dynamic_cast<ni::NiStringExtraData*>(extra)) {
      for (std::uint32_t index = 0; index < std::size(kMaterials); ++index) {
        if (!EqualsIgnoreCase(text->text, kMaterials[index].name)) continue;
        material = index;
        if (kMaterials[index].footsteps != nullptr && loadLevelSound) {
          for (int k = 1; k <= 4; ++k) {
            char file[64];
            std::snprintf(file, sizeof file, kMaterials[index].footsteps, k);
            loadLevelSound(file, 0);
          }
        }
        break;
      }
    }
    extra = extra->next.Get();
  }
  ApplyDamageTypeTable();
}

// Name must be set before this runs. Entries the level does not list end as -1: for "level2-4"
// index 7 becomes 6 and the others stay -1. The table's highest index is 12, which DamageTypeIds
// must have room for.
void LevelData::ApplyDamageTypeTable() {
  for (std::int32_t& entry : DamageTypeIds) entry = -1;
  for (const DamageTypeLevel& level : kDamageTypes) {
    if (!EqualsIgnoreCase(Name, level.level)) continue;
    for (int i = 0; i < level.count; ++i) DamageTypeIds[level.entries[i].index] = level.entries[i].value;
  }
}

void LevelData::ScanDialogueScene(ni::NiStream& stream, const FileObjectSoundLoader& loadSoundFromFileObject,
                                  app::TextDatabase* text) {
  // A stream without exactly three top-level objects is ignored as a whole.
  if (stream.GetTopLevelLinkIds().size() != 3) return;
  for (std::uint32_t id : stream.GetTopLevelLinkIds()) {
    auto* node = dynamic_cast<ni::NiNode*>(stream.ResolveLinkID(id));
    if (node == nullptr || node->name.empty()) continue;
    // A copy of the children: nothing here changes them, but the loaders run outside code.
    const std::vector<ni::NiPointer<ni::NiAVObject>> children = node->GetChildren();
    for (const ni::NiPointer<ni::NiAVObject>& child : children) {
      auto* file = dynamic_cast<ni::NiVKTFileObject*>(child.Get());
      if (file == nullptr) continue;
      if (node->name == "LipsyncDir") {
        // Inserting at the front puts later files ahead of earlier ones.
        LipSyncFiles.insert(LipSyncFiles.begin(), {file->name, ni::NiPointer<ni::NiVKTFileObject>(file)});
      } else if (node->name == "SoundDir") {
        if (!loadSoundFromFileObject) continue;
        const unsigned sound = loadSoundFromFileObject(*file);
        // A failed load leaves the handle stored earlier under the same name in place.
        if (sound == 0) continue;
        // The test must come before the assignment, whose operator[] creates the key; a repeated
        // name then only takes the newer handle.
        if (SoundDirIds.find(file->name) == SoundDirIds.end()) SoundDirNames.push_back(file->name);
        SoundDirIds[file->name] = sound;
      } else if (node->name == "DatabaseDir") {
        AddTextDatabase(*file, text);
      }
    }
  }
}

void LevelData::AddTextDatabase(ni::NiVKTFileObject& file, app::TextDatabase* text) {
  if (text == nullptr) return;
  app::TextTable* table = text->LoadFromMemory(file.file.data(), file.file.size(), file.name);
  if (table == nullptr) return;
  // Upper case matches the key FindTextDb builds, so its lookup ignores ASCII case.
  std::string key = file.name;
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // A repeated key replaces the table but keeps its first place in TextDatabaseNames, whose order
  // FindTextDbWithKey relies on.
  if (TextDatabases.find(key) == TextDatabases.end()) TextDatabaseNames.push_back(key);
  TextDatabases[key] = table;
}

}  // namespace zov::game
