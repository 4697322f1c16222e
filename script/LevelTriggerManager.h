#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "script/TriggerManager.h"

namespace zov::ni {
class NiNode;
}

namespace zov::game {

class LevelData;

// The level's trigger table (the TriggerManager the level data holds): entries by name,
// newest first, each bound to what its name denotes and rebound as stages come and go.
class LevelTriggerManager : public TriggerManager {
 public:
  explicit LevelTriggerManager(LevelData* level);
  ~LevelTriggerManager() override;

  Trigger* Find(const char* name) override;
  Trigger* GetOrCreate(const char* name) override;
  Trigger* FindByObject(GameObject* object) override;
  void BindObject(GameObject* object) override;
  void RegisterStageTriggers(Stage* stage) override;
  void UnbindStage(Stage* stage) override;
  void RebindAll() override;
  void Resolve(Trigger* entry);
  void SetKind(Trigger* entry, std::uint32_t kind);

  ni::NiPoint3 GetPosition(Trigger* entry) override;
  ni::NiMatrix3 GetRotation(Trigger* entry) override;
  void SetPosition(Trigger* entry, const ni::NiPoint3& p);
  void Translate(Trigger* entry, const ni::NiPoint3& delta);
  void SetRotation(Trigger* entry, const ni::NiMatrix3& m);
  ni::NiAVObject* GetNode(Trigger* entry);
  // The size record of a trigger node (kinds 3 and 4); zero otherwise.
  ni::NiPoint3 GetNodeSize(Trigger* entry);
  // The same for box nodes (kind 4) only.
  ni::NiPoint3 GetBoxSize(Trigger* entry) override;
  const std::vector<Trigger*>& GetMagnets() override;

  // The hash entries are looked up by: the length plus the last 15 characters weighted.
  static std::uint32_t Hash(const char* name);
  // The entries, newest first.
  const std::deque<std::unique_ptr<Trigger>>& Entries() const { return entries_; }
  // The head of a kind's list (kinds 1 to 7).
  Trigger* KindList(std::uint32_t kind) const { return kind > 0 && kind < 8 ? lists_[kind] : nullptr; }

 private:
  void Replace(Trigger* entry, void* bound);
  ni::NiNode* FindTriggerNode(const char* name) const;

  LevelData* level_;
  std::deque<std::unique_ptr<Trigger>> entries_;
  // Entries by hash, newest first: a lookup meets the same first match as a walk of the
  // queue from the front, without the walk.
  std::unordered_map<std::uint32_t, std::vector<Trigger*>> byHash_;
  Trigger* lists_[8] = {};
  std::vector<Trigger*> magnets_;
  Stage* dyingStage_ = nullptr;
};

}  // namespace zov::game
