/*
 * Simulates a set of particles and packs the visible ones into a single geometry each frame. Init
 * makes geometry for Amount particles and attaches render properties shared between emitters.
 * PostUpdate then applies damage, recycles or counts expired particles, steps the rest and writes
 * their position, colour and size. A particle's age carries its state: negative while waiting to
 * be born, above its lifetime once expired.
 */
#include "effects/SpriteEmitter.h"

#include <algorithm>

#include "base/Random.h"
#include "characters/Character.h"
#include "effects/EmitterDef.h"
#include "scene/NiGeometryData.h"
#include "scene/NiNode.h"
#include "scene/NiRenderStateProperties.h"
#include "world/CharBody.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

// Strictly inside the body's box on all three axes.
bool InsideBody(const phys::CharBody& body, const ni::NiPoint3& p) {
  const ni::NiPoint3& c = body.position;
  const ni::NiPoint3& h = body.halfExtents;
  return c.x - h.x < p.x && p.x < c.x + h.x && c.y - h.y < p.y && p.y < c.y + h.y && c.z - h.z < p.z &&
         p.z < c.z + h.z;
}

}  // namespace

const SpriteEmitter::SharedProperties& SpriteEmitter::Shared() {
  // Built once and then attached to every sprite emitter's geometry, so changing one of these
  // properties changes all of them.
  static const SharedProperties shared = [] {
    SharedProperties s;
    s.normalAlpha = ni::NiNew<ni::NiAlphaProperty>();
    s.normalAlpha->flags = 237;
    s.additiveAlpha = ni::NiNew<ni::NiAlphaProperty>();
    s.additiveAlpha->flags = 13;
    s.vertexColor = ni::NiNew<ni::NiVertexColorProperty>();
    s.vertexColor->sourceMode = 1;
    s.vertexColor->lightingMode = 0;
    s.zBuffer = ni::NiNew<ni::NiZBufferProperty>();
    s.zBuffer->flags = 1;
    s.zBuffer->testFunction = 3;
    return s;
  }();
  return shared;
}

SpriteEmitter::SpriteEmitter(LevelData* level, SpriteEmitterDef* def) : EmitterInstance(level, def) {
  const SpriteBlock& live = def->LiveSprite;
  SizeBirth = live.sizeBirth;
  SizeDeath = live.sizeDeath;
  AlphaBirth = live.alphaBirth;
  AlphaDeath = live.alphaDeath;
  FirstColor = live.firstColor;
  SecondColor = live.secondColor;
  Twinkle = live.twinkle;
}

SpriteEmitter::~SpriteEmitter() {
  if (Geometry) {
    Node->DetachChild(Geometry.Get());
    Geometry = nullptr;
  }
}

void SpriteEmitter::Init() {
  EmitterInstance::Init();
  const auto& def = static_cast<const SpriteEmitterDef&>(Definition());
  Geometry = MakeParticles(Amount);
  auto* data = static_cast<ni::NiParticlesData*>(Geometry->data.Get());
  std::fill(data->sizes.begin(), data->sizes.end(), def.LiveSprite.sizeBirth);
  // The bound is set once with a wide radius; PostUpdate moves the vertices without computing it
  // again.
  data->modelBound = {{0.0f, 0.0f, 0.0f}, 100.0f};
  data->activeCount = 0;
  const SharedProperties& shared = Shared();
  if (def.SpriteTexture) Geometry->AttachProperty(def.SpriteTexture.Get());
  Geometry->AttachProperty(def.LiveSprite.additive != 0 ? shared.additiveAlpha.Get() : shared.normalAlpha.Get());
  Geometry->AttachProperty(shared.vertexColor.Get());
  Geometry->AttachProperty(shared.zBuffer.Get());
  Node->local.rotation = ni::NiMatrix3::Identity();
  Node->AttachChild(Geometry.Get());
  Node->UpdateProperties();
  Node->UpdateDownward(0.0f, true);
}

bool SpriteEmitter::PostUpdate() {
  const float dt = FrameTime;
  const float damping = DecayFactor(Friction, dt);

  if (Emitting != 0 && Damage != 0.0f && Level != nullptr) {
    const ni::NiPoint3 point = GetTranslate() + Direction * DamageDistance;
    for (Character* character : Level->Characters) {
      if (character != nullptr && character->body != nullptr && InsideBody(*character->body, point)) {
        // The full Damage is dealt on each call while the point is inside the body; it is not
        // scaled by the frame time.
        character->TakeDamage(Damage, nullptr);
      }
    }
  }

  ni::NiParticlesData* flashData = nullptr;
  if (Flash) {
    flashData = static_cast<ni::NiParticlesData*>(Flash->data.Get());
    // Cleared every frame, so the flash shows only in a frame in which a particle is born.
    flashData->activeCount = 0;
  }

  auto* data = static_cast<ni::NiParticlesData*>(Geometry->data.Get());
  ni::NiPoint3* vertices = data->vertices.data();
  ni::NiColorA* colors = data->colors.data();
  float* sizes = data->sizes.data();
  const std::uint32_t count = static_cast<std::uint32_t>(Particles.size());
  std::uint32_t written = 0;
  std::uint32_t dead = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    EmitterParticle& p = Particles[i];
    // An endless emitter reuses the slot at once. Otherwise the particle is counted and skipped,
    // and the emitter finishes when that count reaches Amount.
    if (p.age > p.lifetime) {
      if (Infinite == 0) {
        ++dead;
        continue;
      }
      InitParticle(i);
    }
    const float old = p.age;
    // A waiting particle of an emitter that stopped emitting is never born.
    if (Emitting != 0 || old >= 0.0f) p.age = old + dt;
    if (p.age < 0.0f) continue;
    // The age has just crossed from negative to zero or more: this is the frame of birth, the only
    // one in which the spawn nodes are read.
    if (old < 0.0f) {
      if (SpawnNodeA) {
        ni::NiPoint3 at = SpawnNodeA->world.translation;
        if (SpawnNodeB) {
          // Picks a point on the line between the nodes: t = 1 is node A, t = 0 is node B.
          const float t = static_cast<float>(Random()) / 32767.0f;
          const ni::NiPoint3& b = SpawnNodeB->world.translation;
          at = {b.x * (1.0f - t) + at.x * t, b.y * (1.0f - t) + at.y * t, b.z * (1.0f - t) + at.z * t};
        }
        // Positions are kept relative to Node. Subtracting the translation is enough while its
        // rotation stays the identity that Init sets.
        p.position = at - Node->world.translation;
      }
      if (flashData != nullptr) {
        // One flash serves all births of a frame; the last one written gives its position.
        flashData->activeCount = flashData->vertexCount != 0 ? 1 : 0;
        if (flashData->vertexCount != 0) flashData->vertices[0] = p.position;
      }
    }
    p.Integrate(dt, Gravity, damping);

    // A lifetime of 0 or less shows the particle as at its death, never as age / 0.
    const float u = p.lifetime > 0.0f ? p.age / p.lifetime : 1.0f;
    const float v = 1.0f - u;
    vertices[written] = p.position;
    // With lifetime 2 and age 0.5, u is 0.25, so a size going from 1 to 3 is 1.5. The step can
    // carry the age past the lifetime: u = 1.03 would take an alpha fading from 1 to 0 down to
    // -0.03, hence the clamp.
    ni::NiColorA colour{FirstColor.r * v + SecondColor.r * u, FirstColor.g * v + SecondColor.g * u,
                        FirstColor.b * v + SecondColor.b * u, std::max(0.0f, AlphaBirth * v + AlphaDeath * u)};
    if (Twinkle != 0) {
      // One draw scales all three channels, so the brightness flickers while hue and alpha stay.
      const float t = static_cast<float>(Random()) / 32767.0f;
      colour.r *= t;
      colour.g *= t;
      colour.b *= t;
    }
    colors[written] = colour;
    sizes[written] = SizeBirth * v + SizeDeath * u;
    // Advances only for particles that are drawn, so it never passes i and the live ones fill the
    // front of the arrays without gaps.
    ++written;
  }
  data->activeCount = static_cast<std::uint16_t>(std::min<std::uint32_t>(data->vertexCount, written));
  data->changeFlags = 0xFF;
  // The time is used up here; another call before new time is added moves nothing.
  FrameTime = 0.0f;
  if (dead == Amount) Finished = 1;
  return true;
}

}  // namespace zov::game
