#include "effects/MeshEmitter.h"

#include <algorithm>
#include <cmath>

#include "base/Random.h"
#include "base/ReportNotPorted.h"
#include "effects/EmitterDef.h"
#include "scene/NiGeometryData.h"
#include "scene/NiNode.h"

namespace zov::game {

namespace {

void Hide(ni::NiAVObject& node) { node.flags |= ni::NiAVObject::kAppCulled; }

}  // namespace

MeshEmitter::MeshEmitter(LevelData* level, MeshEmitterDef* def)
    : EmitterInstance(level, def), PieceMode(def->LivePieceMode), RandomPieces(def->RandomPieces) {}

MeshEmitter::~MeshEmitter() { FollowNode = nullptr; }

void MeshEmitter::Init() {
  EmitterInstance::Init();
  const ni::NiPointer<ni::NiParticles> flash = Flash;
  if (flash) Node->DetachChild(flash.Get());

  const auto& def = static_cast<const MeshEmitterDef&>(Definition());
  const auto pieceCount = static_cast<std::uint32_t>(def.Pieces.size());
  for (std::uint32_t i = 0; i < Amount; ++i) {
    ni::NiAVObject* piece = nullptr;
    if (pieceCount != 0) {
      const std::uint32_t index =
          RandomPieces != 0 ? static_cast<std::uint32_t>(Random()) % pieceCount : std::min(i, pieceCount - 1);
      piece = def.Pieces[index].Get();
    }
    ni::NiPointer<ni::NiObject> clone = piece != nullptr ? ni::NiObject::CreateClone(piece) : nullptr;
    auto* cloned = dynamic_cast<ni::NiAVObject*>(clone.Get());
    ni::NiPointer<ni::NiNode> particleNode = ni::NiNew<ni::NiNode>();
    const float t = static_cast<float>(Random()) / 32767.0f;
    Node->AttachChild(particleNode.Get());
    if (cloned != nullptr) {
      cloned->local.scale = std::fabs(def.PieceScaleMin + t * (def.PieceScaleMax - def.PieceScaleMin));
      particleNode->AttachChild(cloned);
    }
    Hide(*particleNode);
    InitParticleSpin(i, false);
  }

  if (flash) Node->AttachChild(flash.Get());
  Node->local.rotation = ni::NiMatrix3::Identity();
  Node->UpdateProperties();
  Node->UpdateDownward(0.0f, true);
}

bool MeshEmitter::PostUpdate() {
  const float dt = FrameTime;
  const float damping = DecayFactor(Friction, dt);
  ni::NiParticlesData* flashData = nullptr;
  if (Flash) {
    flashData = static_cast<ni::NiParticlesData*>(Flash->data.Get());
    flashData->activeCount = 0;
  }
  if (FollowNode) Node->local.translation = FollowNode->world.translation;

  const ni::NiPoint3 emitterWorld = Node->world.translation;
  const auto count = static_cast<std::uint32_t>(Particles.size());
  std::uint32_t dead = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    ni::NiAVObject* node = Node->GetAt(i);
    if (node == nullptr) {
      ReportNotPorted("MeshEmitter::PostUpdate: a missing piece node");
      continue;
    }
    EmitterParticle& p = Particles[i];
    if (p.age > p.lifetime) {
      if (Infinite != 0) {
        InitParticleSpin(i, true);
      } else {
        ++dead;
      }
      Hide(*node);
      continue;
    }
    if (Emitting != 0 || p.age >= 0.0f) p.age += dt;
    if (p.age < 0.0f) {
      Hide(*node);
      continue;
    }
    if ((node->flags & ni::NiAVObject::kAppCulled) != 0) {
      // Born in this frame.
      p.spawnOrigin = emitterWorld;
      if (flashData != nullptr) flashData->activeCount = flashData->vertexCount != 0 ? 1 : 0;
      node->flags &= static_cast<std::uint16_t>(~ni::NiAVObject::kAppCulled);
    }
    p.Integrate(dt, Gravity, damping);
    if (PieceMode == 1) {
      // Keeps the piece on its world path while the emitter moves, turned along its flight.
      node->local.translation = p.position - (emitterWorld - p.spawnOrigin);
      const ni::NiPoint3& v = p.velocity;
      ni::NiPoint3 forward = v;
      if (ni::NiPoint3::Normalize(forward) != 0.0f || v.x != 0.0f || v.y != 0.0f || v.z != 0.0f) {
        ni::NiMatrix3& r = node->local.rotation;
        const float horizontal = v.x * v.x + v.z * v.z;
        if (horizontal != 0.0f) {
          const float length = std::sqrt(horizontal);
          const ni::NiPoint3 side{-v.z / length, 0.0f, v.x / length};
          r.SetColumn(0, forward);
          r.SetColumn(1, ni::NiPoint3::NormalizedCross(side, v));
          r.SetColumn(2, side);
        } else if (v.y != 0.0f) {
          // Straight up or down: the second column is the piece's position away from the
          // flight's line, any horizontal axis while it flies along that line, so that the
          // frame stays a rotation and the piece keeps its shape.
          ni::NiPoint3 up = p.position - forward * p.position.Dot(forward);
          if (ni::NiPoint3::Normalize(up) == 0.0f) up = {1.0f, 0.0f, 0.0f};
          r.SetColumn(0, forward);
          r.SetColumn(1, up);
          r.SetColumn(2, forward.Cross(up));
        }
      }
    } else {
      node->local.translation = p.position;
      ni::NiMatrix3::FromAxisAngle(node->local.rotation, p.age * p.spinSpeed, p.spinAxis.x, p.spinAxis.y,
                                   p.spinAxis.z);
    }
  }
  if (Node->culledFrames == 0) Node->UpdateDownward(0.0f, true);
  FrameTime = 0.0f;
  if (dead == Amount) Finished = 1;
  return true;
}

}  // namespace zov::game
