// The course's part on a 16:9 screen: what the player sees as he meets it. The charge-up
// icon's flight ends on its pip, as drawn; a pistol shot into the floor leaves an impact
// turned by a rotation and a scorch mark whose drawn face looks at the camera.
#include <cmath>
#include <cstdio>
#include <string>

#include "characters/Player.h"
#include "effects/ChargeUpEffect.h"
#include "effects/Impact.h"
#include "effects/MarkInstance.h"
#include "effects/ScorchMark.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiNode.h"
#include "scene/NiScreenPolygon.h"
#include "shell/App.h"
#include "shell/LogicalScreen.h"
#include "tests/shell/CourseCheckPoints.h"
#include "world/Camera.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace zov::testing {
namespace {

using game::app::App;

// The first object of type T in the level or one of its stages that `take` accepts.
template <class T, class F>
T* FindObject(App& app, F take) {
  game::LevelData* level = app.GetCurrentLevelData();
  if (level == nullptr) return nullptr;
  auto search = [&](game::Owner& owner) -> T* {
    for (game::GameObject* o = owner.NextObject(nullptr); o != nullptr; o = owner.NextObject(o)) {
      if (auto* t = dynamic_cast<T*>(o); t != nullptr && take(*t)) return t;
    }
    return nullptr;
  };
  if (T* t = search(*level)) return t;
  for (const auto& stage : level->Stages) {
    if (stage == nullptr) continue;
    if (T* t = search(*stage)) return t;
  }
  // Effects that belong to a character (the charge-up icon) are in its inventory.
  for (game::Player* player : level->Players) {
    if (player == nullptr) continue;
    if (T* t = search(player->inventory)) return t;
  }
  return nullptr;
}

float Determinant(const ni::NiMatrix3& m) {
  return m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1]) -
         m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[1][2] * m.m[2][0]) +
         m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0]);
}

// Empty when `m` is a rotation (unit columns, determinant +1), else what it is.
std::string NotARotation(const ni::NiMatrix3& m) {
  bool ok = std::fabs(Determinant(m) - 1.0f) < 0.01f;
  std::string columns;
  for (int c = 0; c < 3; ++c) {
    const ni::NiPoint3 col = m.GetColumn(c);
    ok = ok && std::fabs(std::sqrt(col.Dot(col)) - 1.0f) < 0.01f;
    columns += " " + Point(col);
  }
  if (ok) return {};
  char text[64];
  std::snprintf(text, sizeof text, "determinant %.3f, columns", Determinant(m));
  return text + columns;
}

// The charge-up icon's box as drawn, in logical pixels of the wide screen: its corners are
// placed in 4:3 units by their anchor.
bool IconBox(const game::ChargeUpEffect& icon, CourseState::Sight& s) {
  if (!icon.polygon) return false;
  const int width = game::app::LogicalScreenWidth;
  float x[2], y[2];
  for (int i = 0; i < 2; ++i) {
    const ni::NiPoint3& corner = icon.polygon->positions[i == 0 ? 0 : 2];
    x[i] = game::app::MapScreenX(corner.x, icon.polygon->anchor) * static_cast<float>(width);
    y[i] = corner.y * 480.0f;
  }
  s.iconLeft = std::fmin(x[0], x[1]), s.iconRight = std::fmax(x[0], x[1]);
  s.iconTop = std::fmin(y[0], y[1]), s.iconBottom = std::fmax(y[0], y[1]);
  s.iconSlot = icon.slot;
  return true;
}

}  // namespace

void AddSightCheckPoints(CheckPointTable& table) {
  table.insert({
      {"sight_start",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-2") && CoursePlayer(app) != nullptr; },
        [](App& app, CourseState&) {
          return Unless(game::app::LogicalScreenWidth == 854, app,
                        "the logical screen is " + std::to_string(game::app::LogicalScreenWidth) + " wide, not 854");
        }}},
      // The charge taken: its icon flies from where it lay to the first charge pip on the
      // HUD, which keeps its place at the screen's left edge. Its last drawn box is centred
      // on the pip and square.
      {"charge_icon_reaches_its_pip",
       {[](App& app, CourseState& s) {
          auto* icon = FindObject<game::ChargeUpEffect>(app, [](game::ChargeUpEffect& e) { return !!e.polygon; });
          if (icon != nullptr) return !IconBox(*icon, s.sight) ? false : (s.sight.iconSeen = true, false);
          return s.sight.iconSeen;
        },
        [](App& app, CourseState& s) {
          const float* pip = game::ChargeUpEffect::kTargets[s.sight.iconSlot];
          const float pipX = pip[0] * 640.0f, pipY = pip[1] * 480.0f;  // left-anchored, as the HUD lays it
          const float cx = 0.5f * (s.sight.iconLeft + s.sight.iconRight), cy = 0.5f * (s.sight.iconTop + s.sight.iconBottom);
          const float w = s.sight.iconRight - s.sight.iconLeft, h = s.sight.iconBottom - s.sight.iconTop;
          char text[200];
          std::snprintf(text, sizeof text, "the icon ends at (%.1f, %.1f), %.1f x %.1f px; its pip %d at (%.1f, %.1f)", cx,
                        cy, w, h, s.sight.iconSlot, pipX, pipY);
          return Unless(std::hypot(cx - pipX, cy - pipY) < 8.0f && h > 0.0f && std::fabs(w / h - 1.0f) < 0.05f, app, text);
        }}},
      {"sight_first_person",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->firstPerson;
        },
        {}}},
      // A shot with the view turned down hits the floor: the impact there is turned by a
      // rotation (not flattened, not mirrored), and the scorch mark's drawn face looks up at
      // the camera.
      {"shot_into_the_floor",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          if (p == nullptr) return false;
          const float feet = p->GetTranslate().y;
          return FindObject<game::Impact>(app, [feet](game::Impact& i) {
                   return i.Node && std::fabs(i.Node->world.translation.y - feet) < 1.0f;
                 }) != nullptr;
        },
        [](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          const float feet = p->GetTranslate().y;
          game::Impact* impact = FindObject<game::Impact>(app, [feet](game::Impact& i) {
            return i.Node && std::fabs(i.Node->world.translation.y - feet) < 1.0f;
          });
          std::string wrong;
          if (std::string turn = NotARotation(impact->Node->world.rotation); !turn.empty()) {
            wrong = "the impact on the floor at " + Point(impact->Node->world.translation) +
                    " is turned by no rotation: " + turn + "; ";
          }
          auto* marks = dynamic_cast<game::MarkInstance*>(app.GetCurrentLevelData()->MarkEffect.get());
          game::ScorchMark* mark = nullptr;
          if (marks != nullptr) {
            for (game::ScorchMark* m : marks->Slots) {
              if (m != nullptr && m->Quad) mark = m;
            }
          }
          if (mark == nullptr) return Unless(false, app, wrong + "no scorch mark on the floor");
          // The face the renderer draws is the side its triangle winds about, as seen in the
          // world: (v1 - v0) x (v2 - v0).
          const auto* shape = dynamic_cast<const ni::NiTriShapeData*>(mark->Quad->data.Get());
          if (shape == nullptr || shape->triangleList.size() < 3) {
            return Unless(false, app, wrong + "a scorch mark without triangles");
          }
          const ni::NiTriShapeData& data = *shape;
          const ni::NiTransform& world = mark->Quad->world;
          const ni::NiPoint3 v0 = world * data.vertices[data.triangleList[0]];
          const ni::NiPoint3 v1 = world * data.vertices[data.triangleList[1]];
          const ni::NiPoint3 v2 = world * data.vertices[data.triangleList[2]];
          const ni::NiPoint3 e1 = v1 - v0, e2 = v2 - v0;
          const ni::NiPoint3 face{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
          const ni::NiPoint3 toEye = app.GetCurrentLevelData()->CameraRef->GetPosition() - v0;
          if (!(face.Dot(toEye) > 0.0f && face.y > 0.0f)) {
            wrong += "the scorch mark at " + Point(v0) + " turns its drawn face " + Point(face) + " away from the camera";
          }
          return Unless(wrong.empty(), app, wrong);
        }}},
  });
}

}  // namespace zov::testing
