#pragma once
// The drawn census of a played level: at a frame the game has just drawn, the level's scene
// drawn again by the game's renderer on the Direct3D 11 device, once whole and once without
// each live object a player should see there (no owner hides it, its bound lies in the
// view within its draw distance and a ray through the collision world reaches its centre
// from the eye). An object whose own draw changes no pixel is a finding, named with the
// reason it should have shown.
//
// What an object draws: the geometry under its node, and for a liquid the surface it
// animates (which lies in the stage's scene, not under its node) together with the layers
// it draws into the surface's texture in its frame turn. For the layers the census blanks
// the liquid's render target before the frame (Prime) and again after it: a liquid that drew
// its layers in the frame shows them, one that did not shows the blank both times.
//
// The census leaves the level as the frame left it: the culled-frame counts its draws move
// are put back, an object taken out is shown again, and nothing ticks.
//
// Not findings (each counted by its reason): an object with nothing to draw (no geometry
// under it, or every piece hidden by the object's own switch or hide, as a destructable's
// broken half is until it breaks); an emitter with no particle to see (none alive, every one
// faded, out of the view or smaller than a pixel); an object faded out (every piece's
// material at alpha 0, a scorch mark at the end of its life); a model of the copy's own
// definitions (the synthetic copy's one-triangle stand-ins) turned away or edge-on to the eye;
// an object drawn in the same colours as what lies behind it (unlit black on a black floor),
// which shows when its pieces are drawn glowing white with their facing and depth test kept;
// objects held in an inventory (a gun in hand draws with its holder); an object in a room of
// a room group that neither holds the eye nor is reached through the enabled portals from it
// (the group draws none of those).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/render/GoldenImage.h"

namespace zov::game {
class GameObject;
class LevelData;
}  // namespace zov::game

namespace zov::testing {

struct CensusFinding {
  std::string object;  // its category, def and instance name
  std::string reason;  // what its draw failed to do
  std::string where;   // the census's frame
  std::string place;   // where it stood, its bound and its pieces: why it should have shown
};

class DrawnCensus {
 public:
  // Blanks the render targets of the level's liquids, so that the next frame's picture
  // shows whether each drew its layers in that frame. Call between two frames.
  void Prime(game::LevelData& level);
  // Draws the frame the game last drew, once whole and once without each object a player
  // should see, and returns the objects whose own draw changed no pixel. Call between two
  // frames, after the frame's draw. `where` names the frame in the findings' reasons.
  std::vector<CensusFinding> Take(game::LevelData& level, const std::string& where);

  // What the censuses so far looked at: frames drawn and objects judged, and the objects
  // passed over by reason ("out of view", "nothing to draw", ...).
  int frames = 0;
  int judged = 0;
  std::map<std::string, int> passed;
  // Each object of the last census with what became of it.
  std::vector<std::string> log;
  // The last whole frame drawn (for a person to look at).
  render::test::RgbaImage lastFrame;

 private:
  bool primed_ = false;
};

}  // namespace zov::testing
