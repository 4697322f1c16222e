#include "effects/FireCircle.h"

#include <algorithm>
#include <cmath>

#include "base/GameGlobals.h"
#include "base/Random.h"
#include "effects/Fire.h"
#include "effects/FireDef.h"

namespace zov::game {

namespace {

constexpr double kTwoPiAsFloat = 6.2831854820251465;        // 2 pi as a float
constexpr double kFlameSpacing = 18.84955644607544;  // 3 x that: one column per 3 units of radius x flames
constexpr float kCircleStartDelay = 5.0f;

}  // namespace

FireCircle::~FireCircle() { Flames.clear(); }

void FireCircle::Init() {
  auto& def = static_cast<FireCircleDef&>(*DefRef);
  Flames.clear();
  const std::int32_t perColumn = def.FlamesPerColumn;
  // Scripts edit these sizes: a negative, non-finite or huge size gives no flames or is
  // held to the sprite bound instead of sizing the list from garbage.
  double columns = 0.0;
  if (perColumn > 0) {
    // Multiplied out before the division so that whole results stay whole.
    const double exact = static_cast<double>(def.Radius) * kTwoPiAsFloat * perColumn / kFlameSpacing;
    columns = std::isfinite(exact) && exact > 0.0 ? std::trunc(exact) : 0.0;
  }
  const std::int32_t total = BoundedSpriteCount(columns * perColumn);
  const std::int32_t columnCount =
      perColumn > 0 ? static_cast<std::int32_t>(std::min<double>(columns, (total + perColumn - 1) / perColumn)) : 0;
  Flames.resize(static_cast<std::size_t>(total));

  const float low = def.FlameLife * 0.75f;
  const float high = low * 1.6666666f;
  const float step = columnCount > 0 ? 6.2831855f / static_cast<float>(columnCount) : 0.0f;
  std::int32_t made = 0;
  for (std::int32_t c = 0; c < columnCount; ++c) {
    ni::NiPointer<ni::NiNode> column = ni::NiNew<ni::NiNode>();
    column->local.scale = 1.0f;
    const float angle = static_cast<float>(c) * step;
    column->local.translation = {def.Radius * std::sin(angle), 0.0f, def.Radius * std::cos(angle)};
    for (std::int32_t k = 0; k < perColumn && made < total; ++k, ++made) {
      FireFlame& flame = Flames[static_cast<std::size_t>(made)];
      flame.layer = 0;
      const float r = static_cast<float>(Random()) / 32767.0f;
      flame.lifetime = high * (1.0f - r) + low * r;
      flame.inverseLifetime = flame.lifetime != 0.0f ? 1.0f / flame.lifetime : 0.0f;
      // The circle spins its flames by the rise value, not the spin value.
      flame.spin = (made & 1) != 0 ? -def.Layers[0].rise : def.Layers[0].rise;
      flame.Init(def, {}, def.FlameTexture.Get(), kCircleStartDelay);
      column->AttachChild(flame.node.Get());
    }
    Node->AttachChild(column.Get());
  }

  Node->local.scale = 1.0f;
  Node->local.rotation = ni::NiMatrix3::Identity();
  Node->local.translation = SpawnPosition;
  Node->UpdateDownward(0.0f, true);
  Node->UpdateProperties();
  Node->UpdateEffects();
}

bool FireCircle::Update() {
  for (FireFlame& flame : Flames) flame.Update();
  // Transforms and bounds only: nothing below the circle is animated by controllers.
  Node->UpdateDownward(0.0f, false);
  Age += TickLength;
  return true;
}

}  // namespace zov::game
