/*
 * Builds the pause menu's scene and steps, draws and closes it over the halted game. Load makes
 * the camera, scene, item list, two panels and labels once; Open then pauses the sounds, saves the
 * rumble and starts the list, and Update and Draw follow each tick. The list and panels hold their
 * own fold clocks, which Update advances and Draw turns into poses. A close request waits until no
 * fold is running, while CloseNow shuts the menu at once.
 */
#include "app/PauseMenu.h"

#include <cmath>
#include <vector>

#include "app/MemcardManager.h"
#include "app/MenuMode.h"
#include "app/MenuScene.h"
#include "app/PauseLoadPanel.h"
#include "app/PauseMenuList.h"
#include "app/PauseOptionsPanel.h"
#include "app/PrecacheScene.h"
#include "audio/GameSound.h"
#include "base/GameGlobals.h"
#include "gamedata/TextDatabase.h"
#include "hud/TextObject.h"
#include "scene/NiCamera.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiNode.h"
#include "scene/NiSwitchNode.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiRenderer.h"
#include "scene/NiStream.h"
#include "shell/App.h"
#include "shell/LogicalScreen.h"
#include "shell/Pad.h"
#include "world/LevelData.h"

namespace zov::game::app {

namespace {

// Stretches the shape's geometry by `factor` along the camera's horizontal, about the shape's
// own origin: a shape made for the 4:3 screen widens with a wider one and keeps its height.
void WidenAlongTheScreen(ni::NiGeometry& shape, const ni::NiCamera& camera, float factor) {
  // Changes the vertices in place, so a second call on the same shape would widen it again. Load
  // calls it once on freshly loaded data.
  ni::NiGeometryData* data = shape.data.Get();
  if (data == nullptr) return;
  // The transpose undoes the shape's rotation, turning the camera's world direction into the
  // shape's own axes, where the vertices are stored.
  ni::NiPoint3 across = shape.world.rotation.TransposeTimes(camera.worldRight);
  const float length = std::sqrt(across.Dot(across));
  // Written as a negation so that a NaN length is turned away along with zero, before the
  // division.
  if (!(length > 0.0f)) return;
  across = across * (1.0f / length);
  // Moves a point by its own distance along the direction: with a factor of 1.5, a point 10 units
  // across moves 0.5 * 10 = 5 further, to 15, and keeps its other components.
  const auto widen = [&](ni::NiPoint3& point) { point = point + across * ((factor - 1.0f) * point.Dot(across)); };
  for (ni::NiPoint3& vertex : data->vertices) widen(vertex);
  widen(data->modelBound.center);
  data->modelBound.radius *= factor;
  // Marks the vertices as changed, since data edited in place gives no other sign of it.
  data->changeFlags |= ni::NiGeometryData::kVerticesChanged;
}

// The result can be null when no pad is active and the first slot is empty; callers test it.
input::Pad* PausePad(App& app) {
  if (app.padSet.active != nullptr) return app.padSet.active;
  return app.pads[0].get();
}

ni::NiMaterialProperty* FirstMaterial(ni::NiAVObject* object) {
  if (object == nullptr) return nullptr;
  for (const ni::NiPointer<ni::NiProperty>& property : object->properties) {
    if (auto* material = dynamic_cast<ni::NiMaterialProperty*>(property.Get())) return material;
  }
  return nullptr;
}

}  // namespace

PauseMenu::PauseMenu(App* appIn) : app(appIn) {}

// The public pointers are cleared only where they point at the menu's own objects, so one set from
// elsewhere is left alone. The panels go before the text because they hold a plain pointer to it,
// and each pointer is nulled so that Release can run again.
void PauseMenu::Release() {
  if (loadPanel == ownLoadPanel) loadPanel = nullptr;
  if (optionsPanel == ownOptionsPanel) optionsPanel = nullptr;
  if (list == ownList) list = nullptr;
  delete ownLoadPanel;
  ownLoadPanel = nullptr;
  delete ownOptionsPanel;
  ownOptionsPanel = nullptr;
  delete ownList;
  ownList = nullptr;
  if (text != nullptr) text->Clear();
  delete text;
  text = nullptr;
  // Destroying the labels is preceded by Clear because they also write into the memory-card
  // manager's scene, which stays after the menu.
  if (labels) labels->Clear();
  labels.reset();
  for (ni::NiPointer<ni::NiAVObject>& node : animated) node = nullptr;
  fadeShape = nullptr;
  sceneNode = nullptr;
  root = nullptr;
  camera = nullptr;
}

// Releases first, so a repeated Load doesn't leak the previous menu. If the scene file is missing
// the rest is still built, and the code below tests sceneNode before each search in it.
void PauseMenu::Load() {
  Release();
  open = false;
  if (app == nullptr) return;
  ni::NiRenderer* renderer = app->services.renderer;

  camera = ni::NiNew<ni::NiCamera>();
  ni::NiFrustum frustum;
  frustum.left = -0.77f;
  frustum.right = 0.77f;
  frustum.top = 0.51f;
  frustum.bottom = -0.51f;
  frustum.nearDistance = 0.1f;
  frustum.farDistance = 1000.0f;
  camera->SetFrustum(frustum);
  WidenScreenCamera(*camera);
  camera->renderer = renderer;

  root = ni::NiNew<ni::NiNode>();
  auto zbuffer = ni::NiNew<ni::NiZBufferProperty>();
  zbuffer->flags = 3;  // test and write
  zbuffer->testFunction = 0;
  root->AttachProperty(zbuffer.Get());

  text = TextObject::Create(0, app->services.readFile, renderer);
  if (text != nullptr) {
    text->SetRenderer(renderer);
    text->Bind(camera.Get(), root.Get());
    text->scaleX = 1.4f;
    text->scaleY = 2.1f;
    text->flowMode = 0;
    text->hAlign = 0;
    text->SetDepthTest(false);
    text->tracking = 0.006f;
    text->wordWrap = false;
  }

  std::vector<std::uint8_t> bytes;
  ni::NiStream stream;
  if (app->services.readFile && app->services.readFile("pause\\pause.nif", bytes) &&
      stream.Load(bytes.data(), bytes.size())) {
    for (std::uint32_t id : stream.GetTopLevelLinkIds()) {
      if (auto* top = dynamic_cast<ni::NiNode*>(stream.ResolveLinkID(id))) {
        sceneNode = FindMenuNode<ni::NiNode>(top, "SceneNode");
        // Stops at the first top-level node, whether or not the search in it found anything.
        break;
      }
    }
  }
  // The stream is local to this function; the root and sceneNode keep the scene in memory after it
  // ends.
  if (sceneNode) root->AttachChild(sceneNode.Get());

  ownList = new PauseMenuList(this);
  list = ownList;
  if (sceneNode) {
    list->foldNode = FindMenuNode<ni::NiNode>(sceneNode.Get(), "main1");
    const char* itemNames[4] = {"main_newgamenull", "main_optionsnull", "main_continuenull", "main_extras"};
    for (int i = 0; i < 4; ++i) list->items[i] = FindMenuNode<ni::NiSwitchNode>(sceneNode.Get(), itemNames[i]);
  }
  list->UpdateFold(0.0f);
  list->clock = 0.0f;
  if (app->textDatabase) list->texts = app->textDatabase->Get("language\\BREAKDOWN.ldb");
  list->LoadSounds();

  // Both panels share the menu's text object and do not own it, so it has to outlive them.
  ownLoadPanel = new PauseLoadPanel(app, this, text);
  ownOptionsPanel = new PauseOptionsPanel(app, this, text);
  loadPanel = ownLoadPanel;
  optionsPanel = ownOptionsPanel;
  if (sceneNode) {
    loadPanel->menuNode = FindMenuNode<ni::NiAVObject>(sceneNode.Get(), "loadmenu1");
    loadPanel->Bind(loadPanel->menuNode.Get());
    optionsPanel->menuNode = FindMenuNode<ni::NiAVObject>(sceneNode.Get(), "options1");
  }
  loadPanel->LoadSounds();
  // The options find their rows, switches and sliders under the root and show the screen
  // alignment picture on the menu's camera; binding also loads their sounds.
  optionsPanel->Bind(camera.Get(), root.Get());

  fadeShape = sceneNode ? FindMenuNode<ni::NiAVObject>(sceneNode.Get(), "fade1Shape") : nullptr;

  if (sceneNode) {
    for (const char* light : {"pointLight4", "pointLight3"}) {
      if (ni::NiAVObject* node = game::FindObjectByName(sceneNode.Get(), light)) root->AttachChild(node);
    }
  }
  ni::NiNode* cameraNull = sceneNode ? FindMenuNode<ni::NiNode>(sceneNode.Get(), "camnull") : nullptr;
  if (cameraNull != nullptr) {
    // Hangs the camera under the scene's own node, so the offset and turn set below are relative
    // to that node. Without it the camera has no parent and they are absolute.
    root->AttachChild(cameraNull);
    cameraNull->AttachChild(camera.Get());
  }
  camera->local.translation = ni::NiPoint3{0.0f, 0.0f, -1.0f};
  ni::NiMatrix3 turn;
  turn.m[0][0] = 0.0f;
  turn.m[0][2] = 1.0f;
  turn.m[2][0] = -1.0f;
  turn.m[2][2] = 0.0f;
  camera->local.rotation = turn;
  // The world transforms must be ready here, as the widening reads the camera's right vector and
  // the backdrop's rotation.
  camera->UpdateDownward(0.0f, true);
  root->UpdateDownward(0.0f, true);
  // A width of 640 needs no stretch. At 960 the factor is 960 / 640 = 1.5, and the second update
  // carries the wider bound into the world bounds.
  if (auto* backdrop = dynamic_cast<ni::NiGeometry*>(fadeShape.Get()); backdrop != nullptr && LogicalScreenWidth != 640) {
    WidenAlongTheScreen(*backdrop, *camera, static_cast<float>(LogicalScreenWidth) / 640.0f);
    root->UpdateDownward(0.0f, true);
  }
  root->UpdateProperties();
  root->UpdateEffects();

  const char* animatedNames[3] = {"Allways_animated", "allways_animated2", "allways_animated3"};
  for (int i = 0; i < 3; ++i) animated[i] = game::FindObjectByName(root.Get(), animatedNames[i]);
  labels = std::make_unique<MenuLabels>(root.Get(), camera.Get());
  labels->Init(*app);
  // Comes last, when the tree is complete, so that the precaching covers the whole menu.
  PrecacheScene(renderer, root.Get(), true);
}

void PauseMenu::SetBackdropAlpha(float alpha) {
  backdropAlpha = alpha;
  if (ni::NiMaterialProperty* material = FirstMaterial(fadeShape.Get())) {
    material->alpha = alpha;
    // The raised revision marks the material as changed; writing alpha alone leaves no trace of
    // the edit.
    ++material->revision;
  }
}

void PauseMenu::Open() {
  if (app == nullptr) return;
  if (labels) labels->ReloadTable(*app);
  if (list != nullptr) list->selection = 0;
  // The list and the memory-card box it opens play samples that other screens share and
  // may have unloaded (the end-of-level screen's close unloads its own). The panels'
  // samples come again with every level.
  if (list != nullptr) list->LoadSounds();
  if (MemcardManager* manager = GetMemcardManager(*app)) manager->LoadSounds();
  // Comes after the samples are loaded and before the list opens, so sounds started from here on
  // are not caught by the pause.
  if (app->sound != nullptr) app->sound->PauseAll();
  open = true;
  closeRequested = false;
  fadingIn = true;
  fadingOut = false;
  backdropAlpha = 0.0f;
  if (input::Pad* pad = PausePad(*app)) {
    // The motor strengths are read before rumble is switched off, and RequestClose gives them
    // back.
    savedRumbleLow = pad->motorLow;
    savedRumbleHigh = pad->motorHigh;
  }
  app->padSet.SetRumbleEnabled(false, 0.0f);
  app->padSet.Update(TickLength, app->services.getPadState);
  if (labels) {
    // Every way the menu shuts takes them down; a label set written twice would stack.
    labels->Clear();
    labels->Apply(*app);
  }
  if (list != nullptr) {
    // A list that is already opening is not started again, but the delay is renewed either way.
    if (!list->opening) list->Open();
    list->delay = 10;
  }
}

void PauseMenu::Update() {
  clock += TickLength;
  if (fadingIn) {
    backdropAlpha += kBackdropStep;
    // The last step can overshoot, so the alpha is cut back to the maximum and the fade ends
    // there.
    if (backdropAlpha > kBackdropMax) {
      backdropAlpha = kBackdropMax;
      fadingIn = false;
    }
    SetBackdropAlpha(backdropAlpha);
  } else if (fadingOut) {
    backdropAlpha -= kBackdropStep;
    if (backdropAlpha <= 0.0f) {
      backdropAlpha = 0.0f;
      fadingOut = false;
    }
    SetBackdropAlpha(backdropAlpha);
  }
  // The list and panels run at half the tick length, while the menu's own clock above takes the
  // full one.
  float half = TickLength * 0.5f;
  MemcardManager* manager = app != nullptr ? GetMemcardManager(*app) : nullptr;
  // While the memory-card box is up, the options panel stands still and a pending close is not
  // retried. The load panel goes on, as does a list already folding out.
  if (manager != nullptr && manager->active) {
    if (loadPanel != nullptr) loadPanel->Update(half);
    if (list != nullptr && list->closing) list->Update(half);
    return;
  }
  if (list != nullptr) list->Update(half);
  if (loadPanel != nullptr) loadPanel->Update(half);
  if (optionsPanel != nullptr) optionsPanel->Update(half);
  // Repeats the request each tick until the folds have ended.
  if (closeRequested) RequestClose();
}

// Can be called at any time: it notes the request and returns while the list or a panel is
// folding, and Update calls it again. The menu counts as open until the labels are down and rumble
// and sounds are restored.
void PauseMenu::RequestClose() {
  closeRequested = true;
  auto folding = [](bool a, bool b) { return a || b; };
  if (list != nullptr && folding(list->opening, list->closing)) return;
  if (loadPanel != nullptr && folding(loadPanel->appearing, loadPanel->disappearing)) return;
  if (optionsPanel != nullptr && folding(optionsPanel->appearing, optionsPanel->disappearing)) return;
  if (labels) labels->Clear();
  if (app != nullptr) {
    // Rumble is enabled before the saved strengths are set, reversing the order used in Open.
    app->padSet.SetRumbleEnabled(true, 0.0f);
    if (input::Pad* pad = PausePad(*app)) pad->SetRumble(savedRumbleLow, savedRumbleHigh, false);
    if (app->sound != nullptr) app->sound->ResumeAll();
  }
  open = false;
  closeRequested = false;
}

// Unlike RequestClose, this neither resumes the sounds nor restores the rumble.
void PauseMenu::CloseNow() {
  // The labels write the save panel's title into the memory-card manager's scene, which
  // outlives the menu: a menu shut at once (a quit, a level's end or death under it) takes
  // them down as its fold-out's close does.
  if (labels) labels->Clear();
  open = false;
  closeRequested = false;
  fadingIn = false;
  fadingOut = false;
  SetBackdropAlpha(0.0f);
  // Poses the scene at time zero, so no half-finished fold is left in it.
  if (root) root->UpdateDownward(0.0f, true);
}

// A level load unloads the sounds, so the handles must be fetched again before they are played.
void PauseMenu::ReloadSounds() {
  if (list != nullptr) list->LoadSounds();
  if (loadPanel != nullptr) loadPanel->LoadSounds();
  if (optionsPanel != nullptr) optionsPanel->LoadSounds();
}

void PauseMenu::Draw() {
  if (!root || !camera) return;
  // The order matters: the list's fold is posed first, and the later updates then set their own
  // branches to other times.
  if (list != nullptr) list->UpdateFold(list->clock);
  // The panels fold at their own clocks; the item list and the selected item at the menu's.
  if (loadPanel != nullptr && loadPanel->menuNode) loadPanel->menuNode->UpdateDownward(loadPanel->foldClock, true);
  if (optionsPanel != nullptr && optionsPanel->menuNode) {
    optionsPanel->menuNode->UpdateDownward(optionsPanel->foldClock, true);
  }
  for (ni::NiPointer<ni::NiAVObject>& node : animated) {
    if (node) node->UpdateDownward(clock, true);
  }
  // The range test guards the array, as the selection may lie outside the four items, and the item
  // itself may be missing from the scene.
  if (list != nullptr && list->selection >= 0 && list->selection < 4 && list->items[list->selection]) {
    list->items[list->selection]->UpdateDownward(clock, true);
  }
  // The branches were posed one by one, so the bounds above them are gathered again before
  // drawing.
  root->UpdateWorldBound();
  // Clears depth and leaves the colours, so the menu lies over the picture already drawn and isn't
  // hidden by its depth values.
  if (camera->renderer != nullptr) camera->renderer->ClearBuffer(nullptr, ni::NiRenderer::kClearDepth);
  camera->DrawScene(root.Get());
  if (labels) labels->Draw();
  if (text != nullptr) text->Update();
  MemcardManager* manager = app != nullptr ? GetMemcardManager(*app) : nullptr;
  // Drawn last to lie on top of the labels and text, both for the list's quit question and for a
  // dialog that is still busy.
  if (manager != nullptr && list != nullptr && (list->quitState == PauseMenuList::kAsking || !manager->dialog.IsIdle())) {
    manager->dialog.Draw();
  }
}

}  // namespace zov::game::app
