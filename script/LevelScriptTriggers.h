#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>

#include "script/NativeInfo.h"
#include "script/ScriptTriggers.h"
#include "script/TriggerVolume.h"

namespace zov::game {

class LevelData;
class LevelTriggerManager;

// The level's script trigger volumes, newest first. Each volume's record lives in the game
// heap; its VM address is the id scripts hold. Volumes are tested only when a script asks.
class LevelScriptTriggers : public ScriptTriggers {
 public:
  static constexpr std::uint32_t kAndGroupTag = 0x2A24C0;
  static constexpr std::uint32_t kOrGroupTag = 0x2A24D0;

  explicit LevelScriptTriggers(LevelData* level);
  ~LevelScriptTriggers() override;

  // A new volume whose zeroed record carries tag (+0) and kind (+8); null when the game heap
  // has no room for the record.
  TriggerVolume* Create(std::uint32_t kind, std::uint32_t recordBytes, std::uint32_t tag);
  // A game-heap copy of the string with its zero; 0 for null and when the heap is full.
  std::uint32_t CopyString(const char* s);
  TriggerVolume* FindById(std::uint32_t id) const;
  void Delete(std::uint32_t id);
  bool Test(std::uint32_t id);
  void Evaluate(TriggerVolume* volume);
  void ResolveOne(TriggerVolume* volume);
  void ResolveAll() override;
  void ListHealthVolumes(std::vector<TriggerVolume*>& out) override;

  void FindHitVolumes(const ni::NiPoint3& point, float margin, bool player,
                      std::vector<TriggerVolume*>& out) override;
  // A new member block of words for a group; false (the old block kept) when the heap is full.
  bool GrowMembers(TriggerVolume* volume, std::uint32_t words);
  const std::deque<std::unique_ptr<TriggerVolume>>& Volumes() const { return volumes_; }

 private:
  void SetState(TriggerVolume* volume, bool state);
  LevelTriggerManager* Triggers() const;
  Trigger* EntryOf(std::uint32_t nameAddr) const;

  LevelData* level_;
  std::deque<std::unique_ptr<TriggerVolume>> volumes_;
  std::unordered_map<std::uint32_t, TriggerVolume*> byId_;
};

}  // namespace zov::game

namespace zov::script {

// The volume-making natives (195, 196, 198, 207 to 215) in the level: the new volume's id, 0
// for any other row, without the level's triggers, or when the game heap is full.
std::uint32_t CreateTriggerNative(game::LevelData* level, const NativeInfo& row, std::uint32_t args);

}  // namespace zov::script
