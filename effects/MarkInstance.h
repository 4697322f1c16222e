#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "world/GameObject.h"

namespace zov::game {

class ScorchMark;
class ScorchMarkDef;
class SMarkFactoryDef;

// The level's ring of scorch marks: a fixed number of slots reused oldest first. A new mark
// close to a live one refreshes that one instead.
class MarkInstance : public GameObject {
 public:
  using GameObject::GameObject;
  // Marks still in the slots are deleted on their next update.
  ~MarkInstance() override;

  // A ring of `slots` slots (16 for 0) sharing the factory's mark definition.
  static std::unique_ptr<MarkInstance> Create(LevelData* level, SMarkFactoryDef* factory, Owner* owner,
                                              std::uint32_t slots, const char* name);

  void Init() override {}
  void OnAttach() override;

  // A mark laid flat on the surface with that normal.
  bool AddMarkOnSurface(int kind, const ni::NiPoint3& point, const ni::NiPoint3& normal);
  // True when a slot was used, false when a mark nearby was refreshed instead.
  bool AddMark(int kind, const ni::NiPoint3& point, const ni::NiMatrix3& orientation, const ni::NiPoint3& normal);

  std::uint32_t SlotCount = 16;
  std::uint32_t NextSlot = 0;
  std::vector<ScorchMark*> Slots;
  ScorchMarkDef* MarkDef = nullptr;  // owned by the library

 private:
  float RadiusOf(int kind) const;
};

}  // namespace zov::game
