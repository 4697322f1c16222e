#pragma once
#include "scene/NiBillboardNode.h"
#include "scene/NiGeometry.h"
#include "scene/NiPointer.h"
#include "scene/NiRenderStateProperties.h"
#include "world/GameObject.h"

namespace zov::game {

// Two counter-turning, pulsing glows that hide the player while it respawns; the player
// shows again once the effect's age passes 1.0 (the age runs at twice the tick rate), or
// when the effect is deleted before that.
class RespawnEffect : public GameObject {
 public:
  using GameObject::GameObject;
  ~RespawnEffect() override;

  // Hides the player and builds the two glows.
  void Init() override;
  bool Update() override;
  bool PostUpdate() override;

  ni::NiPointer<ni::NiTriShape> quads[2];
  ni::NiPointer<ni::NiMaterialProperty> materials[2];
  ni::NiPointer<ni::NiAlphaProperty> alpha;
  ni::NiPointer<ni::NiBillboardNode> billboards[2];

 private:
  void ShowPlayer();

  bool playerHidden_ = false;  // hidden by this effect and not shown since
};

}  // namespace zov::game
