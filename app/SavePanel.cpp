#include "app/SavePanel.h"

#include <cstdio>
#include <vector>

#include "app/MemcardManager.h"
#include "app/MenuLabels.h"
#include "app/MenuScene.h"
#include "base/GameGlobals.h"
#include "gamedata/TextDatabase.h"
#include "hud/TextObject.h"
#include "scene/NiCamera.h"
#include "scene/NiKeyframeManager.h"
#include "scene/NiNode.h"
#include "scene/NiRenderer.h"
#include "scene/NiSequence.h"
#include "scene/NiSwitchNode.h"
#include "shell/App.h"
#include "shell/LogicalScreen.h"

namespace zov::game::app {

namespace {

const char* const kSequenceNames[2] = {"Savepanel_Savegame_appear", "Savepanel_Savegame_Dissappear"};

}  // namespace

SavePanel::SavePanel(MemcardManager& managerIn) : manager(managerIn) {}

SavePanel::~SavePanel() = default;

void SavePanel::Reset() {
  state = kNeverShown;
  moving = false;
  time = 0.0f;
  animIndex = kAppear;
  delay = 0.0f;
  running = false;
  moveDelay = 0;
  for (int i = 0; i < 2; ++i) {
    sequences[i] = nullptr;
    lengths[i] = 0.0f;
    hasReference[i] = false;
    managers[i] = nullptr;
  }
  if (labels) labels->Clear();
  labels.reset();
  rowText.reset();
  for (std::uint16_t& id : rowTextIds) id = 0;
  root = nullptr;
  camera = nullptr;
  sceneNode = nullptr;
  alwaysAnimated = nullptr;
  for (int i = 0; i < 3; ++i) {
    rowAnchors[i] = nullptr;
    rowSwitches[i] = nullptr;
  }
  topArrow = bottomArrow = nullptr;
  levelNames = nullptr;
}

void SavePanel::Load(App& appIn) {
  app = &appIn;
  root = ni::NiNew<ni::NiNode>();
  std::vector<ni::NiPointer<ni::NiSequence>> found;
  LoadMenuScene(app->services.readFile, "memcard\\Savemenu.nif", *root, found);
  for (ni::NiPointer<ni::NiSequence>& sequence : found) {
    for (int i = 0; i < 2; ++i) {
      if (sequence->name != kSequenceNames[i]) continue;
      sequences[i] = sequence;
      lengths[i] = SequenceLength(sequence.Get(), &hasReference[i]);
    }
  }

  camera = FindMenuNode<ni::NiCamera>(root.Get(), "CAMERA1");
  if (camera) {
    WidenScreenCamera(*camera);
    camera->UpdateDownward(0.0f, true);
  }
  sceneNode = FindMenuNode<ni::NiNode>(root.Get(), "SceneNode");
  const char* const anchors[3] = {"Text4", "Text5", "Text6"};
  const char* const slots[3] = {"Cardslot4", "Cardslot5", "Cardslot6"};
  for (int i = 0; i < 3; ++i) {
    rowAnchors[i] = FindMenuNode<ni::NiNode>(root.Get(), anchors[i]);
    rowSwitches[i] = FindMenuNode<ni::NiSwitchNode>(root.Get(), slots[i]);
    ShowSwitchChild(rowSwitches[i], 0);
  }
  topArrow = FindMenuNode<ni::NiSwitchNode>(root.Get(), "Scrollarrow2_top");
  bottomArrow = FindMenuNode<ni::NiSwitchNode>(root.Get(), "Scrollarrow2_bottom");

  for (int i = 0; i < 2; ++i) {
    ni::NiNode* panel = FindMenuNode<ni::NiNode>(root.Get(), "Savemenu");
    if (panel == nullptr || !sequences[i]) continue;
    managers[i] = ni::NiNew<ni::NiKeyframeManager>(panel);
    sequences[i]->timeOffset = 0.0f;
    managers[i]->AddSequence(sequences[i].Get(), true);
    managers[i]->Update(0.0f);
    SetSequenceCycle(sequences[i].Get(), false);
    panel->UpdateDownward(0.0f, true);
    panel->UpdateProperties();
    panel->UpdateEffects();
  }
  alwaysAnimated = FindMenuNode<ni::NiNode>(sceneNode.Get(), "Allways_animated");
  if (camera) camera->renderer = app->services.renderer;

  rowText.reset(TextObject::Create(0, app->services.readFile, app->services.renderer));
  if (rowText) {
    rowText->scaleX = 2.3f;
    rowText->scaleY = 2.7f;
    rowText->flowMode = 0;
    rowText->hAlign = 0;
    rowText->wordWrap = false;
    rowText->Bind(camera.Get(), sceneNode.Get());
    rowText->tracking = 0.01f;
  }
  if (app->textDatabase) levelNames = app->textDatabase->Get("Language/LEVELNAMES.ldb");
  labels = std::make_unique<MenuLabels>(root.Get(), camera.Get());
  labels->Init(*app);
  labels->ReloadTable(*app);
}

bool SavePanel::Show(std::int32_t animation) {
  if (delay > 0.0f) return false;
  if (animation != kAppear && animation != kDisappear) {
    std::fprintf(stderr, "NOT PORTED reached: the save panel's sequence -1 (0x000E2BA0)\n");
    return true;
  }
  moving = true;
  if (animation == kAppear) {
    if (labels && app != nullptr) {
      labels->ReloadTable(*app);
      labels->Apply(*app);
    }
    manager.RefreshSavePanel();
  } else if (labels) {
    labels->Clear();
  }
  animIndex = animation;
  delay = 0.0f;
  running = true;
  if (ni::NiSequence* sequence = sequences[animation].Get()) {
    SetSequenceCycle(sequence, false);
    sequence->timeOffset = -time;
    if (managers[animation]) ni::NiSequence::Activate(managers[animation].Get(), sequence, 0);
    delay = hasReference[animation] ? lengths[animation] : 0.0f;
  }
  return true;
}

void SavePanel::Tick() {
  if (labels) labels->Draw();
  if (!moving) return;
  time += TickLength;
  if (running) {
    // Ends once the countdown is at or below 0: a length of whole ticks lands exactly on 0,
    // and an animation without a timing reference has none to count.
    delay -= TickLength;
    if (delay <= 0.0f) {
      running = false;
      if (sequences[animIndex] && managers[animIndex]) {
        ni::NiSequence::Deactivate(managers[animIndex].Get(), sequences[animIndex].Get());
      }
      if (animIndex == kAppear) {
        state = kShown;
      } else {
        state = kHidden;
        moving = false;
      }
    }
  } else if (moveDelay > 0) {
    --moveDelay;
  }
}

void SavePanel::Draw() {
  if (!root || !camera) return;
  if (sceneNode) sceneNode->UpdateDownward(time, true);
  if (alwaysAnimated != nullptr) alwaysAnimated->UpdateDownward(time, true);
  if (managers[animIndex]) managers[animIndex]->Update(time);
  if (rowText) rowText->Update();
  if (camera->renderer != nullptr) camera->renderer->ClearBuffer(nullptr, ni::NiRenderer::kClearDepth);
  camera->UpdateDownward(time, true);
  camera->DrawScene(root.Get());
}

}  // namespace zov::game::app
