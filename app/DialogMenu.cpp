/*
 * Loads a menu scene and plays it as a prompt box with up to two answers. Load collects the
 * animation sequences, the switch nodes of the answers and the nodes that carry text; Open and
 * Close start a sequence together with a countdown, and Tick advances the clock and the countdown
 * until the box is open or taken down. Prompt and answers are held as string ids in one shared
 * text object, where 0 means no string. A prompt is accepted only while the box is idle and empty,
 * so ShowText has to come before Open or after the opening animation has ended.
 */
#include "app/DialogMenu.h"

#include <cstdio>

#include "app/MenuScene.h"
#include "base/GameGlobals.h"
#include "gamedata/TextDatabase.h"
#include "hud/TextObject.h"
#include "scene/NiCamera.h"
#include "scene/NiKeyframeManager.h"
#include "scene/NiNode.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiRenderer.h"
#include "scene/NiSequence.h"
#include "scene/NiSwitchNode.h"
#include "shell/App.h"
#include "shell/LogicalScreen.h"

namespace zov::game::app {

namespace {

// Both tables share the order of the Option values, so index 1 is the "save_no" switch, the "no"
// sequence and kNo alike. Reordering one of them means reordering all three.
const char* const kOptionNodes[3] = {"save_yes", "save_no", "ok"};
const char* const kOptionSequences[3] = {"yes", "no", "ok"};

// Null sequences are skipped, so Load can pass on whatever the scene turned out to contain. The
// node gets its manager even when none of its sequences was found.
ni::NiPointer<ni::NiKeyframeManager> AttachSequences(ni::NiNode* node, std::initializer_list<ni::NiSequence*> sequences) {
  auto manager = ni::NiNew<ni::NiKeyframeManager>(node);
  for (ni::NiSequence* sequence : sequences) {
    if (sequence == nullptr) continue;
    sequence->timeOffset = 0.0f;
    manager->AddSequence(sequence, true);
  }
  manager->Update(0.0f);
  return manager;
}

}  // namespace

DialogMenu::DialogMenu() = default;
DialogMenu::~DialogMenu() = default;

// The camera and the animation node are required; each early return leaves the text objects
// uncreated, which the null tests on mainText elsewhere allow for. Other nodes and sequences may
// be missing, and the steps that need them are then skipped.
bool DialogMenu::Load(App& appIn) {
  app = &appIn;
  if (app->textDatabase) {
    promptTable = app->textDatabase->Get("Language/XBOXMEM.ldb");
    hintTable = app->textDatabase->Get("Language/MEMHINTS_XBOX.ldb");
  }
  root = ni::NiNew<ni::NiNode>();
  std::vector<ni::NiPointer<ni::NiSequence>> sequences;
  LoadMenuScene(app->services.readFile, "memcard\\Dialogmenu.nif", *root, sequences);
  for (ni::NiPointer<ni::NiSequence>& sequence : sequences) {
    if (sequence->name == "Dialog_menu_enter") {
      enterSequence = sequence;
      enterDuration = SequenceLength(sequence.Get());
    } else if (sequence->name == "Dialog_manu_leave") {
      leaveSequence = sequence;
      leaveDuration = SequenceLength(sequence.Get());
    }
    for (int i = 0; i < 3; ++i) {
      if (sequence->name == kOptionSequences[i]) optionSequences[i] = sequence;
    }
  }

  sceneNode = FindMenuNode<ni::NiNode>(root.Get(), "SceneNode");
  // The switches and the text anchors are raw pointers into the tree under root, so they are valid
  // only as long as root keeps that tree.
  for (int i = 0; i < 3; ++i) optionSwitches[i] = FindMenuNode<ni::NiSwitchNode>(root.Get(), kOptionNodes[i]);
  yesAnchor = FindMenuNode<ni::NiNode>(root.Get(), "save_text_yes");
  noAnchor = FindMenuNode<ni::NiNode>(root.Get(), "save_text_no");
  okAnchor = FindMenuNode<ni::NiNode>(root.Get(), "text_ok");
  camera = FindMenuNode<ni::NiCamera>(sceneNode.Get(), "CAMERA1");
  if (!camera) return false;

  WidenScreenCamera(*camera);
  camera->UpdateDownward(0.0f, true);
  textAnchor = FindMenuNode<ni::NiNode>(sceneNode.Get(), "text");
  animationNode = FindMenuNode<ni::NiNode>(sceneNode.Get(), "Dialogmenu:Animation (Translational)");
  if (!animationNode) return false;

  animationNode->UpdateDownward(0.0f, true);
  animationNode->UpdateProperties();
  animationNode->UpdateEffects();
  animationManager = AttachSequences(animationNode.Get(), {enterSequence.Get(), leaveSequence.Get()});
  // Enter and leave play once, as the countdown expects, while the option sequences further down
  // repeat for as long as their option is selected.
  SetSequenceCycle(enterSequence.Get(), false);
  SetSequenceCycle(leaveSequence.Get(), false);
  for (int i = 0; i < 3; ++i) {
    if (optionSwitches[i] == nullptr) continue;
    optionManagers[i] = AttachSequences(optionSwitches[i], {optionSequences[i].Get()});
    SetSequenceCycle(optionSequences[i].Get(), true);
  }
  camera->renderer = app->services.renderer;

  mainText.reset(TextObject::Create(0, app->services.readFile, app->services.renderer));
  if (mainText) {
    mainText->Bind(camera.Get(), root.Get());
    mainText->color = ni::NiColor{1.0f, 1.0f, 1.0f};
    mainText->hAlign = 0;
    mainText->flowMode = 0;
    mainText->defaultWrapWidth = 0.8f;
    mainText->scaleX = 2.4f;
    mainText->scaleY = 2.7f;
    mainText->tracking = 0.01f;
    mainText->wordWrap = true;
  }
  hintText.reset(TextObject::Create(0, app->services.readFile, app->services.renderer));
  if (hintText) {
    hintText->color = ni::NiColor{1.0f, 1.0f, 1.0f};
    hintText->hAlign = 0;
    hintText->flowMode = 0;
    hintText->scaleX = 0.8f;
    hintText->scaleY = 1.1f;
    hintText->penX = 0.5f;
    hintText->penY = 0.08f;
    hintText->SetDepthTest(false);
  }

  // The box is drawn over the finished frame: no depth test against it.
  auto depth = ni::NiNew<ni::NiZBufferProperty>();
  depth->flags = 0;
  depth->testFunction = 3;
  if (sceneNode) {
    sceneNode->properties.insert(sceneNode->properties.begin(), ni::NiPointer<ni::NiProperty>(depth.Get()));
    sceneNode->UpdateProperties();
  }
  return true;
}

// A missing sequence does not stop the countdown. With a duration of 0.0 the box still counts as
// animating until the countdown has fallen from 0.0 to -0.1, so the end of the opening or closing
// is handled in Tick either way.
bool DialogMenu::Start(ni::NiSequence* sequence, double duration) {
  if (!IsIdle()) return false;
  if (sequence != nullptr && animationManager) {
    // Negating the clock makes the two cancel out: at clock 12.5 the offset is -12.5 and the
    // sequence reads time 0.
    sequence->timeOffset = -clock;  // plays from its start now
    ni::NiSequence::Activate(animationManager.Get(), sequence, 0);
  }
  visible = true;
  countdown = duration;
  return true;
}

bool DialogMenu::Open() {
  opening = true;
  return Start(enterSequence.Get(), enterDuration);
}

bool DialogMenu::Close() { return Start(leaveSequence.Get(), leaveDuration); }

// The clock stands still while the box is hidden. The countdown runs past zero down to -0.1, so a
// duration of 0.5 ends after about 0.6 seconds of clock time. The end of an opening leaves the box
// up; the end of a closing takes it down.
void DialogMenu::Tick() {
  if (!visible) return;
  const float half = TickLength * 0.5f;
  clock += half;
  if (!(countdown > kIdle)) return;
  countdown -= half;
  if (countdown > kIdle) return;
  countdown = kIdle;
  if (opening) {
    if (enterSequence && animationManager) ni::NiSequence::Deactivate(animationManager.Get(), enterSequence.Get());
    opening = false;
    return;
  }
  TakeDown();
}

// The enter sequence has to be stopped here, because TakeDown stops only the leave and option
// sequences. Calling this on a box that is already down does no more than reset the same state
// again.
void DialogMenu::Dismiss() {
  if (enterSequence && animationManager) ni::NiSequence::Deactivate(animationManager.Get(), enterSequence.Get());
  opening = false;
  countdown = kIdle;
  TakeDown();
}

// Setting mainTextId back to 0 is what lets ShowText accept the next prompt. The countdown is not
// touched here, so both callers set it to kIdle first.
void DialogMenu::TakeDown() {
  if (leaveSequence && animationManager) ni::NiSequence::Deactivate(animationManager.Get(), leaveSequence.Get());
  if (mainText && mainTextId != 0) mainText->RemoveString(mainTextId);
  mainTextId = 0;
  promptText.clear();
  visible = false;
  RemoveOptionTexts();
  for (int i = 0; i < 3; ++i) {
    ShowSwitchChild(optionSwitches[i], 0);
    if (optionSequences[i] && optionManagers[i]) {
      ni::NiSequence::Deactivate(optionManagers[i].Get(), optionSequences[i].Get());
    }
  }
  selection = kNone;
}

// A change of option plays scrollSound and a repeat plays limitSound: with kNo selected,
// Select(kYes) scrolls and a second Select(kYes) gives the limit sound. Neither starts while the
// previous selection sound is still playing, and kNone is silent.
void DialogMenu::Select(std::int32_t option) {
  sound::GameSound* sound = app != nullptr ? app->sound : nullptr;
  if (option != kNone && sound != nullptr && !sound->IsPlaying(selectionSound)) {
    selectionSound = sound->PlaySound(option != selection ? scrollSound : limitSound, false);
  }
  if (option >= kYes && option <= kOk) {
    // The other options go back to child 0 and their sequences stop before the chosen one is
    // raised to child 1, so at most one option looks selected.
    for (int i = 0; i < 3; ++i) {
      if (i == option) continue;
      ShowSwitchChild(optionSwitches[i], 0);
      if (optionSequences[i] && optionManagers[i]) {
        ni::NiSequence::Deactivate(optionManagers[i].Get(), optionSequences[i].Get());
      }
    }
    ShowSwitchChild(optionSwitches[option], 1);
    if (optionSequences[option] && optionManagers[option]) {
      ni::NiSequence::Activate(optionManagers[option].Get(), optionSequences[option].Get(), 0);
    }
  } else if (option == kNone) {
    for (int i = 0; i < 3; ++i) {
      ShowSwitchChild(optionSwitches[i], 0);
      if (optionSequences[i] && optionManagers[i]) {
        ni::NiSequence::Deactivate(optionManagers[i].Get(), optionSequences[i].Get());
      }
    }
  }
  // Stored last, because the choice of sound above compares the new option with the old one.
  selection = option;
}

const char16_t* DialogMenu::Lookup(const char* key) const {
  if (app == nullptr || !app->textDatabase) return nullptr;
  return app->textDatabase->Lookup(key, promptTable);
}

// The key number is n plus 39, so n = 1 reads MEMCARD_040. The range check also keeps the number
// at two digits, which the fixed "_0" in the format relies on. The result is 0 when no string was
// added.
std::uint16_t DialogMenu::AddOptionText(int n, ni::NiNode* anchor) {
  if (!mainText || n < 1 || n > 7) return 0;
  char key[16];
  std::snprintf(key, sizeof key, "MEMCARD_0%d", 39 + n);
  const char16_t* text = Lookup(key);
  if (text == nullptr) return 0;
  // The longest answer wraps in its narrow slot.
  return mainText->AddStringToNode(text, anchor, -1.0f, n == 7 ? 0.2f : -1.0f);
}

void DialogMenu::RemoveOptionTexts() {
  for (std::uint16_t* id : {&yesTextId, &noTextId, &okTextId}) {
    if (mainText && *id != 0) mainText->RemoveString(*id);
    *id = 0;
  }
}

// The old answers are removed first, since overwriting their ids would leave the strings in
// mainText with nothing to remove them by. An ok text goes too, so setting one kind of answer
// replaces the other.
void DialogMenu::SetOptionTexts(int first, int second) {
  RemoveOptionTexts();
  yesTextId = AddOptionText(first, yesAnchor);
  noTextId = AddOptionText(second, noAnchor);
}

void DialogMenu::SetOkText(int n) {
  RemoveOptionTexts();
  okTextId = AddOptionText(n, okAnchor);
}

// True means that the request is settled, not that text is visible: a null text or a missing text
// object also gives true. False asks the caller to try again later. If adding the string fails,
// mainTextId stays 0 and the box still counts as empty.
bool DialogMenu::ShowText(const char16_t* text) {
  if (mainTextId != 0 || !IsIdle()) return false;
  if (text == nullptr || !mainText) return true;
  mainTextId = mainText->AddStringToNode(text, textAnchor, -1.0f, -1.0f);
  if (mainTextId != 0) promptText = text;
  return true;
}

bool DialogMenu::ShowTextByKey(const char* key) { return ShowText(Lookup(key)); }

// The visible flag is not consulted, so the caller decides whether the box is drawn.
void DialogMenu::Draw() {
  if (!sceneNode || !camera) return;
  sceneNode->UpdateDownward(clock, true);
  if (animationManager) animationManager->Update(clock);
  // Only the depth buffer is cleared, so the finished frame stays in view around the box.
  if (camera->renderer != nullptr) camera->renderer->ClearBuffer(nullptr, ni::NiRenderer::kClearDepth);
  camera->UpdateDownward(clock, true);
  if (mainText) {
    mainText->Update();
    mainText->Draw();
  }
}

}  // namespace zov::game::app
