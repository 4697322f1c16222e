// Any bytes as the definitions scene (defs.nif) of the synthetic level TestLv, the level
// loaded with them and then played: every Def the file gave is spawned once beside what the
// stage spawned from its instances, and the level runs a few ticks and frames. So the
// numbers a definition carries (a pickup's value and amount, a destructable's kind, parts
// and explosion, a static's collision code, a drop list, an instance count) reach the code
// that uses them, not only the reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/CaseInsensitiveCompare.h"
#include "characters/Player.h"
#include "tests/fixtures/TestLevel.h"
#include "world/Def.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"
#include "world/Stage.h"

namespace {

using namespace zov;

// The level whose defs.nif the input stands for: world objects, an NPC, pickups and
// breakables with drop lists, and flagged floor patches.
fixtures::TestLevelOptions Options() {
  fixtures::TestLevelOptions options;
  options.worldObjects = true;
  options.npcs = true;
  options.breakables = true;
  options.floorPatches = true;
  return options;
}

constexpr char kDefsPath[] = "Levels\\TestLv\\defs.nif";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fixtures::TestLevelFiles* files = new fixtures::TestLevelFiles(fixtures::WriteTestLevel(Options()));
  static const fixtures::TestLevelFiles::Reader copy = files->MakeReader();
  const std::vector<std::uint8_t> defs(data, data + size);
  game::LevelLoadOptions options;
  options.readFile = [&defs](const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::string normal = path;
    for (char& c : normal) c = c == '/' ? '\\' : c;
    if (EqualsIgnoreCase(normal, kDefsPath)) {
      bytes = defs;
      return true;
    }
    return copy(path, bytes);
  };
  game::LoadedLevel loaded;
  if (!game::LoadLevel("TestLv", options, loaded)) return 0;
  game::LevelData& level = *loaded.level;
  game::Session* session = loaded.GetSession();
  if (level.Defs != nullptr && !level.Stages.empty()) {
    // Pointers first: a spawn may add Defs of its own (effects, debris) to the library.
    std::vector<game::Def*> defsRead;
    for (const auto& def : level.Defs->Defs) defsRead.push_back(def.get());
    // Where the player stands: pickups are taken there. Once into the stage (whose pickups
    // the tick checks) and once into the level (whose objects the tick updates).
    const ni::NiPoint3 at = level.Player != nullptr ? level.Player->GetTranslate() : ni::NiPoint3{};
    for (game::Def* def : defsRead) {
      def->Spawn(level, level.Stages.front().get(), at, ni::NiMatrix3(), "fuzz");
      def->Spawn(level, &level, at + ni::NiPoint3{0.0f, 0.0f, 2.0f}, ni::NiMatrix3(), "fuzz");
    }
  }
  if (session != nullptr) {
    for (int tick = 0; tick < 4; ++tick) {
      session->Update();
      session->UpdateFrameObjects(1.0f / 60.0f);
    }
  }
  for (const auto& stage : level.Stages) stage->Respawn();
  if (session != nullptr) session->Update();
  return 0;
}
