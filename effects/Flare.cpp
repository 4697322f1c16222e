#include "effects/Flare.h"

#include "base/GameGlobals.h"
#include "base/Random.h"
#include "effects/FlareDef.h"
#include "world/LevelData.h"

namespace zov::game {

FlareDef::~FlareDef() { EffectNode = nullptr; }

GameObject* FlareDef::SpawnEffect(LevelData& level, const ni::NiPoint3& position, const ni::NiPoint3& direction) {
  auto* flare = new Flare(&level, this);
  flare->Direction = direction;
  flare->SetOwner(&level);
  flare->SetTranslate(position);
  flare->SetRotate(ni::NiMatrix3::Identity());
  flare->Init();
  LiveSize = PresetSize;
  return flare;
}

Flare::Flare(LevelData* level, FlareDef* def) : GameObject(level, def), Size(def->LiveSize) {}

Flare::~Flare() {
  if (FlareNode) {
    if (ni::NiNode* parent = FlareNode->GetParent()) parent->DetachChild(FlareNode.Get());
    FlareNode = nullptr;
  }
}

void Flare::Init() {
  ni::NiPoint3::Normalize(Direction);
  const ni::NiPoint3 up = Direction.y > 0.9f ? ni::NiPoint3{0.0f, 0.0f, 1.0f} : ni::NiPoint3{0.0f, 1.0f, 0.0f};
  ni::NiPoint3 side = up.Cross(Direction);
  ni::NiPoint3::Normalize(side);
  const ni::NiPoint3 frameUp = side.Cross(Direction);
  // The art's x and y go to side and up, its +z back along the line of fire to the one who
  // fired: a rotation (side, up, direction) would be a mirror, which shows solid art from
  // inside. Flat art lies in its xy plane and draws the same either way.
  ni::NiMatrix3 frame;
  frame.SetColumn(0, side);
  frame.SetColumn(1, frameUp);
  frame.SetColumn(2, -Direction);
  const float roll = static_cast<float>(Random()) / 32767.0f * 3.0f;
  ni::NiMatrix3 rolled;
  ni::NiMatrix3::FromAxisAngle(rolled, roll, Direction.x, Direction.y, Direction.z);
  FlareNode = ni::NiNew<ni::NiNode>();
  FlareNode->local.rotation = rolled * frame;
  FlareNode->UpdateDownward(0.0f, true);
  Node->AttachChild(FlareNode.Get());
  // A definition without an effect node gives a flare that shows nothing.
  const auto& def = static_cast<const FlareDef&>(*DefRef);
  ni::NiPointer<ni::NiObject> clone = ni::NiObject::CreateClone(def.EffectNode.Get());
  if (auto* effect = dynamic_cast<ni::NiAVObject*>(clone.Get())) FlareNode->AttachChild(effect);
  Node->UpdateDownward(0.0f, true);
  Node->UpdateProperties();
  Node->UpdateEffects();
}

bool Flare::Update() {
  if (Shown != 0) return false;
  Age += TickLength;
  return true;
}

bool Flare::PostUpdate() {
  Shown = 1;
  FlareNode->UpdateDownward(Age, true);
  return true;
}

}  // namespace zov::game
