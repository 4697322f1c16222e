/*
 * Turns one draw's texturing property and dynamic effects into an ordered list of passes, then
 * sends those passes to the device one by one. A draw goes through SetPipelineProperty, which may
 * hand the work to another pipeline through redirect_, then SetupPasses, then repeated NextPass
 * calls; the redirect has to stay the same in between, because the passes live in the pipeline
 * that built them. Passes hold plain pointers to stages stored in the pipeline itself, and the
 * next build overwrites both. Building works only on these structures, while NextPass and
 * ApplyStage write to the render state and device.
 */
#include "render/nixbox/NiXBoxTexturePipeline.h"

#include <algorithm>
#include <bit>

#include "base/ReportNotPorted.h"
#include "render/nixbox/NiXBoxPipelineProperty.h"
#include "render/nixbox/NiXBoxRenderState.h"
#include "render/nixbox/NiXBoxTextureManager.h"
#include "render/xd3d/XD3DDevice.h"
#include "scene/NiPixelData.h"
#include "scene/NiPropertyState.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiTexturingProperty.h"

namespace zov::render::nixbox {

namespace {


// Rows go by blendKind and columns follow SetOps: color op and its two arguments, then the same
// for alpha. This table serves the stage in slot 0 of a pass, kTableB the stages after it.
constexpr std::uint32_t kTableA[10][6] = {
    {2, 2, 0, 2, 2, 0}, {4, 2, 0, 4, 2, 0}, {4, 2, 0, 4, 2, 0}, {0, 0, 0, 0, 0, 0}, {4, 2, 0, 4, 2, 0},
    {0, 0, 0, 0, 0, 0}, {4, 2, 0, 2, 2, 0}, {0, 0, 0, 0, 0, 0}, {26, 2, 1, 3, 2, 1}, {0, 0, 0, 0, 0, 0}};
constexpr std::uint32_t kTableB[10][6] = {
    {7, 2, 1, 3, 2, 1}, {14, 2, 1, 3, 2, 1}, {4, 2, 1, 4, 2, 1}, {5, 2, 1, 3, 2, 1}, {2, 2, 1, 2, 2, 1},
    {2, 2, 1, 3, 2, 1}, {4, 2, 1, 2, 2, 1}, {4, 2, 1, 3, 2, 1}, {26, 2, 1, 3, 2, 1}, {4, 2, 1, 4, 2, 1}};
constexpr std::uint16_t kPresetFlags[10] = {0x0001, 0x00ED, 0x0043, 0x00EC, 0x1243,
                                            0x00EC, 0x00ED, 0x00EC, 0x0001, 0x00EC};
// Goes with kPresetFlags by blend kind. Kind 4 is the one whose flags (0x1243) have the alpha test
// bit 0x200 set, so it is the one that needs a reference.
constexpr std::uint8_t kPresetReference[10] = {0, 0, 0, 0, 128, 0, 0, 0, 0, 0};
// min, mag, mip by filter mode.
constexpr std::uint32_t kFilters[6][3] = {{1, 1, 0}, {2, 2, 0}, {2, 2, 2}, {1, 1, 1}, {1, 1, 2}, {2, 2, 1}};
// address U, V by clamp mode.
constexpr std::uint32_t kClamps[4][2] = {{3, 3}, {3, 1}, {1, 3}, {1, 1}};

// An unknown clamp mode falls back to row 0. Mode 1, for example, gives addressU 3 and addressV 1.
void SetClamp(NiXBoxTexturePipeline::Stage& stage, std::uint32_t clamp) {
  if (clamp >= 4) clamp = 0;
  stage.addressU = kClamps[clamp][0];
  stage.addressV = kClamps[clamp][1];
}

void SetOps(NiXBoxTexturePipeline::Stage& stage, const std::uint32_t* ops) {
  stage.colorOp = ops[0];
  stage.colorArg1 = ops[1];
  stage.colorArg2 = ops[2];
  stage.alphaOp = ops[3];
  stage.alphaArg1 = ops[4];
  stage.alphaArg2 = ops[5];
}

// Stands in for a missing texturing property, so the builders can read applyMode and maps without
// a null check. It is made on the first call and shared by the pipelines from then on.
const ni::NiTexturingProperty& DefaultTexturing() {
  static const ni::NiPointer<ni::NiTexturingProperty> property = ni::NiNew<ni::NiTexturingProperty>();
  return *property;
}

}  // namespace

// The render state must exist already, since InitDeviceStages writes through it at once. The
// texture manager may be null; the places that use it test for that.
NiXBoxTexturePipeline::NiXBoxTexturePipeline(xd3d::XD3DDevice* device, NiXBoxRenderState* renderState,
                                             NiXBoxTextureManager* textureManager)
    : device_(device), renderState_(renderState), textureManager_(textureManager) {
  InitBlendTables();
  InitStageDefaults();
  InitDeviceStages();
}

// Leaves out InitDeviceStages: the copy shares the device and render state with its source, and
// resetting the stages here would disturb what is set for the current frame.
NiXBoxTexturePipeline::NiXBoxTexturePipeline(const NiXBoxTexturePipeline& source, CopyTag)
    : device_(source.device_), renderState_(source.renderState_), textureManager_(source.textureManager_) {
  BecomeScreenCopyOf(source);
}

NiXBoxTexturePipeline::~NiXBoxTexturePipeline() = default;

// Everything a base-only copy starts with; the clip texture, the same for every copy, is
// made once.
void NiXBoxTexturePipeline::BecomeScreenCopyOf(const NiXBoxTexturePipeline& source) {
  // 60 is the whole table, 10 rows of 6. The tables are copied by value, while the alpha presets
  // below stay shared objects, so a change to one preset shows in both pipelines.
  std::copy(&source.tableA_[0][0], &source.tableA_[0][0] + 60, &tableA_[0][0]);
  std::copy(&source.tableB_[0][0], &source.tableB_[0][0] + 60, &tableB_[0][0]);
  for (int k = 0; k < 10; ++k) presets_[k] = source.presets_[k];
  cameraRight_ = source.cameraRight_;
  cameraUp_ = source.cameraUp_;
  cameraDirection_ = source.cameraDirection_;
  cameraLocation_ = source.cameraLocation_;
  ClearEffects();
  for (Stage& stage : initialStages_) stage = Stage{};
  passCursor_ = 0;
  passIndex_ = 0;
  // Points into passes_, so it has to go before the passes are freed on the next line.
  currentPass_ = nullptr;
  passes_.clear();
  for (Stage& stage : mapStages_) stage = Stage{};
  mapStageCount_ = 0;
  // Also empties the light, shadow, environment and fog stages, which lets go of textures they
  // still held from an earlier use of this copy.
  InitStageDefaults();
  // A copy serves itself, and baseOnly_ then makes SetupPasses take the BuildBasePass road.
  redirect_ = nullptr;
  baseOnly_ = true;
}

std::shared_ptr<NiXBoxTexturePipeline> NiXBoxTexturePipeline::MakeScreenPipeline(
    std::shared_ptr<NiXBoxTexturePipeline>& kept) const {
  // Counts the references that are expected: `kept` itself, and this pipeline's redirect_ if it is
  // the same object. If something else, such as a pipeline property, holds it too, use_count is
  // higher and resetting it would change a pipeline still in use, so a new one replaces it in
  // `kept` and the old one lives on with its other holders.
  const long holders = redirect_ && redirect_ == kept ? 2 : 1;
  if (kept && kept.use_count() == holders) {
    kept->BecomeScreenCopyOf(*this);
  } else {
    kept = std::shared_ptr<NiXBoxTexturePipeline>(new NiXBoxTexturePipeline(*this, CopyTag{}));
  }
  return kept;
}

// Follows the redirects to the pipeline that does the work. One that redirects to itself counts as
// the end of the chain, as does one without a redirect.
NiXBoxTexturePipeline* NiXBoxTexturePipeline::Serving() {
  NiXBoxTexturePipeline* at = this;
  while (at->redirect_ && at->redirect_.get() != at) at = at->redirect_.get();
  return at;
}

const NiXBoxTexturePipeline* NiXBoxTexturePipeline::Serving() const {
  // The cast is harmless because the walk changes nothing; it saves a second copy of the loop.
  return const_cast<NiXBoxTexturePipeline*>(this)->Serving();
}

// Makes one alpha property per blend kind. SetPassAlpha hands them to passes after the first by
// the kind of the pass's first stage.
void NiXBoxTexturePipeline::InitBlendTables() {
  std::copy(&kTableA[0][0], &kTableA[0][0] + 60, &tableA_[0][0]);
  std::copy(&kTableB[0][0], &kTableB[0][0] + 60, &tableB_[0][0]);
  for (int k = 0; k < 10; ++k) {
    presets_[k] = ni::NiNew<ni::NiAlphaProperty>();
    presets_[k]->flags = kPresetFlags[k];
    presets_[k]->testReference = kPresetReference[k];
  }
}

// Builds a 2 x 1 image whose first texel is all zero bits and whose second is all ones. Sampled
// without filtering and with clamped addresses, it acts as a step: coordinates on one side of the
// middle give zero, those on the other side full value. Without a texture manager it is still
// made, just not precached.
void NiXBoxTexturePipeline::MakeClipTexture() {
  auto pixels = ni::NiNew<ni::NiPixelData>();
  pixels->MakeArgb32(2, 1);
  pixels->pixels = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  clipTexture_ = ni::NiNew<ni::NiSourceTexture>();
  clipTexture_->hasPixelData = 1;
  clipTexture_->pixelData = pixels;
  if (textureManager_) textureManager_->Precache(clipTexture_.Get());
}

// Runs in the constructor and again whenever a screen copy is refreshed, so it must bring every
// stage it touches back to a known state whatever was there before.
void NiXBoxTexturePipeline::InitStageDefaults() {
  defaultStage_ = Stage{};
  SetOps(defaultStage_, kTableA[1]);
  defaultStage_.textureFactor = 0;
  defaultStage_.addressU = defaultStage_.addressV = 1;
  defaultStage_.blendKind = 2;
  // Has to come before the loop over the clip groups, which stores this texture in their stages. A
  // refreshed copy keeps the one it has.
  if (!clipTexture_) MakeClipTexture();
  auto setGroup = [](Stage* group, std::uint32_t kind) {
    for (std::uint32_t i = 0; i < kGroupSize; ++i) {
      group[i] = Stage{};
      group[i].blendKind = kind;
    }
  };
  setGroup(lights_, 9);
  setGroup(clippedLights_, 0);
  setGroup(lightClips_, 0);
  setGroup(clippedShadows_, 2);
  setGroup(shadowClips_, 0);
  setGroup(shadows_, 2);
  for (Stage* group : {lightClips_, shadowClips_}) {
    for (std::uint32_t i = 0; i < kGroupSize; ++i) {
      group[i].texture = clipTexture_;
      group[i].addressU = group[i].addressV = 3;
      group[i].filterMode = 0;
      // Set 0 with generation mode 2 in the upper bits, so the coordinates do not come from the
      // mesh. The nonzero transformFlags make ApplyStage load the stage's transform as well.
      group[i].coordinateIndex = 0x20000;
      group[i].transformFlags = 2;
    }
  }
  environmentStage_ = Stage{};
  environmentStage_.blendKind = 2;
  fogStage_ = Stage{};
  fogStage_.blendKind = 1;
}

// Brings the four device stages to a known start. State 28 matters beyond that: ApplyStage and
// NextPass read it back to decide whether the device needs a new coordinate index, so it must hold
// a real value from the beginning.
void NiXBoxTexturePipeline::InitDeviceStages() {
  static constexpr std::uint32_t kOps[4][6] = {
      {2, 2, 0, 2, 2, 0}, {2, 2, 1, 2, 2, 1}, {1, 2, 1, 1, 2, 1}, {1, 2, 1, 1, 2, 1}};
  static constexpr std::uint32_t kOpStates[6] = {12, 14, 15, 16, 18, 19};
  for (std::uint32_t s = 0; s < 4; ++s) {
    for (int i = 0; i < 6; ++i) renderState_->SetTextureStageState(s, kOpStates[i], kOps[s][i]);
  }
  for (std::uint32_t s = 0; s < 4; ++s) {
    renderState_->SetTexture(s, nullptr);
    // States 22 to 27 are the six that ApplyStage fills from bumpValues. They start as 0.5, 0,
    // 0.5, 0, 1 and 0, with the floats passed as their bit patterns.
    renderState_->SetTextureStageState(s, 22, std::bit_cast<std::uint32_t>(0.5f));
    renderState_->SetTextureStageState(s, 23, 0);
    renderState_->SetTextureStageState(s, 25, 0);
    renderState_->SetTextureStageState(s, 24, std::bit_cast<std::uint32_t>(0.5f));
    renderState_->SetTextureStageState(s, 26, std::bit_cast<std::uint32_t>(1.0f));
    renderState_->SetTextureStageState(s, 27, 0);
    renderState_->SetTextureStageState(s, 28, 0);
    renderState_->SetTextureStageState(s, 0, 1);
    renderState_->SetTextureStageState(s, 3, 1);
    renderState_->SetTextureStageState(s, 4, 1);
    renderState_->SetTextureStageState(s, 5, 0);
    renderState_->SetTextureStageState(s, 21, 0);
  }
  renderState_->SetRenderState(98, 0);
  renderState_->SetRenderState(99, 0);
  // ApplyStage writes these over the ops set above for stages 0 to 2, so of the first table only
  // the row for stage 3 lasts.
  static constexpr std::uint32_t kInitial[3][6] = {{2, 2, 0, 2, 2, 0}, {1, 2, 1, 1, 2, 1}, {1, 1, 0, 1, 1, 0}};
  for (std::uint32_t s = 0; s < 3; ++s) {
    Stage& stage = initialStages_[s];
    stage.index = s;
    SetOps(stage, kInitial[s]);
    stage.addressU = stage.addressV = 1;
    ApplyStage(stage);
    // These stages have no texture, and ApplyStage skips the filter and address states for such a
    // stage, so they are set here by hand.
    renderState_->SetTextureStageState(s, 3, 1);
    renderState_->SetTextureStageState(s, 4, 1);
    renderState_->SetTextureStageState(s, 5, 0);
    renderState_->SetTextureStageState(s, 0, 1);
    renderState_->SetTextureStageState(s, 1, 1);
  }
}

// Setting the counts and switches to zero is enough to keep the builders away from the effect
// stages. The stages themselves keep their contents, textures included, until they are filled or
// reset again.
void NiXBoxTexturePipeline::ClearEffects() {
  lightCount_ = clippedLightCount_ = clippedShadowCount_ = shadowCount_ = 0;
  environmentOn_ = fogOn_ = false;
  effectCount_ = 0;
  lastEffects_ = nullptr;
  effectsSeen_ = false;
}

// A null state, or one without a pipeline property, leaves the target empty, and this pipeline
// goes back to serving itself. An unchanged target returns early and keeps the effects already set
// up.
void NiXBoxTexturePipeline::SetPipelineProperty(const ni::NiPropertyState* state) {
  std::shared_ptr<NiXBoxTexturePipeline> target;
  if (state) {
    auto* property = dynamic_cast<NiXBoxPipelineProperty*>(state->properties[ni::NiPropertyState::kRendererSpecificSlot].Get());
    if (property) target = property->pipeline;
  }
  if (target == redirect_) return;
  redirect_ = std::move(target);
  // Runs after the switch, so it clears the pipeline that takes over, which may still hold effects
  // from its last use. The two lines below do the same for this pipeline's own memory of the last
  // effects, since it need not be the one serving.
  Serving()->ClearEffects();
  lastEffects_ = nullptr;
  effectsSeen_ = false;
}

// Clears just the serving pipeline. Another one gets its turn when SetPipelineProperty switches to
// it.
void NiXBoxTexturePipeline::BeginFrame() { Serving()->ClearEffects(); }

void NiXBoxTexturePipeline::SetCameraData(const ni::NiPoint3& direction, const ni::NiPoint3& up,
                                          const ni::NiPoint3& right, const ni::NiPoint3& location) {
  // The frame is given once per frame, while the pipeline of the frame before's last draw
  // (a screen texture's base-only one) may still serve; the draws after pick theirs again.
  // Every pipeline on the way keeps it, so the one that builds the next passes has it.
  for (NiXBoxTexturePipeline* at = this;; at = at->redirect_.get()) {
    at->cameraDirection_ = direction;
    at->cameraUp_ = up;
    at->cameraRight_ = right;
    at->cameraLocation_ = location;
    if (!at->redirect_ || at->redirect_.get() == at) break;
  }
}

// Builds the passes without applying them; the caller then draws with NextPass. A base-only
// pipeline ignores the effects.
std::uint32_t NiXBoxTexturePipeline::SetupPasses(const ni::NiPropertyState* state,
                                                 const ni::NiDynamicEffectState* effects,
                                                 std::uint32_t coordinateSets) {
  NiXBoxTexturePipeline* serving = Serving();
  if (serving->baseOnly_) return serving->BuildBasePass(state, coordinateSets);
  return serving->BuildPasses(state, effects, coordinateSets);
}

void NiXBoxTexturePipeline::ApplyPixelShader() { Serving()->renderState_->SetPixelShader(0); }

void NiXBoxTexturePipeline::SetVertexFormat(std::uint32_t code) {
  // Code 0 leaves the vertex shader that is set now in place.
  if (code != 0) Serving()->renderState_->SetVertexShader(code);
}

// Goes by passIndex_ and not by passes_.size(), because passes_ keeps the objects of earlier,
// longer draws. After a draw with three passes, a draw with one still has a size of 3 but a count
// of 1.
std::size_t NiXBoxTexturePipeline::GetPassCount() const {
  const NiXBoxTexturePipeline* serving = Serving();
  if (!serving->currentPass_) return 0;
  return serving->passIndex_ + 1;
}

const NiXBoxTexturePipeline::Pass* NiXBoxTexturePipeline::GetPass(std::size_t index) const {
  const NiXBoxTexturePipeline* serving = Serving();
  // The bound is the pool's size, so an index past GetPassCount can answer a left-over pass,
  // recognizable by a stageCount of -1.
  return index < serving->passes_.size() ? serving->passes_[index].get() : nullptr;
}

// Pass bookkeeping.

void NiXBoxTexturePipeline::ResetPasses() {
  for (auto& pass : passes_) {
    pass->nextSlot = 0;
    pass->stageCount = -1;
    pass->textureCount = 0;
    pass->blend = nullptr;
  }
  passIndex_ = 0;
  currentPass_ = nullptr;
  mapStageCount_ = 0;
  passCursor_ = 0;
}

// Makes the pass on first use. Passes are held by unique_ptr, so pointers to them stay good when
// the vector grows.
NiXBoxTexturePipeline::Pass* NiXBoxTexturePipeline::CurrentPass() {
  if (passes_.size() <= passIndex_) passes_.resize(passIndex_ + 1);
  if (!passes_[passIndex_]) passes_[passIndex_] = std::make_unique<Pass>();
  currentPass_ = passes_[passIndex_].get();
  return currentPass_;
}

NiXBoxTexturePipeline::Pass* NiXBoxTexturePipeline::AdvancePass() {
  ++passIndex_;
  return CurrentPass();
}

// Answers the current pass if it has that much room out of four stages and four textures, else
// starts the next one. A pass with three stages has one free, so a request for (2, 2) moves on. An
// empty pass, with stageCount -1, counts as four free stages.
NiXBoxTexturePipeline::Pass* NiXBoxTexturePipeline::GetPassWithRoom(std::uint32_t stages, std::uint32_t textures) {
  Pass* pass = CurrentPass();
  const std::uint32_t freeStages = pass->stageCount < 0 ? 4u : 4u - std::min<std::uint32_t>(pass->stageCount, 4);
  const std::uint32_t freeTextures = 4u - std::min<std::uint32_t>(pass->textureCount, 4);
  if (freeStages >= stages && freeTextures >= textures) return pass;
  return AdvancePass();
}

// Moves on only from a pass that holds something, so asking twice in a row leaves no blank pass
// between. If there is no pass yet, the next GetPassWithRoom makes it.
void NiXBoxTexturePipeline::NewPass() {
  if (currentPass_ && currentPass_->stageCount >= 0) AdvancePass();
}

// Gives the stage its slot, which ApplyBlend reads to choose a table, so ApplyBlend has to come
// after this. The pass must be the current one, since passIndex_ decides whether it gets a blend
// preset; the first pass gets none and keeps the geometry's own alpha.
void NiXBoxTexturePipeline::AddToPass(Pass* pass, Stage* stage) {
  if (!stage || pass->nextSlot >= 8) return;
  stage->index = pass->nextSlot;
  pass->stages[pass->nextSlot] = stage;
  pass->stageCount = std::max<std::int32_t>(pass->stageCount, static_cast<std::int32_t>(pass->nextSlot) + 1);
  ++pass->nextSlot;
  if (stage->texture) ++pass->textureCount;
  if (passIndex_ != 0 && pass->stageCount >= 0) SetPassAlpha(pass);
}

// False for a null stage tells the caller to fall back, and no pass is made in that case.
bool NiXBoxTexturePipeline::AddStage(Stage* stage) {
  if (!stage) return false;
  Pass* pass = GetPassWithRoom(1, 1);
  if (pass->stageCount >= 8) return false;
  AddToPass(pass, stage);
  return true;
}

// The room is asked for first, so a current pass exists afterwards even when a null first stage
// makes this fail. The second stage is left out when it is null or when the two textures would not
// fit.
bool NiXBoxTexturePipeline::AddStagePair(Stage* first, Stage* second) {
  Pass* pass = GetPassWithRoom(2, 2);
  if (pass->textureCount >= 4 || !first) return false;
  const std::uint32_t before = pass->textureCount;
  AddToPass(pass, first);
  if (second && before <= 2) AddToPass(pass, second);
  return true;
}

// The first stage's kind decides how the whole pass blends over what is already drawn, which is
// why a stage of another kind usually needs its own pass.
void NiXBoxTexturePipeline::SetPassAlpha(Pass* pass) {
  const std::uint32_t kind = pass->stages[0] ? std::min<std::uint32_t>(pass->stages[0]->blendKind, 9) : 9;
  pass->blend = presets_[kind];
}

// Picks the ops by slot and kind; the apply flag and a missing texture count only in slot 0. For
// kind 2 there, a textured stage with apply gets {4, 2, 0} for color and alpha, one without apply
// gets {2, 2, 0}, and an untextured one with apply gets {3, 2, 0}.
void NiXBoxTexturePipeline::ApplyBlend(Stage* stage) {
  if (!stage) return;
  const std::uint32_t row = std::min<std::uint32_t>(stage->blendKind, 9);
  if (stage->index != 0) {
    SetOps(*stage, tableB_[row]);
    return;
  }
  SetOps(*stage, tableA_[row]);
  if (!stage->apply) {
    stage->colorOp = 2;
    stage->colorArg1 = 2;
    stage->alphaOp = 2;
    stage->alphaArg1 = 2;
  } else if (!stage->texture) {
    stage->colorOp = 3;
    stage->colorArg2 = 0;
    stage->alphaOp = 3;
    stage->alphaArg2 = 0;
  }
}

// Fills the next recycled map stage, or answers null for no texture or no coordinate sets. A set
// past the last is pulled back to it: set 3 of 2 becomes 1. Apply starts false, so callers set it
// for a stage that may lead a pass.
NiXBoxTexturePipeline::Stage* NiXBoxTexturePipeline::MakeMapStage(ni::NiTexture* texture, std::uint32_t clamp,
                                                                   std::uint32_t filter, std::uint32_t kind,
                                                                   std::uint32_t set, std::uint32_t n) {
  if (!texture) return nullptr;
  Stage& stage = mapStages_[std::min<std::uint32_t>(mapStageCount_, kGroupSize - 1)];
  ++mapStageCount_;
  if (n == 0) return nullptr;
  stage.texture = texture;
  SetClamp(stage, clamp);
  stage.filterMode = filter;
  stage.blendKind = kind;
  stage.coordinateIndex = std::min(set, n - 1);
  stage.transformFlags = 0;
  stage.apply = false;
  stage.bump = false;
  return &stage;
}

// Whether the next stage of this kind needs a pass of its own.
bool NiXBoxTexturePipeline::StartsOtherPass(std::uint32_t kind) const {
  // Callers make sure there is a current pass. In the first pass the kind does not matter, because
  // a later stage combines through kTableB; a later pass has one blend preset, so a newcomer must
  // match its first stage's kind.
  const Pass* pass = currentPass_;
  if (passIndex_ != 0 && (!pass->stages[0] || pass->stageCount < 1 || pass->stages[0]->blendKind != kind)) return true;
  return pass->stageCount >= 4 || pass->textureCount >= 4;
}

// Adds in drawing order: base with detail and dark, decals, projected shadows, environment map
// with gloss, glow, fog. Each step joins the current pass if kind and room allow, else opens
// another.
std::uint32_t NiXBoxTexturePipeline::BuildPasses(const ni::NiPropertyState* state,
                                                 const ni::NiDynamicEffectState* effects, std::uint32_t n) {
  ResetPasses();
  SetEffectState(effects);
  const ni::NiTexturingProperty* texturing =
      state ? dynamic_cast<const ni::NiTexturingProperty*>(state->properties[ni::NiPropertyState::kTexturingSlot].Get()) : nullptr;
  if (!texturing) texturing = &DefaultTexturing();
  const bool apply = texturing->applyMode != 0;
  const auto& maps = texturing->maps;
  auto has = [&](std::uint32_t i) { return i < maps.size() && texturing->HasMap(i); };
  auto mapStage = [&](std::uint32_t i, std::uint32_t kind) {
    const auto& map = maps[i];
    // A rendered texture takes precedence over the map's own.
    ni::NiTexture* shown = map.renderedTexture ? map.renderedTexture.Get() : map.texture.Get();
    return MakeMapStage(shown, map.clampMode, map.filterMode, kind, map.textureSet, n);
  };

  Stage* base = has(0) ? mapStage(0, 2) : nullptr;
  bool others = false;
  for (std::uint32_t i = 1; i < maps.size(); ++i) others = others || texturing->HasMap(i);
  // The common case: without effects or further maps, one stage is enough. The default stage fills
  // in when there is no usable base map.
  if (effectCount_ == 0 && !others) {
    if (AddStage(base)) {
      base->apply = apply;
      ApplyBlend(base);
    } else {
      AddStage(&defaultStage_);
      ApplyBlend(&defaultStage_);
    }
    passCursor_ = 0;
    return 0;
  }

  std::uint32_t decals = 0;
  bool gloss = false;
  Stage *detail = nullptr, *glow = nullptr, *dark = nullptr;
  if (n > 0) {
    if (maps.size() > 6) {
      // Map slots from 6 up are decals, so 8 maps mean two, in slots 6 and 7. Empty slots are
      // skipped later.
      decals = static_cast<std::uint32_t>(maps.size()) - 6;
      if (decals == 1 && !texturing->HasMap(6)) decals = 0;
    }
    gloss = has(3);
    if (has(2)) detail = mapStage(2, 3);
    if (has(4)) glow = mapStage(4, 0);
    if (has(1)) dark = mapStage(1, 2);
  }

  // The first pass.
  if (lightCount_ + clippedLightCount_ > 0) {
    ReportNotPorted("NiXBoxTexturePipeline: the projected lights' passes (0x001643F0..)");
    if (base) {
      AddToPass(GetPassWithRoom(1, 1), base);
      base->apply = apply;
      ApplyBlend(base);
    }
  } else {
    if (AddStagePair(base, detail)) {
      base->apply = apply;
      ApplyBlend(base);
      ApplyBlend(detail);
    } else if (dark) {
      // Without a base map the dark map lands in slot 0, where the apply flag counts, so it takes
      // over the base's flag before it is added below.
      dark->apply = apply;
    } else {
      AddStage(&defaultStage_);
      ApplyBlend(&defaultStage_);
    }
    if (AddStage(dark)) ApplyBlend(dark);
  }

  // Each decal in a pass of its own.
  for (std::uint32_t i = 6; i < 6 + decals; ++i) {
    if (!has(i)) continue;
    Stage* decal = mapStage(i, 1);
    if (!decal) continue;
    decal->apply = apply;
    // The decal has to be the first stage of its pass, since its kind then selects the preset that
    // blends it over the earlier passes. A base and two decals make three passes.
    NewPass();
    AddToPass(GetPassWithRoom(1, 1), decal);
    ApplyBlend(decal);
  }

  // Projected shadows fall only on opaque, untested geometry.
  const ni::NiProperty* alpha = state ? state->properties[ni::NiPropertyState::kAlphaSlot].Get() : nullptr;
  const bool blendsOrTests = alpha && (alpha->flags & 0x201) != 0;
  if (shadowCount_ + clippedShadowCount_ > 0 && !blendsOrTests) {
    // Counts down, so the plain shadows are taken from the last to the first.
    std::uint32_t left = shadowCount_;
    auto addShadow = [&]() {
      Stage* shadow = &shadows_[--left];
      shadow->blendKind = 2;
      AddToPass(GetPassWithRoom(1, 1), shadow);
      ApplyBlend(shadow);
    };
    for (std::uint32_t j = 0; j < clippedShadowCount_; ++j) {
      NewPass();
      Pass* pass = GetPassWithRoom(1, 1);
      if (pass->textureCount < 4) {
        const std::uint32_t before = pass->textureCount;
        AddToPass(pass, &clippedShadows_[j]);
        ApplyBlend(&clippedShadows_[j]);
        if (before <= 2) {
          AddToPass(pass, &shadowClips_[j]);
          ApplyBlend(&shadowClips_[j]);
        }
      }
      // The clipped shadow and its clip stage take two of the four places, so two plain shadows
      // fit beside them and a third opens another pass.
      for (int k = 0; k < 4 && left > 0; ++k) addShadow();
    }
    // With no clipped shadow to open a pass, plain shadows join the current one if it can take
    // kind 2.
    if (clippedShadowCount_ == 0) {
      if (!currentPass_) {
        CurrentPass();
      } else if (StartsOtherPass(2)) {
        NewPass();
      }
    }
    while (left > 0) addShadow();
  }

  // The environment map.
  if (environmentOn_) {
    std::uint32_t need = gloss ? 2 : 1;
    Stage* bump = nullptr;
    if (has(5)) {
      bump = mapStage(5, 8);
      if (bump) {
        ReportNotPorted("NiXBoxTexturePipeline: the bump-env stage 0x001629A0");
        need = 2;
      }
    }
    bool split = false;
    if (!currentPass_) {
      CurrentPass();
    } else {
      const Pass* pass = currentPass_;
      const std::uint32_t freeStages = pass->stageCount < 0 ? 4u : 4u - std::min<std::uint32_t>(pass->stageCount, 4);
      const std::uint32_t freeTextures = 4u - std::min<std::uint32_t>(pass->textureCount, 4);
      // The same test as StartsOtherPass for kind 0, but with room for `need` stages, so that the
      // environment map and its gloss map stay in one pass.
      split = (passIndex_ != 0 && (pass->stageCount < 1 || !pass->stages[0] || pass->stages[0]->blendKind != 0)) ||
              freeStages < need || freeTextures < need;
    }
    if (gloss && bump) split = true;
    if (split) NewPass();
    if (gloss) {
      Stage* glossStage = mapStage(3, 2);
      if (glossStage) glossStage->apply = apply;
      Pass* pass = GetPassWithRoom(2, 2);
      if (pass->textureCount < 4) {
        const std::uint32_t before = pass->textureCount;
        AddToPass(pass, &environmentStage_);
        if (before <= 2) AddToPass(pass, glossStage);
        ApplyBlend(&environmentStage_);
        ApplyBlend(glossStage);
      }
    } else {
      AddToPass(GetPassWithRoom(1, 1), &environmentStage_);
      ApplyBlend(&environmentStage_);
    }
  }

  // Kind 0, so it can share a later pass that the environment map opened, but not one started by a
  // decal. Its apply flag stays false, which changes nothing in slot 0, as kTableA's row 0 has the
  // same ops.
  if (glow) {
    if (!currentPass_) {
      CurrentPass();
    } else if (StartsOtherPass(glow->blendKind)) {
      NewPass();
    }
    AddToPass(GetPassWithRoom(1, 1), glow);
    ApplyBlend(glow);
  }

  // Joins the current pass whatever its kind, and opens another only for lack of room.
  if (fogOn_) {
    AddToPass(GetPassWithRoom(1, 1), &fogStage_);
    ApplyBlend(&fogStage_);
  }
  passCursor_ = 0;
  return 0;
}

// Makes a single pass with the base map on coordinate set 0, or the default stage if there is no
// usable map. The flag in the answer tells the caller which kind of pipeline built it.
std::uint32_t NiXBoxTexturePipeline::BuildBasePass(const ni::NiPropertyState* state, std::uint32_t n) {
  ResetPasses();
  const ni::NiTexturingProperty* texturing =
      state ? dynamic_cast<const ni::NiTexturingProperty*>(state->properties[ni::NiPropertyState::kTexturingSlot].Get()) : nullptr;
  if (!texturing) texturing = &DefaultTexturing();
  const bool apply = texturing->applyMode != 0;
  Stage* base = nullptr;
  if (!texturing->maps.empty() && texturing->HasMap(0)) {
    const auto& map = texturing->maps[0];
    ni::NiTexture* shown = map.renderedTexture ? map.renderedTexture.Get() : map.texture.Get();
    base = MakeMapStage(shown, map.clampMode, map.filterMode, 2, 0, n);
  }
  Stage* added = base ? base : &defaultStage_;
  added->apply = apply;
  AddToPass(GetPassWithRoom(1, 1), added);
  ApplyBlend(added);
  passCursor_ = 0;
  return kBaseOnlyFlag;
}

// Applies the pass at passCursor_ and answers how many follow: three passes give 2, 1, 0. The last
// pass thus answers 0 just as no pass does, so callers have to stop by the count. The test against
// passIndex_ keeps left-over passes of earlier draws out.
std::uint32_t NiXBoxTexturePipeline::NextPass() {
  NiXBoxTexturePipeline* serving = Serving();
  if (serving != this) return serving->NextPass();
  if (passCursor_ >= passes_.size() || !passes_[passCursor_] || passCursor_ > passIndex_ || !currentPass_) return 0;
  Pass* pass = passes_[passCursor_].get();
  currentPass_ = pass;
  if (passCursor_ != 0 && pass->blend) renderState_->ApplyPassAlpha(pass->blend.Get());
  std::uint32_t flags = 0;
  if (pass->stageCount < 0) {
    flags = kEmptyPass;
  } else {
    std::uint32_t applied = 0;
    for (std::int32_t i = 0; i < pass->stageCount && i < 8; ++i) {
      if (!pass->stages[i]) continue;
      ApplyStage(*pass->stages[i]);
      ++applied;
    }
    // Slots are filled without gaps, so `applied` is also the first unused device stage. It is
    // switched off here, or a stage left from a longer pass would still take part. The unused
    // stages also get their own number back as coordinate index.
    if (applied < 4) {
      renderState_->SetTexture(applied, nullptr);
      renderState_->SetTextureStageState(applied, 12, 1);
      renderState_->SetTextureStageState(applied, 16, 1);
      for (std::uint32_t s = applied; s < 4; ++s) {
        if (renderState_->GetTextureStageState(s, 28) != s) {
          renderState_->SetTextureStageState(s, 28, s);
          device_->SetTexCoordIndex(s, s);
        }
      }
    }
  }
  const std::uint32_t result = flags | (passIndex_ - passCursor_);
  ++passCursor_;
  return result;
}

// Sends one stage to the device stage given by its index. If no device texture is found, the
// sampling states stay as they are but the ops are still written.
void NiXBoxTexturePipeline::ApplyStage(const Stage& stage) {
  const std::uint32_t s = stage.index & 3;
  if (stage.texture) {
    xd3d::XD3DResource* deviceTexture = nullptr;
    bool bind = false;
    bool mipmaps = false;
    if (textureManager_) textureManager_->GetDeviceTexture(stage.texture.Get(), deviceTexture, bind, mipmaps);
    // Finding a texture and having to bind it are separate answers, so a found one may leave the
    // binding untouched.
    if (bind) renderState_->SetTexture(s, deviceTexture);
    if (deviceTexture) {
      if (stage.transformFlags != 0) device_->SetTransform(2 + s, stage.transform);
      renderState_->SetTextureStageState(s, 21, stage.transformFlags);
      if (renderState_->GetTextureStageState(s, 28) != stage.coordinateIndex) {
        renderState_->SetTextureStageState(s, 28, stage.coordinateIndex);
        device_->SetTexCoordIndex(s, stage.coordinateIndex);
      }
      std::uint32_t f = stage.filterMode >= 6 ? 0 : stage.filterMode;
      // Without mipmaps the mode drops to the one with the same min and mag but mip 0: 3 and 4,
      // with {1, 1}, become 0, while 2 and 5, with {2, 2}, become 1.
      if (!mipmaps) {
        if (f == 3 || f == 4) f = 0;
        if (f == 2 || f == 5) f = 1;
      }
      renderState_->SetTextureStageState(s, 3, kFilters[f][1]);
      renderState_->SetTextureStageState(s, 4, kFilters[f][0]);
      renderState_->SetTextureStageState(s, 5, kFilters[f][2]);
      renderState_->SetTextureStageState(s, 0, stage.addressU);
      renderState_->SetTextureStageState(s, 1, stage.addressV);
    }
  } else {
    renderState_->SetTexture(s, nullptr);
  }
  renderState_->SetTextureStageState(s, 12, stage.colorOp);
  renderState_->SetTextureStageState(s, 14, stage.colorArg1);
  renderState_->SetTextureStageState(s, 15, stage.colorArg2);
  renderState_->SetTextureStageState(s, 16, stage.alphaOp);
  renderState_->SetTextureStageState(s, 18, stage.alphaArg1);
  renderState_->SetTextureStageState(s, 19, stage.alphaArg2);
  // This state belongs to no single stage, so the last stage applied in a pass decides it.
  renderState_->SetRenderState(148, stage.textureFactor);
  if (stage.bump) {
    for (std::uint32_t i = 0; i < 6; ++i) {
      renderState_->SetTextureStageState(s, 22 + i, std::bit_cast<std::uint32_t>(stage.bumpValues[i]));
    }
  }
}

}  // namespace zov::render::nixbox
