/*
 * Renders a small 3D head into the top left corner of the HUD with two cameras of its own. The
 * constructor sets up the cameras, the background and the masks that suit the level's name; the
 * head is loaded later, when Update sees that the level's player has changed. After that, Update
 * turns the head by the player's input and poses it from the current key file, and Draw renders it
 * against the masks' depth. A null `face` means there is no portrait, and both Update and Draw
 * stop there.
 */
#include "hud/HudHead.h"

#include <cmath>
#include <string_view>

#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "characters/CharacterDef.h"
#include "characters/Player.h"
#include "hud/Hud.h"
#include "hud/HudScreenPieces.h"
#include "hud/LipSyncController.h"
#include "hud/LipSyncFace.h"
#include "hud/LipSyncKeyFile.h"
#include "scene/NiCamera.h"
#include "scene/NiDynamicEffect.h"
#include "scene/NiNode.h"
#include "scene/NiOutline.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiRenderer.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiStream.h"
#include "scene/NiVKTObjects.h"
#include "shell/LogicalScreen.h"
#include "world/DefScene.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

constexpr float kDegreesToRadians = 0.017453294f;

struct MaskQuad {
  const char* file;
  float width, height, x, y;
};
// The masks meet edge to edge: the first spans x 0 to 128 and y 93 to 157, the second continues it
// to the right along its lower half, and the third follows below from y 157.
constexpr MaskQuad kMasks[3] = {
    {"HUD\\head_mask.nif", 128.0f, 64.0f, 0.0f, 93.0f},
    {"HUD\\head_mask2.nif", 16.0f, 32.0f, 128.0f, 125.0f},
    {"HUD\\head_mask3.nif", 128.0f, 32.0f, 0.0f, 157.0f},
};

// Face camera positions of the playable character types 1 to 4.
constexpr ni::NiPoint3 kCameraPositions[4] = {
    {-7.8f, 8.4f, 0.8f}, {-7.8f, 8.2f, 0.8f}, {-7.8f, 7.3f, 0.8f}, {-7.8f, 7.3f, 0.9f}};

// The digit at `index` of the level name ("Level4-2": 4 at 5, 2 at 7); -1 past the end.
int NameDigit(const std::string& name, std::size_t index) { return index < name.size() ? name[index] - '0' : -1; }

ni::NiMatrix3 TurnZThenY(float angleZ, float angleY) {
  ni::NiMatrix3 aboutZ, aboutY;
  ni::NiMatrix3::FromAxisAngle(aboutZ, angleZ, 0.0f, 0.0f, 1.0f);
  ni::NiMatrix3::FromAxisAngle(aboutY, angleY, 0.0f, 1.0f, 0.0f);
  return aboutZ * aboutY;
}

}  // namespace

HudHead::HudHead(Hud* owner, const std::string& levelName) : HudElement(owner, "head") {
  ni::NiRenderer* renderer = hud->level != nullptr ? hud->level->Renderer : nullptr;

  faceCamera = ni::NiNew<ni::NiCamera>();
  faceCamera->renderer = renderer;
  // Half of a 45-degree horizontal field, so t is about 0.414. The 0.75 makes the view 4:3, the
  // shape of the 208 x 156 viewport below; changing one without the other would stretch the head.
  const float halfAngle = 0.3926991f;
  const float t = std::sin(halfAngle) / std::cos(halfAngle);
  ni::NiFrustum frustum;
  frustum.left = -t;
  frustum.right = t;
  frustum.top = 0.75f * t;
  frustum.bottom = -0.75f * t;
  frustum.nearDistance = 0.1f;
  frustum.farDistance = 100.0f;
  faceCamera->SetFrustum(frustum);
  // The top left 208 x 156 pixels of the 640 x 480 grid, kept at the left edge.
  faceCamera->viewport = {0.0f, app::MapScreenX(0.325f, app::kAnchorLeft), 1.0f, 0.675f};

  maskCamera = ni::NiNew<ni::NiCamera>();
  maskCamera->renderer = renderer;
  maskCamera->viewport = {0.0f, 1.0f, 1.0f, 0.0f};

  const bool framedBackground = EqualsIgnoreCase(levelName, "Level1-6") || EqualsIgnoreCase(levelName, "Level4-1");
  static const ni::NiTexCoord kBackgroundCoords[4] = {
      {0.0f, 0.8359375f}, {0.8359375f, 0.8359375f}, {0.8359375f, 0.0f}, {0.0f, 0.0f}};
  const ni::NiColor white{1.0f, 1.0f, 1.0f};
  background = hud->AddScreenQuad(hud->LoadTexture(framedBackground ? "HUD\\head_bg2.nif" : "HUD\\head_bg.nif"),
                                  backgroundWidth, backgroundHeight, backgroundX, backgroundY, white, true,
                                  kBackgroundCoords, nullptr, app::kAnchorLeft);
  SetPolygonAlpha(background.Get(), 1.0f);

  const int x = NameDigit(levelName, 5);
  const int y = NameDigit(levelName, 7);
  // "Level4-2" gets masks 0 and 1, "Level5-3" gets 0 and 2. A name too short for the digits leaves
  // the first mask alone.
  const bool wanted[3] = {true, x == 4, x == 1 || (x == 5 && y == 3)};
  for (int i = 0; i < 3; ++i) {
    if (!wanted[i]) continue;
    const MaskQuad& mask = kMasks[i];
    masks[i] = hud->AddScreenQuad(hud->LoadTexture(mask.file), mask.width, mask.height, mask.x, mask.y, white, false,
                                  nullptr, maskCamera.Get(), app::kAnchorLeft);
    if (!masks[i]) continue;
    // Blending, and the alpha test passing at 64 or less: the nearly transparent part of
    // the mask writes depth (without testing it), which keeps the head out of it.
    auto alpha = ni::NiNew<ni::NiAlphaProperty>();
    alpha->flags = 0xEED;
    alpha->testReference = 64;
    masks[i]->AttachProperty(alpha.Get());
    auto depth = ni::NiNew<ni::NiZBufferProperty>();
    depth->flags = 2;
    depth->testFunction = 3;
    masks[i]->AttachProperty(depth.Get());
  }
}

HudHead::~HudHead() = default;

void HudHead::LoadFace(CharacterDef* definition) {
  // Cleared first, so that an early return leaves no portrait instead of the previous player's.
  face.reset();
  posing = false;
  faceNode = nullptr;

  ni::NiVKTFileObject* data = definition != nullptr ? definition->hudHead.Get() : nullptr;
  if (data == nullptr) return;
  ni::NiStream stream;
  if (!stream.Load(data->file.data(), data->file.size())) return;
  // Two top-level objects are expected in this order: the face data, then the head's node. Either
  // is passed on as null when its link is missing.
  const std::vector<std::uint32_t>& top = stream.GetTopLevelLinkIds();
  ni::NiPointer<ni::NiVKTFileObject> faceFile = top.size() > 0 ? stream.ResolveLinkAs<ni::NiVKTFileObject>(top[0]) : nullptr;
  ni::NiPointer<ni::NiNode> head = top.size() > 1 ? stream.ResolveLinkAs<ni::NiNode>(top[1]) : nullptr;
  SetAmbientToDiffuse(head.Get());
  face = LipSyncFace::Load(faceFile.Get(), head.Get());
  if (!face || !face->node) {
    face.reset();
    return;
  }

  // This outer node holds the fixed turn, so Update can overwrite the inner node's rotation each
  // tick without losing it.
  faceNode = ni::NiNew<ni::NiNode>();
  faceNode->local.rotation = TurnZThenY(0.17453295f, 2.7925272f);  // 10 degrees about z, 160 about y
  faceNode->local.translation = {0.0f, 0.0f, 0.0f};
  faceNode->local.scale = 1.0f;
  const std::string faceName = face->node->name;
  faceNode->AttachChild(face->node.Get());
  // The outline pass may put a new node in the face node's place: find it again by name.
  ni::NiOutline::InsertOutlines(face->node.Get());
  // Cleared so that the loop takes the first match; with none, the node stays null and Update
  // skips the turn.
  face->node = nullptr;
  for (const ni::NiPointer<ni::NiAVObject>& child : faceNode->GetChildren()) {
    if (!face->node) face->node = FindObjectByName(child.Get(), faceName.c_str());
  }

  // The portrait is lit by the player's own lights, which is why Update sets `character` before it
  // calls LoadFace.
  if (character != nullptr) {
    for (const ni::NiPointer<ni::NiLight>& light : character->lights) {
      if (light) light->AddAffectedNode(faceNode.Get());
    }
    if (character->Light) character->Light->AddAffectedNode(faceNode.Get());
  }

  // Depth testing is what lets the masks' depth cut the head.
  auto depth = ni::NiNew<ni::NiZBufferProperty>();
  depth->flags = 3;  // test and write
  depth->testFunction = 3;
  faceNode->properties.insert(faceNode->properties.begin(), depth);
  faceNode->UpdateDownward(0.0f, true);
  faceNode->UpdateProperties();
  faceNode->UpdateEffects();

  const int type = character != nullptr ? static_cast<int>(character->characterType) : 0;
  if (type >= 1 && type <= 4) faceCamera->local.translation = kCameraPositions[type - 1];
  faceCamera->UpdateDownward(0.0f, true);
}

void HudHead::Update() {
  if (!visible) return;
  Player* player = hud->level != nullptr ? hud->level->Player : nullptr;
  // A change made while hidden is caught at the first tick shown. Losing the player loads a null
  // definition, which drops the face.
  if (player != character) {
    character = player;
    CharacterDef* definition = player != nullptr ? player->characterDef : nullptr;
    LoadFace(definition);
    // The portrait consumes the definition's head data.
    if (definition != nullptr) definition->hudHead = nullptr;
  }
  if (!face || character == nullptr) return;

  const float turn = character->moveInput.z;
  const float side = character->moveInput.x;
  const float forward = character->moveInput.y;
  if (ni::NiAVObject* node = face->node.Get()) {
    // Set afresh from the input, not accumulated. The sign of `side` is dropped, so both sides
    // tilt alike; forward 1 with turn 0.5 gives 7.5 degrees about y.
    node->local.rotation = TurnZThenY(std::fabs(side) * kDegreesToRadians, (forward + turn) * 5.0f * kDegreesToRadians);
    node->local.translation = {0.0f, 0.0f, 0.0f};
    node->local.scale = 1.0f;
    node->UpdateDownward(0.0f, true);
  }

  LipSyncController* controller = &character->lipSync;
  if (controller != nullptr && controller->CurrentFile() != nullptr) {
    controller->CurrentFile()->Apply(*face, controller->time - TickLength);
    posing = true;
  } else if (posing) {
    // Runs once when there is no key file any more; `posing` keeps later ticks from resetting a
    // face already at rest.
    face->ResetToRest();
    face->WriteToScene();
    posing = false;
  }
}

void HudHead::Draw() {
  if (!visible || !face) return;
  // The clear must come before the masks, whose depth it would otherwise wipe. It is limited to
  // the face camera's viewport, so depth elsewhere on the screen is kept.
  if (ni::NiRenderer* renderer = faceCamera->renderer) {
    const ni::NiViewport& port = faceCamera->viewport;
    const float rect[4] = {port.left, port.right, port.top, port.bottom};
    renderer->ClearBuffer(rect, ni::NiRenderer::kClearDepth);
  }
  maskCamera->DrawScene(nullptr);
  faceCamera->DrawScene(faceNode.Get());
}

void HudHead::Show(bool show) {
  if (show == visible) return;
  // The head and masks need nothing more here, since Draw stops on `visible`.
  visible = show;
  SetPolygonAlpha(background.Get(), show ? 1.0f : 0.0f);
}

}  // namespace zov::game
