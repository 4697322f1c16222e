/*
 * Builds and runs a fire made of flame sprites, smoke sprites and a billboard core of four turning
 * quads, all attached under Node. Init takes the sprite settings from the definition's two layers,
 * 0 for flames and 1 for smoke. Update steps the sprites, turns the quads by CoreClock and
 * refreshes the node; it returns true every time, so the fire does not end itself here.
 * FlameCount, SmokeCount and SpawnPosition must be set before Init.
 */
#include "effects/Fire.h"

#include <cmath>
#include <cstdio>

#include "base/GameGlobals.h"
#include "base/Random.h"
#include "effects/FireDef.h"

namespace zov::game {

namespace {

constexpr float kTwoPi = 6.28318530717959f;
constexpr float kStartDelay = 5.0f;  // seconds a new sprite may wait before it first shows

// Builds the turn about the z axis from scratch each time, so rounding errors do not add up over
// the ticks.
void SetTurn(ni::NiMatrix3& m, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  m = ni::NiMatrix3::Identity();
  m.m[0][0] = c;
  m.m[0][1] = s;
  m.m[1][0] = -s;
  m.m[1][1] = c;
}

// Sets both fields together so that they stay in step: 4 s gives 0.25. A zero lifetime gives an
// inverse of 0 instead of infinity.
void SetLifetime(FireFlame& flame, float lifetime) {
  flame.lifetime = lifetime;
  flame.inverseLifetime = lifetime != 0.0f ? 1.0f / lifetime : 0.0f;
}

}  // namespace

// The count arrives as a double so that its range can be tested before the cast, since converting
// NaN or a value too large for the integer is undefined. A count of 12.9 becomes 12, positive
// infinity becomes the maximum, and the message is printed once per run.
std::int32_t BoundedSpriteCount(double count) {
  if (std::isfinite(count) && count >= 0.0 && count <= kMaxFireSprites) return static_cast<std::int32_t>(count);
  static bool reported = false;
  if (!reported) {
    reported = true;
    std::fprintf(stderr, "Fire sizes out of range (%g sprites): held to 0 to %d\n", count, kMaxFireSprites);
  }
  return count > 0.0 ? kMaxFireSprites : 0;  // NaN and negatives make no sprites
}

Fire::~Fire() {
  Flames.clear();
  Smoke.clear();
  for (ni::NiPointer<ni::NiTriShape>& quad : CoreQuads) quad = nullptr;
  Core = nullptr;
}

void Fire::Init() {
  auto& def = static_cast<FireDef&>(*DefRef);
  Flames.assign(static_cast<std::size_t>(BoundedSpriteCount(FlameCount)), FireFlame{});
  for (std::size_t i = 0; i < Flames.size(); ++i) {
    FireFlame& flame = Flames[i];
    flame.layer = 0;
    // Flames start at random offsets up to 2 along y, below the fixed 2.5 of the smoke.
    const float y = 2.0f * RandomUnit();
    const float r = RandomUnit();
    // The draw blends the two lifetimes: with A 2, B 4 and a draw of 0.25 the result is 0.5 + 3 =
    // 3.5.
    SetLifetime(flame, def.Layers[0].lifetimeA * r + def.Layers[0].lifetimeB * (1.0f - r));
    // Odd sprites spin against even ones, so the layer does not turn as one.
    flame.spin = (i & 1) != 0 ? -def.Layers[0].spin : def.Layers[0].spin;
    flame.Init(def, {0.0f, y, 0.0f}, def.FlameTexture.Get(), kStartDelay);
    Node->AttachChild(flame.node.Get());
  }
  Smoke.assign(static_cast<std::size_t>(BoundedSpriteCount(SmokeCount)), FireFlame{});
  for (std::size_t i = 0; i < Smoke.size(); ++i) {
    FireFlame& smoke = Smoke[i];
    smoke.layer = 1;
    const float r = RandomUnit();
    SetLifetime(smoke, def.Layers[1].lifetimeA * r + def.Layers[1].lifetimeB * (1.0f - r));
    smoke.spin = (i & 1) != 0 ? -def.Layers[1].spin : def.Layers[1].spin;
    smoke.Init(def, {0.0f, 2.5f, 0.0f}, def.SmokeTexture.Get(), kStartDelay);
    Node->AttachChild(smoke.node.Get());
  }

  Core = ni::NiNew<ni::NiBillboardNode>();
  // Clears the three bits of 0x1C00 and sets only the lowest of them, leaving the other flags as
  // they were.
  Core->flags = static_cast<std::uint16_t>((Core->flags & ~0x1C00) | 0x0400);
  Core->AttachProperty(CreateFlameMaterial({0.5f, 0.5f, 0.5f}, 0.8f).Get());
  // Even entries lie at x 0.2 and odd ones at -0.2, so the parity test in Update turns the two
  // columns in opposite senses.
  const ni::NiPoint3 places[4] = {{0.2f, 0.4f, 0.0f}, {-0.2f, 0.4f, 0.0f}, {0.2f, 1.0f, 0.0f}, {-0.2f, 1.0f, 0.0f}};
  for (int i = 0; i < 4; ++i) {
    ni::NiPointer<ni::NiTriShape>& quad = CoreQuads[i];
    quad = ni::NiNew<ni::NiTriShape>();
    // All four quads share the definition's geometry, so anything meant for one quad must be set
    // on its node, not in this data.
    quad->data = def.FlameQuad.Get();
    if (def.AdditiveAlpha) quad->AttachProperty(def.AdditiveAlpha.Get());
    if (def.FlameTexture) quad->AttachProperty(def.FlameTexture.Get());
    if (def.VertexColor) quad->AttachProperty(def.VertexColor.Get());
    if (def.ZBuffer) quad->AttachProperty(def.ZBuffer.Get());
    quad->local.translation = places[i];
    quad->local.scale = 1.0f;
    Core->AttachChild(quad.Get());
  }
  Core->UpdateDownward(0.0f, true);
  Core->UpdateProperties();
  Node->AttachChild(Core.Get());

  // Set before the update below so that the world transforms of the node and its children include
  // the position.
  Node->local.translation = SpawnPosition;
  Node->UpdateDownward(0.0f, true);
  Node->UpdateProperties();
  Node->UpdateEffects();
}

bool Fire::Update() {
  for (FireFlame& flame : Flames) flame.Update();
  for (FireFlame& smoke : Smoke) smoke.Update();
  // One full turn for each second of CoreClock: 0.25 gives a quarter turn. The clock advances
  // after use, so the quads show the angle from before this tick.
  const float a = kTwoPi * CoreClock;
  for (int i = 0; i < 4; ++i) {
    if (CoreQuads[i]) SetTurn(CoreQuads[i]->local.rotation, (i % 2) == 0 ? -a : a);
  }
  CoreClock += TickLength;
  // Must follow the sprite and quad changes, or they would reach the world transforms a tick late.
  Node->UpdateDownward(0.0f, true);
  Age += TickLength;
  return true;
}

}  // namespace zov::game
