// The texture effects of a draw, turned into effect stages of the texture pipeline.
#include <algorithm>

#include "base/ReportNotPorted.h"
#include "render/nixbox/NiXBoxTexturePipeline.h"
#include "scene/NiDynamicEffectState.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiTextureEffect.h"

namespace zov::render::nixbox {

namespace {

// The products and sums run in double, so a caller rounds to float once, after it has added its
// translation.
double Dot(const ni::NiPoint3& a, const ni::NiPoint3& b) {
  return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
}

// Row r gives output coordinate r. The projections below store it as column r of a stage matrix,
// because those matrices multiply row vectors.
ni::NiPoint3 Row(const ni::NiMatrix3& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

// Address modes as {U, V}, indexed by the effect's clamp mode. In the numbering that D3D11Device's
// MapAddress reads, 3 clamps and 1 wraps, so mode 1 clamps U and wraps V.
constexpr std::uint32_t kClamps[4][2] = {{3, 3}, {3, 1}, {1, 3}, {1, 1}};

}  // namespace

// States are told apart by address. effectsSeen_ lets a first null state through the early return,
// so the clearing below still happens for it.
void NiXBoxTexturePipeline::SetEffectState(const ni::NiDynamicEffectState* effects) {
  if (effectsSeen_ && effects == lastEffects_) return;
  ClearEffects();
  lastEffects_ = effects;
  effectsSeen_ = true;
  if (!effects) return;
  for (const ni::NiTextureEffect* light : effects->textureEffects0) {
    if (!light->clippingPlaneEnabled) {
      // The slot at the current count is filled first and counted on success, so a rejected effect
      // leaves its slot to the next one.
      if (lightCount_ < kGroupSize && SetupEffectStage(light, lights_[lightCount_])) ++lightCount_;
    } else if (clippedLightCount_ < kGroupSize && SetupEffectStage(light, clippedLights_[clippedLightCount_])) {
      ReportNotPorted("NiXBoxTexturePipeline: the projected light's clipper 0x00162B60");
      ++clippedLightCount_;
    }
  }
  for (const ni::NiTextureEffect* shadow : effects->textureEffects1) {
    if (!shadow->clippingPlaneEnabled) {
      if (shadowCount_ < kGroupSize && SetupEffectStage(shadow, shadows_[shadowCount_])) ++shadowCount_;
      continue;
    }
    const std::uint32_t j = clippedShadowCount_;
    if (j >= kGroupSize || !SetupEffectStage(shadow, clippedShadows_[j])) continue;
    // The clip stage samples u = d + 0.5 - n.p for the world position p of a
    // camera-space position: white on the plane's near side, black beyond it.
    const ni::NiPoint3& n = shadow->worldClippingPlane.normal;
    xd3d::XD3DMatrix& t = shadowClips_[j].transform;
    t.m[0][0] = static_cast<float>(-Dot(n, cameraRight_));
    t.m[1][0] = static_cast<float>(-Dot(n, cameraUp_));
    t.m[2][0] = static_cast<float>(-Dot(n, cameraDirection_));
    // With n = (0, 0, 1) and constant 5, a point at world z 4 gets u = 5.5 - 4 = 1.5 and one at z
    // 6 gets -0.5, so the change lies within half a unit of the plane.
    t.m[3][0] = static_cast<float>(-Dot(n, cameraLocation_) + 0.5 + shadow->worldClippingPlane.constant);
    // A clipped shadow counts twice: SetupEffectStage counted its texture, and this counts its
    // clip stage.
    ++effectCount_;
    ++clippedShadowCount_;
  }
  if (effects->textureEffect2) environmentOn_ = SetupEffectStage(effects->textureEffect2, environmentStage_);
  if (effects->textureEffect3) fogOn_ = SetupEffectStage(effects->textureEffect3, fogStage_);
}

// A rejected effect returns before the stage is touched. The budget test lets an effect in while
// at most seven stages are counted.
bool NiXBoxTexturePipeline::SetupEffectStage(const ni::NiTextureEffect* effect, Stage& stage) {
  if (effectCount_ > 7 || !effect || !effect->on || !effect->sourceTexture) return false;
  stage.coordinateIndex = 1;
  stage.texture = effect->sourceTexture.Get();
  stage.bump = false;
  if (effect->coordinateGeneration == 0) {
    SetParallelProjection(effect, stage);
  } else if (effect->coordinateGeneration == 2) {
    SetSphereProjection(effect, stage);
  } else {
    ReportNotPorted("NiXBoxTexturePipeline: the coordinate generators 0x00162EF0 / 0x001631F0 / 0x00163310");
  }
  ++effectCount_;
  stage.apply = false;
  stage.filterMode = effect->textureFiltering;
  // A mode above 3 would index past kClamps; it becomes 0, which clamps both axes.
  const std::uint32_t clamp = effect->textureClamping < 4 ? effect->textureClamping : 0;
  stage.addressU = kClamps[clamp][0];
  stage.addressV = kClamps[clamp][1];
  return true;
}

// Camera-space positions to P (x R + y U + z D + L) + T.
void NiXBoxTexturePipeline::SetParallelProjection(const ni::NiTextureEffect* effect, Stage& stage) {
  // Positions and normals share the 3 x 3 part. The call has to come first, since it also writes
  // the coordinate index and the translation row replaced below.
  SetSphereProjection(effect, stage);
  stage.coordinateIndex = 0x20000;
  const ni::NiPoint3& t = effect->worldProjectionTranslation;
  const float translation[3] = {t.x, t.y, t.z};
  for (int k = 0; k < 3; ++k) {
    stage.transform.m[3][k] =
        static_cast<float>(Dot(Row(effect->worldProjection, k), cameraLocation_) + translation[k]);
  }
}

// Camera-space normals to P (world normal) + T.
void NiXBoxTexturePipeline::SetSphereProjection(const ni::NiTextureEffect* effect, Stage& stage) {
  stage.coordinateIndex = 0x10000;
  stage.transformFlags = 2;
  const ni::NiPoint3 axes[3] = {cameraRight_, cameraUp_, cameraDirection_};
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) {
      // Row r is camera axis r taken through P, so (x, y, z) times the matrix is P (x R + y U + z
      // D).
      stage.transform.m[r][k] = static_cast<float>(Dot(Row(effect->worldProjection, k), axes[r]));
    }
  }
  const ni::NiPoint3& t = effect->worldProjectionTranslation;
  stage.transform.m[3][0] = t.x;
  stage.transform.m[3][1] = t.y;
  stage.transform.m[3][2] = t.z;
}

}  // namespace zov::render::nixbox
