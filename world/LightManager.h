#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiMath.h"
#include "scene/NiPointer.h"
#include "world/LMSource.h"
#include "world/LMTarget.h"

namespace zov::ni {
class NiDirectionalLight;
class NiNode;
}  // namespace zov::ni

namespace zov::game {

class LevelData;

// Hands the level's many light sources out to the few lights each lit node carries: once
// per rendered frame every holder gets the sources that matter to it, the nearest to the
// view first. The lists only link sources and holders; their owners keep them alive.
class LightManager {
 public:
  LightManager();
  ~LightManager();
  LightManager(const LightManager&) = delete;
  LightManager& operator=(const LightManager&) = delete;

  // A new source at the head of the list. With `attach` it hangs below the room that holds
  // the position, or below the level's dynamic node.
  void AddSource(ni::NiPointer<LMSource>& source, LevelData& level, const ni::NiPoint3& position,
                 const ni::NiColor& colour, float range, std::int32_t type, bool attach);
  // A holder with one point light below `node` at `offset`; null for a null node.
  void AddTarget(ni::NiPointer<LMTarget>& target, const ni::NiPoint3& offset, ni::NiNode* node);
  // The scene-wide directional source (type 3 or 4); `ambient` becomes the level's
  // ambient colour.
  void AddFixedPair(LevelData& level, const ni::NiColor& colour, const ni::NiColor& ambient, std::int32_t type);
  // Once per rendered frame; does nothing while the level has no player.
  void Update(LevelData& level, float frameTime);

  // Orders sources by descending weight.
  static int CompareWeight(const void* a, const void* b);

  // Unlinking, for LMSource and LMTarget as they go.
  void Unlink(LMSource* source);
  void Unlink(LMTarget* target);

  LMSource* FirstSource = nullptr;
  LMTarget* FirstTarget = nullptr;
  ni::NiPointer<LMTarget> SceneTarget;
  ni::NiPointer<LMSource> FixedSource;
  ni::NiPointer<ni::NiDirectionalLight> Directional;

 private:
  void LinkSource(LMSource* source);
  void LinkTarget(LMTarget* target);
  void Feed(LMTarget& target, const ni::NiMatrix3& cameraRotation, float frameTime);

  std::vector<LMSource*> candidates_;  // kept between frames so a frame allocates nothing
};

}  // namespace zov::game
