#pragma once
#include "world/GameObject.h"
#include "world/Owner.h"

namespace zov::game {

// An effect object that owns child objects and updates them with itself.
class EffectInstance : public GameObject {
 public:
  // The children's owner: it neither hangs their nodes anywhere nor answers to any kind.
  class Children : public Owner {
   public:
    explicit Children(EffectInstance* effect) : Effect(effect) {}
    ~Children() override { DeleteAll(); }
    void Attach(GameObject*) override {}
    void Detach(GameObject*) override {}
    bool IsKind(int) const override { return false; }
    ni::NiNode* GetAttachNode(GameObject*) override;

    EffectInstance* Effect;
  };

  EffectInstance(LevelData* level, Def* def) : GameObject(level, def), OwnChildren(this) {}

  // Every child's Update in list order (their answers unused), then the age.
  bool Update() override;

  Children OwnChildren;
};

}  // namespace zov::game
