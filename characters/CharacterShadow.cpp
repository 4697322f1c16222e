// The player's projected shadow: the model drawn from above as a grey silhouette into a
// small texture, projected straight down onto the room the player stands in.
#include <cmath>

#include "characters/Character.h"
#include "characters/MasterPropertyAccumulator.h"
#include "scene/NiCamera.h"
#include "scene/NiOutline.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiRenderedTexture.h"
#include "scene/NiRenderer.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "scene/NiTexturingProperty.h"
#include "world/Camera.h"
#include "world/LevelData.h"

namespace zov::game {

void Character::InitShadow() {
  ni::NiRenderer* renderer = Level != nullptr ? Level->Renderer : nullptr;
  shadowTexture = ni::NiRenderedTexture::Create(128, 128, renderer);
  shadowEffect = ni::NiNew<ni::NiTextureEffect>();
  shadowEffect->sourceTexture = shadowTexture;
  shadowEffect->textureFiltering = 1;      // bilinear
  shadowEffect->coordinateGeneration = 0;  // world parallel
  shadowEffect->UpdateProjection();
  shadowEffect->textureType = 1;      // projected shadow
  shadowEffect->textureClamping = 0;  // clamp both ways

  shadowAccumulator = std::make_unique<MasterPropertyAccumulator>();
  ni::NiPointer<ni::NiVertexColorProperty> vertexColour = ni::NiNew<ni::NiVertexColorProperty>();
  vertexColour->sourceMode = 0;
  vertexColour->lightingMode = 0;
  ni::NiPointer<ni::NiMaterialProperty> material = ni::NiNew<ni::NiMaterialProperty>();
  material->ambient = {0.5f, 0.5f, 0.5f};
  material->diffuse = {0.5f, 0.5f, 0.5f};
  material->specular = {0.0f, 0.0f, 0.0f};
  material->emissive = {0.8f, 0.8f, 0.8f};
  material->shininess = 4.0f;
  material->alpha = 0.75f;
  ni::NiPointer<ni::NiShadeProperty> shade = ni::NiNew<ni::NiShadeProperty>();
  shade->flags = 0;  // smooth shading off
  shadowAccumulator->properties = {ni::NiPointer<ni::NiProperty>(vertexColour.Get()),
                                   ni::NiPointer<ni::NiProperty>(material.Get()),
                                   ni::NiPointer<ni::NiProperty>(ni::NiNew<ni::NiTexturingProperty>().Get()),
                                   ni::NiPointer<ni::NiProperty>(shade.Get())};

  shadowCamera = ni::NiNew<ni::NiCamera>();
  shadowCamera->local.translation = {0.0f, 5000.0f, 0.0f};
  shadowCamera->UpdateDownward(0.0f, true);
  ni::NiFrustum frustum = shadowCamera->frustum;
  frustum.nearDistance = 100.0f;
  frustum.farDistance = 10000.0f;
  shadowCamera->SetFrustum(frustum);
}

void Character::RenderShadow(bool enabled) {
  if (!model || !shadowCamera || !enabled) {
    if (shadowEffect) shadowEffect->on = 0;
    return;
  }
  shadowEffect->on = 1;
  if (environmentEffect) environmentEffect->on = 0;

  const ni::NiPoint3 p = GetTranslate();
  shadowCamera->local.translation = {p.x, p.y + 1000.0f, p.z};
  shadowCamera->UpdateDownward(0.0f, true);
  LookAt(*shadowCamera, p, {1.0f, 0.0f, 0.0f});
  shadowCamera->UpdateDownward(0.0f, true);

  const float radius = Node->worldBound.radius;
  // A model without size casts no shadow: its frustum and projection would divide by 0.
  const bool sized = radius > 0.0f;
  const ni::NiPoint3 toCamera = shadowCamera->world.translation - p;
  const float distance = std::sqrt(toCamera.Dot(toCamera));
  const float half = shadowTexture ? (distance > 0.0f ? radius / distance * 1.55f : 0.0f) : 1.05f;
  ni::NiFrustum frustum = shadowCamera->frustum;
  frustum.left = -half;
  frustum.right = half;
  frustum.top = half;
  frustum.bottom = -half;
  shadowCamera->SetFrustum(frustum);

  ni::NiRenderer* renderer = Level != nullptr ? Level->Renderer : nullptr;
  if (shadowTexture && renderer != nullptr && sized) {
    renderer->SetRenderTarget(shadowTexture.Get());
    ni::NiAccumulator* sorter = renderer->GetSorter();
    renderer->SetBackgroundColor({1.0f, 1.0f, 1.0f});
    shadowCamera->renderer = renderer;
    const float rect[4] = {shadowCamera->viewport.left, shadowCamera->viewport.right, shadowCamera->viewport.top,
                           shadowCamera->viewport.bottom};
    renderer->ClearBuffer(rect, 5);
    // A 2 % border of the texture stays white.
    shadowCamera->viewport = {0.02f, 0.98f, 0.98f, 0.02f};
    renderer->SetSorter(shadowAccumulator.get());
    const int outlineMode = ni::NiOutline::OutlineMode();
    ni::NiOutline::OutlineMode() = 0;
    shadowCamera->DrawScene(Node.Get());
    ni::NiOutline::OutlineMode() = outlineMode;
    renderer->DisplayFrame();
    renderer->SetSorter(sorter);
    renderer->SetRenderTarget(nullptr);
    ni::NiColor background;
    if (Level->CameraRef) background = Level->CameraRef->GetFogColor();
    renderer->SetBackgroundColor(background);
  }

  if (sized) {
    const float k = 1.0f / (radius * (shadowTexture ? 3.1f : 0.5f));
    const ni::NiPoint3& r = shadowCamera->worldRight;
    const ni::NiPoint3& u = shadowCamera->worldUp;
    const ni::NiPoint3& dir = shadowCamera->worldDirection;
    const ni::NiPoint3& pc = shadowCamera->world.translation;
    ni::NiMatrix3& m = shadowEffect->modelProjection;
    m.m[0][0] = k * r.x, m.m[0][1] = k * r.y, m.m[0][2] = k * r.z;
    m.m[1][0] = -k * u.x, m.m[1][1] = -k * u.y, m.m[1][2] = -k * u.z;
    m.m[2][0] = 0.0f, m.m[2][1] = 0.0f, m.m[2][2] = 0.0f;
    shadowEffect->modelProjectionTranslation = {0.5f - k * r.Dot(pc), 0.5f + k * u.Dot(pc), 0.0f};
    // The shadow falls only on surfaces below the feet + 1 unit.
    shadowEffect->clippingPlaneEnabled = 1;
    shadowEffect->modelClippingPlane.normal = dir;
    shadowEffect->modelClippingPlane.constant = dir.Dot(p - shadowEffect->world.translation) - 1.0f;
    shadowEffect->UpdateProjection();
    shadowEffect->UpdateDownward(0.0f, true);
  } else {
    shadowEffect->on = 0;
  }
  if (environmentEffect) environmentEffect->on = 1;

  ni::NiNode* parent = Node->GetParent();
  ni::NiPointer<ni::NiNode> keep(Node);
  if (parent != nullptr) parent->DetachChild(Node.Get());
  ni::NiPoint3 probe = GetTranslate();
  probe.y += 1.0f;
  ni::NiNode* room = Level != nullptr && Level->Rooms ? Level->Rooms->FindRoom(probe) : nullptr;
  if (room != shadowRoom) {
    if (shadowRoom != nullptr) {
      const std::vector<ni::NiNode*> affected = shadowEffect->GetAffectedNodes();
      for (ni::NiNode* node : affected) {
        shadowEffect->RemoveAffectedNode(node);
        node->UpdateEffects();
      }
    }
    if (room != nullptr) {
      shadowEffect->AddAffectedNode(room);
      shadowEffect->RemoveAffectedNode(Node.Get());
      room->UpdateEffects();
    }
    shadowRoom = room;
  }
  if (parent != nullptr) parent->AttachChild(Node.Get(), true);
}

}  // namespace zov::game
