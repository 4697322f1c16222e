#include "effects/Debris.h"

#include <cmath>

#include "base/Random.h"
#include "world/DebrisDef.h"
#include "world/LevelData.h"
#include "world/Owner.h"

namespace zov::game {

namespace {

constexpr int kBoxShape = 1;

// Rx(A) x Ry(C) x Rz(B), the angles drawn in the order B, C, A.
ni::NiMatrix3 RandomOrientation() {
  const float b = static_cast<float>(Random()) / 32767.0f * 6.0f;
  const float c = static_cast<float>(Random()) / 32767.0f * 6.0f;
  const float a = static_cast<float>(Random()) / 32767.0f * 6.0f;
  ni::NiMatrix3 rz, ry, rx;
  rz.m[0][0] = std::cos(b), rz.m[0][1] = std::sin(b), rz.m[0][2] = 0.0f;
  rz.m[1][0] = -std::sin(b), rz.m[1][1] = std::cos(b), rz.m[1][2] = 0.0f;
  rz.m[2][0] = 0.0f, rz.m[2][1] = 0.0f, rz.m[2][2] = 1.0f;
  ry.m[0][0] = std::cos(c), ry.m[0][1] = 0.0f, ry.m[0][2] = -std::sin(c);
  ry.m[1][0] = 0.0f, ry.m[1][1] = 1.0f, ry.m[1][2] = 0.0f;
  ry.m[2][0] = std::sin(c), ry.m[2][1] = 0.0f, ry.m[2][2] = std::cos(c);
  rx.m[0][0] = 1.0f, rx.m[0][1] = 0.0f, rx.m[0][2] = 0.0f;
  rx.m[1][0] = 0.0f, rx.m[1][1] = std::cos(a), rx.m[1][2] = std::sin(a);
  rx.m[2][0] = 0.0f, rx.m[2][1] = -std::sin(a), rx.m[2][2] = std::cos(a);
  return rx * (ry * rz);
}

}  // namespace

Debris* SpawnDebris(DebrisDef& def, LevelData& level, Owner* owner, const ni::NiPoint3& position,
                    const ni::NiMatrix3& rotation, const char* instanceName) {
  if (owner == nullptr || !owner->IsKind(2) || !def.SpawnsInStage()) return nullptr;
  auto* debris = new Debris(&level, &def);
  debris->Place(owner, instanceName, position, rotation);
  if (def.Model) debris->Init();
  return debris;
}

void Debris::Init() {
  if (model) return;
  auto& def = static_cast<DebrisDef&>(*DefRef);
  CreateModel(def.Model.Get());
  if (def.Shape == kBoxShape) {
    const float hx = def.Size[0], hy = def.Size[1], hz = def.Size[2];
    box = Level->CreateCollisionBox(hx, hy, hz, 8.0f * hx * hy * hz);
    if (box) box->owner = this;
  }
  // Spheres get no body; the draws are made for every shape.
  const ni::NiMatrix3 orientation = RandomOrientation();
  if (box) {
    box->rotation = orientation;
    box->SetPosition(Node->local.translation);
  }
}

bool Debris::PostUpdate() {
  if (!box) return true;
  ni::NiPoint3 position;
  box->GetPosition(position);
  Node->local.translation = position;
  Node->local.rotation = box->rotation;
  Node->UpdateDownward(Age, true);
  // Flung through a doorway, it lies in the next room: it goes into that room, and to the stage
  // that holds it, as a moving object does (a new owner hangs the node under its own, so the
  // room is asked again: the body may be at rest by the next frame).
  if (UpdateRoom()) UpdateRoom();
  if (box->IsAtRest()) {
    if (restCount++ > 10) box.reset();
  }
  return true;
}

}  // namespace zov::game
