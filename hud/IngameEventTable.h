#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zov::game::app {
class TextDatabase;
}

namespace zov::game {

class FileCursor;
class GameObject;
class IngameEventLine;
class LevelData;
class LipSyncController;

// What a character hands to its event table: the level, the texts, a file test, a clock.
struct IngameEventContext {
  LevelData* level = nullptr;
  app::TextDatabase* text = nullptr;
  std::function<bool(const std::string& path)> fileExists;
  // Carried with the context for the characters; the event code only copies it.
  std::function<void()> second;
  std::function<std::uint64_t()> clock;  // in ticks
  std::uint64_t ticksPerSecond = 1000000;
};

// Who an event is about: the other party (a character) and a second object, both optional.
struct IngameEventTarget {
  GameObject* other = nullptr;
  GameObject* second = nullptr;
};

struct IngameEventCondition {
  std::uint32_t type = 0;  // 0 cool-down, 1 every n-th, 2 instance name, 3 def name, 4 second's def
  float value = 0.0f;      // types 0 and 1
  std::optional<std::string> text;  // types 2 to 4
  float counter = 0.0f;             // type 1
  std::uint64_t lastPlay = 0;       // type 0, in context ticks
};

struct IngameEvent {
  IngameEvent();
  ~IngameEvent();

  std::int32_t id = -1;
  bool random = false;
  std::uint32_t playMode = 1;  // 0 all lines, 1 random, 2 shuffled, 3 by counter
  std::map<std::uint32_t, std::vector<IngameEventCondition>> conditions;
  std::int32_t conditionCount = 0;
  std::vector<std::unique_ptr<IngameEventLine>> lines;
  std::int32_t lastPlayed = -1;
  std::int32_t current = 0;
  std::vector<std::uint32_t> bag;
  std::int32_t bagCount = 0;
  IngameEventTarget target;
  const IngameEventContext* context = nullptr;  // of the last FireEvent, only during it
};

// A character definition's in-game events, fired by number: each event tests its
// conditions and plays one or more of its lines (spoken dialogues or HUD hints).
class IngameEventTable {
 public:
  IngameEventTable();
  ~IngameEventTable();

  // Reads an "IngameEvent v0.30" file; only into an empty table. The controller (may be
  // null) is the face that the dialogue lines of this load move.
  bool Load(std::span<const std::uint8_t> bytes, LipSyncController* controller, const IngameEventContext& context);
  void FireEvent(std::int32_t id, const IngameEventTarget& target, const IngameEventContext& context);
  // Counter events pick their line again after the counter changed.
  void RefreshCounterEvents(const IngameEventContext& context);

  std::vector<std::unique_ptr<IngameEvent>> events;
  // On from the moment the definition that holds the table is made: a character speaks,
  // hints and barks from its first tick. Only a quick load turns it off, around its work.
  bool enabled = true;

 private:
  bool TestConditions(IngameEvent& event, const IngameEventContext& context);
  void Play(IngameEvent& event, const IngameEventContext& context);
  void PickNextLine(IngameEvent& event, const IngameEventContext& context);
  static void RefillBag(IngameEvent& event);
  static std::int32_t DrawFromBag(IngameEvent& event);
};

// "*" matches everything, "word*" every name that begins with the word, anything else
// the whole name; ASCII case is ignored.
bool MatchEventPattern(const std::optional<std::string>& pattern, const std::string& name);

}  // namespace zov::game
