#include "tests/app/DrawnCensus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "characters/Character.h"
#include "effects/Liquid.h"
#include "effects/LiquidResource.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "render/xd3d/D3D11Device.h"
#include "scene/NiBsp.h"
#include "scene/NiCamera.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiNode.h"
#include "scene/NiPortal.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiRenderer.h"
#include "scene/NiSwitchNode.h"
#include "tests/render/D3D11TestSupport.h"
#include "world/Camera.h"
#include "world/Def.h"
#include "world/DestructableDef.h"
#include "world/PickupDefs.h"
#include "world/StaticDef.h"
#include "world/GameObject.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace zov::testing {

namespace {

using ni::NiAVObject;

// The least half-width in pixels, at the census's picture size, of a bound worth judging.
constexpr float kFewestPixels = 2.0f;

// The pieces an object draws: its node, and a liquid's surface, which stays where the
// stage's scene holds it.
std::vector<NiAVObject*> Pieces(game::GameObject& object) {
  if (auto* liquid = dynamic_cast<game::Liquid*>(&object)) {
    if (liquid->Surface) return {liquid->Surface.Get()};
    return {};
  }
  if (object.Node) return {object.Node.Get()};
  return {};
}

// Hidden by its own flag or an ancestor's.
bool HiddenUp(const NiAVObject* object) {
  for (const NiAVObject* o = object; o != nullptr; o = o->GetParent()) {
    if ((o->flags & NiAVObject::kAppCulled) != 0) return true;
  }
  return false;
}

// In a room of a room group that the frame's draw does not reach: the group draws the room
// that holds the eye and the rooms its enabled portals lead to, and nothing of the others.
bool InAnUnseenRoom(const NiAVObject* object) {
  const ni::NiRoom* room = nullptr;
  const ni::NiRoomGroup* group = nullptr;
  for (const NiAVObject* o = object; o != nullptr && o->GetParent() != nullptr; o = o->GetParent()) {
    if (auto* g = dynamic_cast<const ni::NiRoomGroup*>(o->GetParent())) {
      room = dynamic_cast<const ni::NiRoom*>(o);
      group = g;
      break;
    }
  }
  if (room == nullptr || group == nullptr || !group->lastRoom) return false;
  std::vector<const ni::NiRoom*> seen = {group->lastRoom.Get()};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (seen[i] == room) return false;
    for (const ni::NiPointer<NiAVObject>& out : seen[i]->outPortals) {
      const auto* portal = dynamic_cast<const ni::NiPortal*>(out.Get());
      if (portal == nullptr || (portal->flags & ni::NiPortal::kEnabled) == 0) continue;
      const auto* next = dynamic_cast<const ni::NiRoom*>(portal->adjoiner.Get());
      if (next != nullptr && std::find(seen.begin(), seen.end(), next) == seen.end()) seen.push_back(next);
    }
  }
  return true;
}

bool UnderRoot(const NiAVObject* object, const NiAVObject* root) {
  const NiAVObject* o = object;
  while (o != nullptr && o->GetParent() != nullptr) o = o->GetParent();
  return o == root;
}

// The geometry a draw of the subtree can reach: not hidden, and through a switch only its
// chosen child.
void DrawableGeometry(NiAVObject* object, std::vector<ni::NiGeometry*>& out) {
  if (object == nullptr || (object->flags & NiAVObject::kAppCulled) != 0) return;
  if (auto* geometry = dynamic_cast<ni::NiGeometry*>(object)) {
    out.push_back(geometry);
    return;
  }
  if (auto* switchNode = dynamic_cast<ni::NiSwitchNode*>(object)) {
    if (switchNode->childIndex >= 0 && static_cast<std::uint32_t>(switchNode->childIndex) < switchNode->GetArrayCount()) {
      DrawableGeometry(switchNode->GetAt(static_cast<std::uint32_t>(switchNode->childIndex)), out);
    }
    return;
  }
  if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
    for (std::uint32_t i = 0; i < node->GetArrayCount(); ++i) DrawableGeometry(node->GetAt(i), out);
  }
}

// The material alpha the geometry draws with: the nearest material up its chain.
float MaterialAlpha(const NiAVObject* object) {
  for (const NiAVObject* o = object; o != nullptr; o = o->GetParent()) {
    for (const ni::NiPointer<ni::NiProperty>& property : o->properties) {
      if (auto* material = dynamic_cast<const ni::NiMaterialProperty*>(property.Get())) return material->alpha;
    }
  }
  return 1.0f;
}

bool Faded(const std::vector<ni::NiGeometry*>& geometry) {
  return std::all_of(geometry.begin(), geometry.end(), [](const ni::NiGeometry* g) { return MaterialAlpha(g) <= 0.5f / 255.0f; });
}

// An emitter's bound is its system's reach, not where its particles are: it shows only
// where a particle lives, lies in the view, has not faded and is large enough to cover a pixel.
bool NoParticleToSee(const std::vector<ni::NiGeometry*>& geometry, const ni::NiCamera& camera, std::uint32_t width) {
  const ni::NiPoint3 eye = camera.world.translation;
  for (const ni::NiGeometry* g : geometry) {
    if (dynamic_cast<const ni::NiParticles*>(g) == nullptr) return false;
    const auto* particles = dynamic_cast<const ni::NiParticlesData*>(g->data.Get());
    if (particles == nullptr) continue;
    const std::size_t count = std::min<std::size_t>(particles->activeCount, particles->vertices.size());
    for (std::size_t i = 0; i < count; ++i) {
      if (i < particles->colors.size() && particles->colors[i].a <= 0.5f / 255.0f) continue;
      const float size = i < particles->sizes.size() ? particles->sizes[i] * g->world.scale : 0.0f;
      const ni::NiPoint3 at = g->world * particles->vertices[i];
      bool inView = true;
      for (const ni::NiPlane& plane : camera.planes) {
        if (plane.normal.Dot(at) - plane.constant <= -size) inView = false;
      }
      // And it covers a pixel.
      const ni::NiPoint3 toEye = at - eye;
      const float distance = std::max(std::sqrt(toEye.Dot(toEye)), 1e-3f);
      if (inView && size / distance / camera.frustum.right * 0.5f * static_cast<float>(width) >= 0.5f) return false;
    }
  }
  return true;
}

// A model the level's definitions give (a pickup's, a static's, a destructable's, a
// debris piece's), as against the geometry the game builds itself (marks, impacts, beams).
bool ModelOfTheCopy(const game::Def& def) {
  return dynamic_cast<const game::ObjectDef*>(&def) != nullptr || dynamic_cast<const game::StaticDef*>(&def) != nullptr ||
         dynamic_cast<const game::DestructableDef*>(&def) != nullptr || dynamic_cast<const game::MoveableDef*>(&def) != nullptr;
}

// Every triangle turns its back or its edge to the eye.
bool TurnedAway(const std::vector<ni::NiGeometry*>& geometry, const ni::NiPoint3& eye) {
  for (const ni::NiGeometry* g : geometry) {
    const auto* data = dynamic_cast<const ni::NiTriShapeData*>(g->data.Get());
    if (data == nullptr) return false;
    for (std::size_t t = 0; t + 2 < data->triangleList.size(); t += 3) {
      const std::uint16_t i[3] = {data->triangleList[t], data->triangleList[t + 1], data->triangleList[t + 2]};
      if (i[0] >= data->vertices.size() || i[1] >= data->vertices.size() || i[2] >= data->vertices.size()) continue;
      const ni::NiPoint3 a = g->world * data->vertices[i[0]];
      const ni::NiPoint3 b = g->world * data->vertices[i[1]];
      const ni::NiPoint3 c = g->world * data->vertices[i[2]];
      // Edge-on counts as turned away: a flat model in line with the eye covers no pixel.
      const ni::NiPoint3 n = (b - a).Cross(c - a);
      const ni::NiPoint3 toEye = eye - a;
      if (n.Dot(toEye) > 0.02f * std::sqrt(n.Dot(n) * toEye.Dot(toEye))) return false;
    }
  }
  return true;
}

std::string Named(game::GameObject& object) {
  std::string name = object.DefRef->GetCategory();
  name += "::" + object.DefRef->Name;
  if (object.InstanceName) name += "(" + *object.InstanceName + ")";
  return name;
}

void SaveCounts(NiAVObject* object, std::vector<std::pair<NiAVObject*, std::uint8_t>>& out) {
  if (object == nullptr) return;
  out.emplace_back(object, object->culledFrames);
  if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
    for (std::uint32_t i = 0; i < node->GetArrayCount(); ++i) SaveCounts(node->GetAt(i), out);
  }
}

render::test::RgbaImage DrawFrame(game::LevelData& level) {
  auto* renderer = static_cast<render::nixbox::NiXBoxRenderer*>(level.Renderer);
  auto* device = dynamic_cast<render::xd3d::D3D11Device*>(renderer->GetDevice());
  if (device == nullptr) return {};
  // The level's own clear keeps the colour where fog is off; the census clears it, so that
  // a piece taken out leaves the background and not the frame before.
  // The camera's state for the renderer (its fog colour as the background) as the frame set
  // it: what drew after the scene (the HUD, the overlay) may have left other values.
  level.CameraRef->Apply();
  renderer->ClearBuffer(nullptr, ni::NiRenderer::kClearColor | ni::NiRenderer::kClearDepth | ni::NiRenderer::kClearStencil);
  level.CameraRef->DrawScene();
  render::xd3d::D3D11Device::Target* target = device->GetColorTarget(device->GetDefaultColorSurface());
  if (target == nullptr) return {};
  platform::d3d11::D3D11_TEXTURE2D_DESC desc{};
  target->texture->GetDesc(&desc);
  render::test::RgbaImage image;
  image.width = desc.Width;
  image.height = desc.Height;
  image.texels = render::test::ReadTexture(device->GetD3DDevice(), device->GetContext(), target->texture.Get());
  return image;
}

// The frame with the geometry drawn in plain white: each piece keeps the properties that
// decide which of its faces and texels are drawn (stencil and z-buffer), loses the rest
// (textures, colours, blending) and takes a white emissive material. Put back after.
template <class Restore>
render::test::RgbaImage Glowing(game::LevelData& level, const std::vector<ni::NiGeometry*>& geometry, Restore restore) {
  std::vector<std::vector<ni::NiPointer<ni::NiProperty>>> saved;
  for (ni::NiGeometry* g : geometry) {
    saved.push_back(g->properties);
    std::vector<ni::NiPointer<ni::NiProperty>> kept;
    for (const ni::NiPointer<ni::NiProperty>& property : g->properties) {
      if (dynamic_cast<ni::NiStencilProperty*>(property.Get()) != nullptr ||
          dynamic_cast<ni::NiZBufferProperty*>(property.Get()) != nullptr) {
        kept.push_back(property);
      }
    }
    auto glow = ni::NiNew<ni::NiMaterialProperty>();
    glow->emissive = {1.0f, 1.0f, 1.0f};
    glow->alpha = 1.0f;
    kept.push_back(ni::NiPointer<ni::NiProperty>(glow.Get()));
    g->properties = kept;
    g->UpdateProperties();
  }
  render::test::RgbaImage image = DrawFrame(level);
  restore();
  for (std::size_t i = 0; i < geometry.size(); ++i) {
    geometry[i]->properties = saved[i];
    geometry[i]->UpdateProperties();
  }
  return image;
}

int DifferingTexels(const render::test::RgbaImage& a, const render::test::RgbaImage& b) {
  if (a.texels.size() != b.texels.size()) return -1;
  int n = 0;
  for (std::size_t i = 0; i < a.texels.size(); ++i) n += a.texels[i] != b.texels[i] ? 1 : 0;
  return n;
}

// The level's live objects: its own and its stages'. What an inventory holds draws with
// its holder.
std::vector<game::GameObject*> LiveObjects(game::LevelData& level) {
  std::vector<game::GameObject*> objects;
  for (game::GameObject* o = level.NextObject(nullptr); o != nullptr; o = level.NextObject(o)) objects.push_back(o);
  for (const std::shared_ptr<game::Stage>& stage : level.Stages) {
    for (game::GameObject* o = stage->NextObject(nullptr); o != nullptr; o = stage->NextObject(o)) objects.push_back(o);
  }
  return objects;
}

void BlankLiquids(game::LevelData& level) {
  ni::NiRenderer* renderer = level.Renderer;
  for (game::GameObject* object : LiveObjects(level)) {
    auto* liquid = dynamic_cast<game::Liquid*>(object);
    if (liquid == nullptr || !liquid->Resource || !liquid->Resource->Target) continue;
    if (!renderer->SetRenderTarget(liquid->Resource->Target.Get())) continue;
    renderer->ClearBuffer(nullptr, ni::NiRenderer::kClearColor);
    renderer->SetRenderTarget(nullptr);
  }
}

}  // namespace

void DrawnCensus::Prime(game::LevelData& level) {
  if (level.Renderer == nullptr) return;
  BlankLiquids(level);
  primed_ = true;
}

std::vector<CensusFinding> DrawnCensus::Take(game::LevelData& level, const std::string& where) {
  std::vector<CensusFinding> findings;
  const bool primed = std::exchange(primed_, false);
  log.clear();
  if (level.Renderer == nullptr || !level.CameraRef || !level.SceneCamera || !level.SceneRoot) return findings;
  ni::NiCamera& camera = *level.SceneCamera;
  const ni::NiPoint3 eye = camera.world.translation;

  // The draws below move the culled-frame counts as a frame does; they are put back.
  std::vector<std::pair<NiAVObject*, std::uint8_t>> counts;
  SaveCounts(level.SceneRoot.Get(), counts);
  auto restore = [&counts] {
    for (const auto& [object, count] : counts) object->culledFrames = count;
  };

  const render::test::RgbaImage whole = DrawFrame(level);
  restore();
  if (whole.texels.empty()) return findings;
  ++frames;
  lastFrame = whole;

  game::GameObject* current = nullptr;
  auto pass = [this, &current](const char* reason) {
    ++passed[reason];
    if (current != nullptr) log.push_back(Named(*current) + ": " + reason);
  };
  std::vector<std::pair<game::Liquid*, std::string>> liquids;
  for (game::GameObject* object : LiveObjects(level)) {
    current = object;
    if (object->HiddenHolds != 0) {
      pass("hidden by an owner");
      continue;
    }
    const std::vector<NiAVObject*> pieces = Pieces(*object);
    std::vector<ni::NiGeometry*> geometry;
    bool drawn = !pieces.empty();
    for (NiAVObject* piece : pieces) {
      if (HiddenUp(piece) || !UnderRoot(piece, level.SceneRoot.Get())) drawn = false;
      DrawableGeometry(piece, geometry);
    }
    if (!drawn) {
      pass("hidden or not in the scene");
      continue;
    }
    if (geometry.empty()) {
      pass("nothing to draw");
      continue;
    }
    if (std::all_of(pieces.begin(), pieces.end(), InAnUnseenRoom)) {
      pass("in a room the eye's room does not see");
      continue;
    }
    // The bound of what it draws, in the view and within its draw distance.
    ni::NiPoint3 centre{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    for (NiAVObject* piece : pieces) {
      centre = piece->worldBound.center;
      radius = std::max(radius, piece->worldBound.radius);
    }
    if (!(radius > 0.0f)) {
      pass("no bound");
      continue;
    }
    bool inView = true;
    for (const ni::NiPlane& plane : camera.planes) {
      if (plane.normal.Dot(centre) - plane.constant <= -radius) inView = false;
    }
    const ni::NiPoint3 toCentre = centre - eye;
    const float distance = std::sqrt(toCentre.Dot(toCentre));
    float drawDistance = level.CameraRef->GetFarDistance();
    if (auto* character = dynamic_cast<game::Character*>(object)) drawDistance = std::min(drawDistance, character->drawDistance);
    if (!inView || distance > drawDistance) {
      pass("out of view");
      continue;
    }
    // Its bound must cover some pixels across: a gun lying 25 away at 320 x 240 covers none.
    const float pixels = radius / std::max(distance, 1e-3f) / camera.frustum.right * 0.5f * static_cast<float>(whole.width);
    if (pixels < kFewestPixels) {
      pass("smaller than a few pixels");
      continue;
    }
    // The eye sees the centre: no static triangle of the collision world lies between.
    if (distance > 0.5f) {
      const ni::NiPoint3 direction = toCentre * (1.0f / distance);
      float reach = distance - 0.25f;
      const ni::NiBsp::RayHit hit = ni::NiBsp::RayCast(eye, direction, reach, 0, ni::NiBsp::kRayStatic);
      if (hit.IsHit()) {
        pass("behind the collision world");
        continue;
      }
    }
    if (NoParticleToSee(geometry, camera, whole.width)) {
      pass("an emitter with no particle to see");
      continue;
    }
    if (ModelOfTheCopy(*object->DefRef) && TurnedAway(geometry, eye)) {
      pass("a one-sided model of the copy seen from behind or edge-on");
      continue;
    }
    if (Faded(geometry)) {
      pass("faded out");
      continue;
    }

    ++judged;
    log.push_back(Named(*object) + ": judged");
    char text[160];
    std::snprintf(text, sizeof text, "at (%.2f, %.2f, %.2f), %.1f from the eye, bound %.2f (%.0f pixels across), geometry",
                  centre.x, centre.y, centre.z, distance, radius, 2.0f * pixels);
    std::string at = text;
    for (const ni::NiGeometry* g : geometry) at += " " + std::string(g->GetClassName());
    // Without it: its pieces hidden for one draw.
    std::vector<std::uint16_t> flags;
    for (NiAVObject* piece : pieces) {
      flags.push_back(piece->flags);
      piece->flags |= NiAVObject::kAppCulled;
    }
    const render::test::RgbaImage without = DrawFrame(level);
    for (std::size_t i = 0; i < pieces.size(); ++i) pieces[i]->flags = flags[i];
    restore();
    int changed = DifferingTexels(whole, without);
    if (changed == 0) {
      // What the level leaves unlit draws black, as the floor or wall behind it may, and a
      // scorch mark cools to black: its pieces drawn glowing white (their facing and depth
      // test kept, their textures, colours and blending left out) must show where they are.
      changed = DifferingTexels(Glowing(level, geometry, restore), without);
      if (changed != 0) {
        pass("drawn, but the same colours as behind it");
        continue;
      }
    }
    if (changed == 0) {
      findings.push_back({Named(*object), "its draw changes no pixel", where, "in view " + at + ", its centre seen"});
      continue;
    }
    auto* liquid = dynamic_cast<game::Liquid*>(object);
    if (primed && liquid != nullptr && liquid->Resource && liquid->Resource->Target) liquids.emplace_back(liquid, at);
  }
  // A liquid also draws its layers in its frame turn: its render target blanked before the
  // frame, its surface must show them. Blanked again, the frame must change. (Last, as the
  // blank stands in every draw after it until the liquid's next frame.)
  if (!liquids.empty()) {
    BlankLiquids(level);
    const render::test::RgbaImage blank = DrawFrame(level);
    restore();
    if (DifferingTexels(whole, blank) == 0) {
      for (const auto& [liquid, at] : liquids) {
        findings.push_back({Named(*liquid), "it drew no layer in its frame", where, "in view " + at + ", its centre seen"});
      }
    }
  }
  return findings;
}

}  // namespace zov::testing
