#pragma once
#include <memory>
#include <string>

#include "hud/HudElement.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiCamera;
class NiNode;
class NiScreenPolygon;
}  // namespace zov::ni

namespace zov::game {

class CharacterDef;
class LipSyncFace;
class Player;

// The "head" element: a live 3D portrait of the player in the top left corner, over a
// framed background. The head comes from the player's definition with its lip-sync face;
// it turns with the player's motion and speaks with the player's lip-sync controller.
// Masks drawn first write depth where their texture is nearly transparent, which clips
// the head to the frame.
class HudHead : public HudElement {
 public:
  HudHead(Hud* hud, const std::string& levelName);
  ~HudHead() override;

  // While shown: follows the level's player (loading its face when it changes), turns the
  // head and poses the face from the player's current key file.
  void Update() override;
  // Clears the portrait's depth, draws the masks, then the head.
  void Draw() override;
  // Shows or hides the background; the head is drawn only while shown.
  void Show(bool show) override;

  static constexpr float backgroundX = 36.0f;
  static constexpr float backgroundY = 49.0f;
  static constexpr float backgroundWidth = 107.0f;
  static constexpr float backgroundHeight = 107.0f;
  ni::NiPointer<ni::NiScreenPolygon> background;
  ni::NiPointer<ni::NiScreenPolygon> masks[3];  // any may be absent
  std::unique_ptr<LipSyncFace> face;            // null without a face
  Player* character = nullptr;                  // not owned
  ni::NiPointer<ni::NiNode> faceNode;
  ni::NiPointer<ni::NiCamera> faceCamera;
  ni::NiPointer<ni::NiCamera> maskCamera;
  bool posing = false;  // the face was last driven by the player's key file

 private:
  // Replaces the face by the one in the definition's portrait data (none: no face).
  void LoadFace(CharacterDef* definition);
};

}  // namespace zov::game
