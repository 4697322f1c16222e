#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "render/xd3d/XD3DTypes.h"
#include "scene/NiMath.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiAlphaProperty;
class NiDynamicEffectState;
class NiPropertyState;
class NiSourceTexture;
class NiTexture;
class NiTextureEffect;
}  // namespace zov::ni
namespace zov::render::xd3d {
class XD3DDevice;
}

namespace zov::render::nixbox {

class NiXBoxRenderState;
class NiXBoxTextureManager;

// Turns the texturing of one draw (maps, texture effects) into passes of up to four
// texture stages and applies them one pass at a time.
class NiXBoxTexturePipeline {
 public:
  static constexpr std::uint32_t kBaseOnlyFlag = 0x800000;
  static constexpr std::uint32_t kEmptyPass = 0x40000000;
  static constexpr std::uint32_t kGroupSize = 8;

  struct Stage {
    std::uint32_t index = 0;  // in its pass; the device stage is index & 3
    ni::NiPointer<ni::NiTexture> texture;
    std::uint32_t colorOp = 2, colorArg1 = 2, colorArg2 = 0;
    std::uint32_t alphaOp = 2, alphaArg1 = 2, alphaArg2 = 0;
    std::uint32_t coordinateIndex = 0;  // set, with a generation mode in bits 16 and up
    std::uint32_t addressU = 3, addressV = 3;
    std::uint32_t filterMode = 0;
    std::uint32_t transformFlags = 0;
    xd3d::XD3DMatrix transform;
    std::uint32_t textureFactor = 0xFFFFFFFF;
    bool apply = true;  // false: a first stage shows its texture alone
    std::uint32_t blendKind = 9;
    bool bump = false;
    float bumpValues[6] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};  // 00, 01, 11, 10, scale, offset
  };

  struct Pass {
    std::uint32_t nextSlot = 0;
    std::int32_t stageCount = -1;  // -1: empty
    std::uint32_t textureCount = 0;
    Stage* stages[8] = {};
    ni::NiPointer<ni::NiAlphaProperty> blend;  // none for the first pass
  };

  NiXBoxTexturePipeline(xd3d::XD3DDevice* device, NiXBoxRenderState* renderState,
                        NiXBoxTextureManager* textureManager);
  NiXBoxTexturePipeline(const NiXBoxTexturePipeline&) = delete;
  NiXBoxTexturePipeline& operator=(const NiXBoxTexturePipeline&) = delete;
  ~NiXBoxTexturePipeline();

  void SetPipelineProperty(const ni::NiPropertyState* state);
  void BeginFrame();
  void SetCameraData(const ni::NiPoint3& direction, const ni::NiPoint3& up, const ni::NiPoint3& right,
                     const ni::NiPoint3& location);
  // Answers kBaseOnlyFlag from a base-only pipeline.
  std::uint32_t SetupPasses(const ni::NiPropertyState* state, const ni::NiDynamicEffectState* effects,
                            std::uint32_t coordinateSets);
  // Applies the next pass: the low 16 bits count the passes after it, kEmptyPass marks an
  // empty one, 0 without a pass.
  std::uint32_t NextPass();
  void ApplyPixelShader();
  void SetVertexFormat(std::uint32_t code);
  // A base-only copy for screen textures. `kept` is the one made before: while no one holds it
  // but `kept` and this pipeline's redirect, it is made a fresh copy again and served; else a
  // new one is made and kept.
  std::shared_ptr<NiXBoxTexturePipeline> MakeScreenPipeline(std::shared_ptr<NiXBoxTexturePipeline>& kept) const;

  void SetEffectState(const ni::NiDynamicEffectState* effects);
  bool SetupEffectStage(const ni::NiTextureEffect* effect, Stage& stage);

  // What tests and the screen-texture road read.
  std::size_t GetPassCount() const;
  const Pass* GetPass(std::size_t index) const;
  std::uint32_t GetShadowCount() const { return Serving()->shadowCount_; }
  std::uint32_t GetClippedShadowCount() const { return Serving()->clippedShadowCount_; }
  const Stage& GetShadowClipStage(std::uint32_t j) const { return Serving()->shadowClips_[j]; }
  bool IsBaseOnly() const { return baseOnly_; }
  const ni::NiAlphaProperty* GetAlphaPreset(std::uint32_t kind) const { return presets_[kind].Get(); }

 private:
  struct CopyTag {};
  NiXBoxTexturePipeline(const NiXBoxTexturePipeline& source, CopyTag);

  NiXBoxTexturePipeline* Serving();
  const NiXBoxTexturePipeline* Serving() const;
  void BecomeScreenCopyOf(const NiXBoxTexturePipeline& source);
  void InitBlendTables();
  void InitStageDefaults();
  void InitDeviceStages();
  void ClearEffects();

  std::uint32_t BuildPasses(const ni::NiPropertyState* state, const ni::NiDynamicEffectState* effects,
                            std::uint32_t n);
  std::uint32_t BuildBasePass(const ni::NiPropertyState* state, std::uint32_t n);
  void ResetPasses();
  Pass* CurrentPass();
  Pass* AdvancePass();
  Pass* GetPassWithRoom(std::uint32_t stages, std::uint32_t textures);
  void NewPass();
  void AddToPass(Pass* pass, Stage* stage);
  bool AddStage(Stage* stage);
  bool AddStagePair(Stage* first, Stage* second);
  void SetPassAlpha(Pass* pass);
  void ApplyBlend(Stage* stage);
  Stage* MakeMapStage(ni::NiTexture* texture, std::uint32_t clamp, std::uint32_t filter, std::uint32_t kind,
                      std::uint32_t set, std::uint32_t n);
  void ApplyStage(const Stage& stage);
  bool StartsOtherPass(std::uint32_t kind) const;
  void SetParallelProjection(const ni::NiTextureEffect* effect, Stage& stage);
  void SetSphereProjection(const ni::NiTextureEffect* effect, Stage& stage);
  void MakeClipTexture();

  xd3d::XD3DDevice* device_;
  NiXBoxRenderState* renderState_;
  NiXBoxTextureManager* textureManager_;
  std::uint32_t tableA_[10][6] = {};
  std::uint32_t tableB_[10][6] = {};
  ni::NiPointer<ni::NiAlphaProperty> presets_[10];
  ni::NiPoint3 cameraRight_, cameraUp_, cameraDirection_, cameraLocation_;
  const ni::NiDynamicEffectState* lastEffects_ = nullptr;  // compared, never followed
  bool effectsSeen_ = false;
  Stage initialStages_[3];
  std::uint32_t passCursor_ = 0;
  std::uint32_t passIndex_ = 0;
  Pass* currentPass_ = nullptr;
  std::vector<std::unique_ptr<Pass>> passes_;
  Stage mapStages_[kGroupSize];
  std::uint32_t mapStageCount_ = 0;
  Stage defaultStage_;
  Stage lights_[kGroupSize], clippedLights_[kGroupSize], lightClips_[kGroupSize];
  Stage clippedShadows_[kGroupSize], shadowClips_[kGroupSize], shadows_[kGroupSize];
  Stage environmentStage_, fogStage_;
  std::uint32_t lightCount_ = 0, clippedLightCount_ = 0, clippedShadowCount_ = 0, shadowCount_ = 0;
  bool environmentOn_ = false, fogOn_ = false;
  std::uint32_t effectCount_ = 0;
  ni::NiPointer<ni::NiSourceTexture> clipTexture_;
  std::shared_ptr<NiXBoxTexturePipeline> redirect_;
  bool baseOnly_ = false;
};

}  // namespace zov::render::nixbox
