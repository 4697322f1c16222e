#pragma once
#include <cstdint>

#include "scene/NiLight.h"
#include "scene/NiNode.h"
#include "scene/NiPointer.h"
#include "world/GameObject.h"

namespace zov::ni {
class NiDynamicEffect;
}

namespace zov::game {

class Stage;

// A clone of its definition's animated template node, played at the definition's speed
// until the scene time passes the duration; with hold set it stays on its last frame.
// It can follow a scene node, face the camera with a roll, and carry its own light.
class Impact : public GameObject {
 public:
  using GameObject::GameObject;
  ~Impact() override;

  // Clones the scene and moves the impact to the stage whose room holds it.
  void Init() override;
  bool Update() override;
  bool PostUpdate() override;
  // Following a node, the translation is an offset of the effect scene under it.
  void SetTranslate(const ni::NiPoint3& p) override;

  void FollowNode(ni::NiAVObject* node);
  // A stage's impact goes to the stage whose room holds the place (as Init chooses), when
  // another one does; one no stage owns stays where it is.
  void MoveToStageAt(const ni::NiPoint3& place);
  // Hides the effect and makes its next Update its last, so that its owner deletes it in its
  // own walk: a caller inside another owner's walk may not delete it there.
  void End();
  ni::NiNode* SetScale(float s);
  // Lights the effect scene with the given effect and a grey ambient light of its own.
  void SetAmbientLight(ni::NiDynamicEffect* light);

  float RollAngle = 0.0f;  // radians
  ni::NiPointer<ni::NiDynamicEffect> KeptLight;
  ni::NiPointer<ni::NiNode> EffectScene;
  ni::NiPointer<ni::NiAVObject> Follow;
  float Speed = 1.0f;
  std::uint8_t Hold = 0;
  std::uint8_t Roll = 0;
  float Duration = 0.0f;
  Stage* OwningStage = nullptr;  // the stage that owns it, when one does
  bool Ended = false;
};

}  // namespace zov::game
