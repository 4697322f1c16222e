#include "app/ExtrasMenu.h"

#include <cstdio>

#include "app/ExtrasCatalogue.h"
#include "app/FrontendContext.h"
#include "app/MenuScene.h"
#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "gamedata/TextDatabase.h"
#include "hud/TextObject.h"
#include "scene/NiCamera.h"
#include "scene/NiKeyframeManager.h"
#include "scene/NiNode.h"
#include "scene/NiRenderer.h"
#include "scene/NiSequence.h"
#include "scene/NiStream.h"
#include "scene/NiSwitchNode.h"
#include "scene/NiTexturingProperty.h"
#include "shell/App.h"
#include "shell/LogicalScreen.h"

namespace zov::game::app {

ni::NiPointer<ni::NiTexturingProperty> MakeThumbnailProperty() {
  auto property = ni::NiNew<ni::NiTexturingProperty>();
  property->applyMode = 2;  // modulate
  property->SetBaseTexture(nullptr);
  if (!property->HasMap(ni::NiTexturingProperty::kBaseMap)) {
    ni::NiTexturingProperty::MapRecord base;
    base.clampMode = 3;
    base.k = -75;
    property->SetMap(ni::NiTexturingProperty::kBaseMap, base);
  }
  property->maps[ni::NiTexturingProperty::kBaseMap].filterMode = 2;  // trilinear
  return property;
}

void ReplaceTexturingProperty(ni::NiAVObject* object, ni::NiTexturingProperty* property) {
  if (object == nullptr || property == nullptr) return;
  for (auto it = object->properties.begin(); it != object->properties.end(); ++it) {
    if (dynamic_cast<ni::NiTexturingProperty*>(it->Get()) != nullptr) {
      object->properties.erase(it);
      object->properties.insert(object->properties.begin(), ni::NiPointer<ni::NiProperty>(property));
      return;
    }
  }
}

namespace {

template <class T>
T* FindNumbered(ni::NiAVObject* root, const char* base, int n, int m) {
  char name[64];
  for (const char* separator : {"_", ""}) {
    if (m > 0) {
      std::snprintf(name, sizeof name, "%s%s%d_%d", base, separator, n, m);
    } else {
      std::snprintf(name, sizeof name, "%s%s%d", base, separator, n);
    }
    if (T* found = FindMenuNode<T>(root, name)) return found;
  }
  return nullptr;
}

}  // namespace

ni::NiSwitchNode* FindNumberedSwitch(ni::NiAVObject* root, const char* base, int n, int m) {
  return FindNumbered<ni::NiSwitchNode>(root, base, n, m);
}

ni::NiNode* FindNumberedNode(ni::NiAVObject* root, const char* base, int n) {
  return FindNumbered<ni::NiNode>(root, base, n, 0);
}

ExtrasMenu::ExtrasMenu(App* appIn, ni::NiStream& stream) : app(appIn) {
  for (std::uint32_t id : stream.GetTopLevelLinkIds()) {
    if (auto* node = dynamic_cast<ni::NiNode*>(stream.ResolveLinkID(id))) {
      root = node;
      break;
    }
  }
  if (!root) return;
  keyframes = ni::NiNew<ni::NiKeyframeManager>(root.Get());
  for (std::uint32_t id : stream.GetTopLevelLinkIds()) {
    auto* sequence = dynamic_cast<ni::NiSequence*>(stream.ResolveLinkID(id));
    if (sequence == nullptr) continue;
    const bool looping = EqualsIgnoreCase(sequence->name, "sound1") || EqualsIgnoreCase(sequence->name, "sound2") ||
                         EqualsIgnoreCase(sequence->name, "wheel");
    SetSequenceCycle(sequence, looping);
    keyframes->AddSequence(sequence, true);
  }
  root->UpdateDownward(0.0f, true);
  root->UpdateProperties();
  root->UpdateEffects();

  cameraNode = FindMenuNode<ni::NiNode>(root.Get(), "CAMERA");
  if (cameraNode) camera = FindMenuNode<ni::NiCamera>(root.Get(), "CAMERA1");
  if (!cameraNode || !camera || app == nullptr) return;
  WidenScreenCamera(*camera);
  camera->renderer = app->services.renderer;
  clock = 0.0f;

  labels.reset(TextObject::Create(0, app->services.readFile, app->services.renderer));
  if (labels) {
    labels->SetRenderer(app->services.renderer);
    labels->Bind(camera.Get(), root.Get());
    labels->hAlign = 1;
    labels->flowMode = 3;
    labels->defaultWrapWidth = 10000.0f;
    labels->wordWrap = false;
    labels->scaleX = 1.7f;
    labels->scaleY = 2.55f;
    labels->tracking = 0.008f;
  }
  hints.reset(TextObject::Create(0, app->services.readFile, app->services.renderer));
  if (hints) {
    hints->SetRenderer(app->services.renderer);
    hints->hAlign = 0;
    hints->flowMode = 3;
    hints->wordWrap = false;
    hints->SetDepthTest(false);
    hints->scaleX = 0.75f;
    hints->scaleY = 1.0f;
  }
  if (sound::GameSound* sound = app->sound) {
    limitSound = sound->LoadSound("sounds/menu/scrolllimit.wav", false);
    scrollSound = sound->LoadSound("sounds/menu/scroll.wav", false);
    selectSound = sound->LoadSound("sounds/menu/select.wav", false);
    foldInSound = sound->LoadSound("sounds/menu/Pause_fold_up.wav", false);
    foldOutSound = sound->LoadSound("sounds/menu/Pause_fold_down.wav", false);
  }
  if (app->textDatabase) hintTable = app->textDatabase->Get("Language/HINTS_XBOX.ldb");
  if (app->extras) {
    app->extras->Load(*app);
    catalogueLoaded_ = true;
  }
}

ExtrasMenu::~ExtrasMenu() {
  if (labels) labels->Clear();
  if (hints) hints->Clear();
  labels.reset();
  hints.reset();
  if (app != nullptr && app->sound != nullptr) {
    for (sound::GameSound::SampleHandle sample : {limitSound, scrollSound, selectSound, foldInSound, foldOutSound}) {
      if (sample != 0) app->sound->UnloadSound(sample);
    }
  }
  if (catalogueLoaded_ && app->extras) app->extras->Release(*app);
  current = nullptr;
  keyframes = nullptr;
}

void ExtrasMenu::Play(sound::GameSound::SampleHandle sample) {
  if (app != nullptr && app->sound != nullptr && sample != 0) app->sound->PlaySound(sample, false);
}

FrontendContext* ExtrasMenu::Frontend() const {
  return app != nullptr ? dynamic_cast<FrontendContext*>(app->FindContext("Frontend")) : nullptr;
}

std::u16string ExtrasMenu::Lookup(const char* key) const {
  return app != nullptr && app->textDatabase ? std::u16string(app->textDatabase->Lookup(key, nullptr)) : u"";
}

ni::NiSequence* ExtrasMenu::FindSequence(const char* name) const {
  return keyframes ? keyframes->FindSequence(name) : nullptr;
}

void ExtrasMenu::PlaySequence(const char* name) {
  current = FindSequence(name);
  if (!current) return;
  current->timeOffset = -clock;
  ni::NiSequence::Activate(keyframes.Get(), current.Get(), 0);
}

void ExtrasMenu::Show(int kindIn) {
  kind = kindIn;
  closing = false;
  visible = true;
  current = nullptr;
  drawnSelection = -1;
  selection = 0;
  clock = 0.0f;
  PlaySequence("Dialog_menu_enter");
  Play(foldInSound);
}

void ExtrasMenu::Hide() { visible = false; }

bool ExtrasMenu::Step() {
  if (!visible) return false;
  if (current) {
    bool hasLength = false;
    const float length = SequenceLength(current.Get(), &hasLength);
    if (hasLength && length - current->timeOffset > clock) {
      clock += TickLength;
      return true;
    }
    if (hasLength) ni::NiSequence::Deactivate(keyframes.Get(), current.Get());
    current = nullptr;
  }
  if (closing) {
    if (labels) labels->Clear();
    Hide();
    return false;
  }
  clock += TickLength;
  return true;
}

void ExtrasMenu::Draw() {
  if (!visible) return;
  if (labels) labels->Update();
  if (!camera || !root) return;
  if (camera->renderer != nullptr) camera->renderer->ClearBuffer(nullptr, ni::NiRenderer::kClearDepth);
  if (keyframes) keyframes->Update(clock);
  root->UpdateDownward(clock, true);
  root->UpdateWorldBound();
  camera->DrawScene(root.Get());
}

}  // namespace zov::game::app
