// Fuzz entry point for the in-game event files: the input is a character's event file,
// loaded against a small level and fired with every event id it names.
#include <cstdint>
#include <vector>

#include "base/Random.h"
#include "hud/IngameEventTable.h"
#include "hud/IngameVoiceQueue.h"
#include "hud/LipSyncController.h"
#include "tests/hud/DialogueTestLevel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zov::game;
  testing::DialogueTestLevel level;
  zov::fixtures::LdbBuilder ldb;
  // The entries differ on purpose: one has a lip file and a sound, one a sound name that has no
  // directory entry, and one has neither.
  ldb.AddEntry("a", "lip", "snd").AddEntry("b", "", "voice").AddEntry("c", "", "");
  level.AddTable("Lines.ldb", ldb);
  level.level.SoundDirIds["snd.wav"] = 5;
  level.level.SoundLength = [](unsigned) { return 0.5; };
  level.level.QuibbetTotal = 3;
  SeedRandom(1);

  std::uint64_t now = 0;
  IngameEventContext context;
  context.level = &level.level;
  context.text = &level.text;
  context.fileExists = [](const std::string&) { return true; };
  context.clock = [&now] { return now; };
  LipSyncController controller;
  {
    IngameEventTable table;
    table.Load(std::span<const std::uint8_t>(data, size), &controller, context);
    std::vector<std::int32_t> ids;
    for (const auto& event : table.events) ids.push_back(event->id);
    // The found count goes through 0, 1 and 2 of 3 while the clock gains two seconds a round, so
    // counter events change their line and short cool-downs can run out.
    for (int round = 0; round < 3; ++round) {
      for (std::int32_t id : ids) {
        table.FireEvent(id, {}, context);
        level.display->Update(0.25f);
      }
      PumpIngameVoiceQueue(&level.level, 4, [](const std::string&, std::vector<std::uint8_t>& out) {
        out.assign(8, 0);
        return true;
      });
      level.level.QuibbetsFound = round;
      table.RefreshCounterEvents(context);
      now += 2000000;
    }
    // The display is emptied while the table still exists, as it may hold a dialogue that came
    // from one of the table's lines.
    level.display->Reset();
  }
  // The voice queue is global, so entries left in it would carry over into the next input.
  IngameVoiceQueue::Get().Clear();
  return 0;
}
