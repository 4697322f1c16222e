/*
 * Runs the results screen shown after a level. The constructor loads the scene, its sequences and
 * its camera once; each Show then resets the state, gathers the statistics of the loaded level and
 * session, and queues the texts. Update works per tick: it moves one shared clock on, hands input
 * to either the confirmation dialog or the choices, and closes the screen after the leaving
 * sequence has ended. Draw poses the scene from that same clock. The texts hold plain pointers to
 * the text object, so they must be cleared before it is destroyed.
 */
#include "app/BreakdownScreen.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "app/IngameContext.h"
#include "app/MemcardManager.h"
#include "app/MenuInput.h"
#include "app/MenuScene.h"
#include "app/PrecacheScene.h"
#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "gamedata/TextDatabase.h"
#include "hud/TextObject.h"
#include "scene/NiCamera.h"
#include "scene/NiKeyframeManager.h"
#include "scene/NiNode.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiRenderer.h"
#include "scene/NiSequence.h"
#include "scene/NiStream.h"
#include "scene/NiSwitchNode.h"
#include "scene/NiTimeController.h"
#include "shell/App.h"
#include "shell/LogicalScreen.h"
#include "world/LevelData.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"
#include "world/SoundListener.h"

namespace zov::game::app {

namespace {

// Indexed by Choice, so the order must stay save, continue, replay, quit.
const char* const kChoiceNodes[4] = {"save_breakdown", "continue_breakdown", "replay_breakdown", "quit_breakdown"};
const ni::NiColor kGreen{0.78f, 1.0f, 0.69f};
const ni::NiColor kTextWhite{1.0f, 1.0f, 1.0f};
const ni::NiColor kGrey{0.5f, 0.5f, 0.5f};

// Each byte becomes one UTF-16 unit of the same value, which suits ASCII and Latin-1 text. The
// cast to unsigned char keeps bytes above 127 from being sign-extended.
std::u16string Widen(const char* text) {
  std::u16string out;
  for (const char* p = text; *p != '\0'; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

// Holds at most 1023 characters; vsnprintf cuts off the rest and still terminates the buffer.
std::u16string Format(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return Widen(buffer);
}

// 3725 seconds gives "01:02:05". Hours do not wrap, so 100 hours or more just take more digits.
std::u16string Time(int seconds) {
  return Format("%02d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

void ShowChild(ni::NiSwitchNode* node, int child, bool update) {
  ShowSwitchChild(node, child);
  if (update && node != nullptr) node->UpdateDownward(0.0f, true);
}

// The result can be null when there is no active pad and the first slot is empty, so callers must
// check it.
input::Pad* ActivePad(App& app) { return app.padSet.active != nullptr ? app.padSet.active : app.pads[0].get(); }

}  // namespace

// The text object's settings are shared by all texts of the screen, so each text writes its own
// alignment and tracking back before its string is added.
void BreakdownText::Update() {
  if (textObject == nullptr) return;
  textObject->hAlign = hAlign;
  textObject->scaleX = 1.7f;
  textObject->scaleY = 2.55f;
  clock += TickLength;
  if (stringId == 0) {
    textObject->tracking = tracking;
    stringId = textObject->AddString(text, x, y, textObject->defaultWrapWidth, -1.0f, node.Get());
    if (stringId == 0) return;  // tried again on the next update
  }
  ApplyColour();
}

// Colours whatever hangs under the node, by writing to the material of each direct child, not only
// to what this text added. Two texts under one node would therefore overwrite each other's colour,
// the later update winning.
void BreakdownText::ApplyColour() {
  if (colourMode == 2) {
    // At clock 0 this is red 1.0, green 1.0, blue 0.6. Red then swings between 0.7 and 1.0 and
    // blue between 0.2 and 1.0 at a faster rate, while green stays full.
    colour = ni::NiColor{std::cos(clock * 3.1f) * 0.15f + 0.85f, 1.0f, std::sin(clock * 7.4f) * 0.4f + 0.6f};
  }
  if (!node) return;
  for (std::uint32_t i = 0; i < node->GetArrayCount(); ++i) {
    ni::NiAVObject* child = node->GetAt(i);
    if (child == nullptr) continue;
    for (const ni::NiPointer<ni::NiProperty>& property : child->properties) {
      if (auto* material = dynamic_cast<ni::NiMaterialProperty*>(property.Get())) {
        material->emissive = colour;
        ++material->revision;
        break;
      }
    }
  }
}

// Each early return leaves the members set after it null. Draw needs both root and camera, so a
// scene that loads only in part is not drawn, and without a text object AddText queues nothing.
BreakdownScreen::BreakdownScreen(App* appIn) : app(appIn) {
  if (app == nullptr || !app->services.readFile) return;
  std::vector<std::uint8_t> bytes;
  if (!app->services.readFile("pause\\breakdown.nif", bytes)) return;
  ni::NiStream stream;
  if (!stream.Load(bytes.data(), bytes.size())) return;
  for (std::uint32_t id : stream.GetTopLevelLinkIds()) {
    // The first node among the top-level objects becomes the scene; the sequences are top-level
    // objects of the same stream and are collected in a second pass.
    if (auto* node = dynamic_cast<ni::NiNode*>(stream.ResolveLinkID(id))) {
      root = node;
      break;
    }
  }
  if (!root) return;
  keyframes = ni::NiNew<ni::NiKeyframeManager>(root.Get());
  PrecacheScene(app->services.renderer, root.Get(), true);
  for (std::uint32_t id : stream.GetTopLevelLinkIds()) {
    auto* sequence = dynamic_cast<ni::NiSequence*>(stream.ResolveLinkID(id));
    if (sequence == nullptr) continue;
    // Cycling is turned off for everything but "klinga", so the enter and leave sequences can run
    // to an end that Busy waits for.
    if (!EqualsIgnoreCase(sequence->name, "klinga")) SetSequenceCycle(sequence, false);
    keyframes->AddSequence(sequence, true);
    SequenceRecord record;
    record.name = sequence->name;
    record.length = SequenceLength(sequence, &record.hasLength);
    record.sequence = sequence;
    sequences.push_back(std::move(record));
  }
  root->UpdateDownward(0.0f, true);
  root->UpdateProperties();
  root->UpdateEffects();

  cameraNode = FindMenuNode<ni::NiNode>(root.Get(), "CAMERA");
  camera = FindMenuNode<ni::NiCamera>(root.Get(), "CAMERA1");
  if (!cameraNode || !camera) return;
  WidenScreenCamera(*camera);
  for (const char* name : {"glow1Shape", "glowShape2"}) {
    // Nothing in this class clears the flag again, so both glow shapes stay hidden.
    if (ni::NiAVObject* glow = game::FindObjectByName(root.Get(), name)) glow->flags |= ni::NiAVObject::kAppCulled;
  }
  camera->renderer = app->services.renderer;
  for (int i = 0; i < 4; ++i) choices[i] = FindMenuNode<ni::NiSwitchNode>(root.Get(), kChoiceNodes[i]);
  picture = FindMenuNode<ni::NiSwitchNode>(root.Get(), "collect");
  clock = 0.0f;

  textObject.reset(TextObject::Create(0, app->services.readFile, app->services.renderer));
  if (textObject) {
    textObject->SetRenderer(app->services.renderer);
    textObject->Bind(camera.Get(), root.Get());
    textObject->hAlign = 1;
    textObject->flowMode = 3;
    textObject->defaultWrapWidth = 10000.0f;
    textObject->wordWrap = false;
  }
  if (app->textDatabase) {
    levelNames = app->textDatabase->Get("Language/LEVELNAMES.ldb");
    breakdownTable = app->textDatabase->Get("Language/BREAKDOWN.ldb");
  }
}

// The order matters: ClearTexts removes strings through the text object, and current points into
// sequences, so both are dealt with before what they point to goes away.
void BreakdownScreen::Release() {
  ClearTexts();
  if (textObject) textObject->Clear();
  textObject.reset();
  // Sequences hold their targets: the manager lets them go before the scene does.
  current = nullptr;
  sequences.clear();
  keyframes = nullptr;
}

void BreakdownScreen::Play(sound::GameSound::SampleHandle sample) {
  // A handle of 0 means the sample is not loaded, so the call is silently dropped.
  if (app != nullptr && app->sound != nullptr && sample != 0) app->sound->PlaySound(sample, false);
}

// Names are compared with case. An unknown name leaves current null, so Busy finds no sequence to
// wait for and a closing screen closes without the animation.
void BreakdownScreen::PlaySequence(const char* name) {
  current = nullptr;
  for (SequenceRecord& record : sequences) {
    if (record.name == name) {
      current = &record;
      break;
    }
  }
  if (current == nullptr) return;
  // Keeps the negated clock of the start, from which Busy works out the end. The sequence gets the
  // same value as its offset, so that it counts from this moment although the clock keeps running.
  startOffset = -clock;
  current->sequence->timeOffset = -clock;
  ni::NiSequence::Activate(keyframes.Get(), current->sequence.Get(), 0);
}

// Only texts already placed have a string to remove. The id lives in the item, so the string must
// go before the item does.
void BreakdownScreen::ClearTexts() {
  for (const std::unique_ptr<BreakdownText>& item : texts) {
    if (item->stringId != 0 && item->textObject != nullptr) item->textObject->RemoveString(item->stringId);
  }
  texts.clear();
}

// Kills weigh 0.8 and gold 0.5, each death costs 10 points, and every 20 points make one step.
// With 15 of 20 kills, 30 of 40 gold and 2 deaths: 75 * 0.8 + 75 * 0.5 = 97.5, less 20 is 77.5,
// cut to 77, and 77 / 20 gives 3.
int BreakdownScreen::Rating(const BreakdownStats& s) {
  // A total of zero counts as 100 percent, which also avoids dividing by zero.
  const int killPct = s.killsTotal < 1 ? 100 : static_cast<int>(s.kills * 100.0 / s.killsTotal);
  const int goldPct = s.goldTotal > 0 ? static_cast<int>(s.gold * 100.0 / s.goldTotal) : 100;
  double rating = 100.0;
  if (s.killsTotal >= 1) {
    rating = killPct * static_cast<double>(0.8f) + goldPct * 0.5;
  } else if (s.goldTotal > 0) {
    // With no enemies gold alone decides, so full gold gives 120. With neither enemies nor gold
    // the rating starts from 100.
    rating = goldPct * static_cast<double>(1.2f);
  }
  const int number = static_cast<int>(rating - s.deaths * 10.0) / 20;
  // Both ends are reachable: full kills and gold without deaths give 130 points, or step 6, shown
  // as 4, while many deaths push the number below 0.
  return number < 0 ? 0 : (number > 4 ? 4 : number);
}

// The first table entry found anywhere in the name wins. The search is case-sensitive, unlike the
// name comparisons in Gather, so "level2-1" would get the default hero.
const char* BreakdownScreen::Hero(const std::string& levelName, int* pictureIndex) {
  struct Match {
    const char* part;
    const char* hero;
    int picture;
  };
  static const Match kMatches[] = {{"Level2", "KROS", 2},   {"Level3", "YSSL", 0}, {"Level4", "PLUM", 1},
                                   {"Level5-1", "KROS", 2}, {"Level5-2", "YSSL", 0}};
  for (const Match& match : kMatches) {
    if (levelName.find(match.part) != std::string::npos) {
      if (pictureIndex != nullptr) *pictureIndex = match.picture;
      return match.hero;
    }
  }
  if (pictureIndex != nullptr) *pictureIndex = 3;
  return "VEK";
}

void BreakdownScreen::Fill() {
  ni::NiRenderer* renderer = app != nullptr ? app->services.renderer : nullptr;
  if (renderer != nullptr) {
    renderer->SetBackgroundColor(ni::NiColor{0.0f, 0.0f, 0.0f});
    // Clearing and displaying three times leaves no older picture behind in a chain of up to three
    // buffers.
    for (int i = 0; i < 3; ++i) {
      renderer->ClearBuffer(nullptr, ni::NiRenderer::kClearColor);
      renderer->DisplayFrame();
    }
  }
  sound::GameSound* sound = app != nullptr ? app->sound : nullptr;
  // Must come before the music is started below, or the music would be paused with the rest.
  if (sound != nullptr) sound->PauseAll();
  // Stays off while the screen is up; Close turns it on again.
  if (app != nullptr) app->padSet.SetRumbleEnabled(false, 0.0f);

  confirm = kNoConfirm;
  // Reset before PlaySequence, which takes the start of the enter sequence from this clock.
  clock = 0.0f;
  saved = false;
  closing = false;
  current = nullptr;
  choice = highlighted = kSave;
  repeatClock = 0.0f;
  repeatDirection = 0;
  // The screen object is reused, and "klinga" is never stopped by Busy, so sequences left from the
  // last showing are ended here.
  if (keyframes) keyframes->DeactivateAll();
  // Child 1 is the highlighted state of a choice and child 0 the plain one.
  for (int i = 0; i < 4; ++i) ShowChild(choices[i].Get(), i == kSave ? 1 : 0, true);
  PlaySequence("Dialog_menu_enter");
  startOffset = 0.0f;
  // Started directly rather than through PlaySequence, so it does not become current and Busy does
  // not wait for it.
  for (SequenceRecord& record : sequences) {
    if (record.name == "klinga") {
      record.sequence->timeOffset = 0.0f;
      ni::NiSequence::Activate(keyframes.Get(), record.sequence.Get(), 0);
    }
  }

  // The sound pointer is set only when there is an App, so app needs no check of its own in this
  // block.
  if (sound != nullptr) {
    cursorSound = sound->LoadSound("sounds/menu/cursor.wav", false);
    selectSound = sound->LoadSound("sounds/menu/select.wav", false);
    errorSound = sound->LoadSound("sounds/menu/toggleerror.wav", false);
    foldUpSound = sound->LoadSound("sounds/menu/Pause_fold_up.wav", false);
    foldDownSound = sound->LoadSound("sounds/menu/Pause_fold_down.wav", false);
    errorSound2 = sound->LoadSound("sounds/menu/toggleerror.wav", false);
    toggleOkSound = sound->LoadSound("sounds/menu/toggleok.wav", false);
    music = sound->LoadSound("sounds/music/EndOfLevel_theme.wav", true);
    sound->PlayMusic(music, true);
    app->UpdateSoundListener(app->GetCurrentLevelData());
  }
  // The confirmations open the memory-card box: its sounds, shared with this screen's, may
  // have gone with an earlier close of this screen.
  if (MemcardManager* manager = app != nullptr ? GetMemcardManager(*app) : nullptr) manager->LoadSounds();
  ClearTexts();
  Play(foldUpSound);
  if (textObject) textObject->Clear();
  // Must run before AddTexts, which reads the statistics and the comment key set here.
  Gather();
  AddTexts();
}

void BreakdownScreen::Gather() {
  // Without a loaded level or session the matching figures stay zero.
  stats = BreakdownStats{};
  if (app == nullptr) return;
  LoadedLevel* loaded = app->ingameContext != nullptr ? app->ingameContext->loadedLevel : nullptr;
  LevelData* level = loaded != nullptr ? loaded->GetLevelData() : nullptr;
  Session* session = loaded != nullptr ? loaded->GetSession() : nullptr;
  const std::string nextLevel = app->pendingLevel;
  if (level != nullptr) {
    stats.killsTotal = static_cast<int>(level->EnemyIds.size());
    // Level3-4 counts one kill more than its list holds: 9 ids show as 10.
    stats.kills = static_cast<int>(level->KilledIds.size()) + (EqualsIgnoreCase(level->Name, "Level3-4") ? 1 : 0);
    stats.gold = level->Collectables;
    stats.goldTotal = static_cast<int>(level->CollectableTotal);
    stats.quibbets = level->QuibbetsFound;
    stats.quibbetTotal = static_cast<int>(level->QuibbetTotal);
    stats.bestTime = App::GetLevelProgress(app->levelProgress, level->Name.c_str());
    // Fewer than 5 lives are raised to 5 when the next level opens one of these worlds; more are
    // kept. It changes the level itself, and is done before the figure is copied, so with 2 lives
    // and "level2-1" next the screen shows 5.
    if (level->Lives < 5 && (EqualsIgnoreCase(nextLevel, "level1-1") || EqualsIgnoreCase(nextLevel, "level2-1") ||
                             EqualsIgnoreCase(nextLevel, "level3-1"))) {
      level->Lives = 5;  // what the in-game context carries into the next world
    }
    stats.lives = level->Lives;
  }
  if (session != nullptr) {
    stats.deaths = session->PlayerDeaths();
    // Seconds are rounded to the nearest whole one before the hours are added: 1 hour and 59.6
    // seconds gives 3600 + 60 = 3660.
    stats.levelTime = static_cast<int>(session->levelSeconds + 0.5f) + session->levelHours * 3600;
    stats.gameTime = session->ageHours * 3600 + static_cast<int>(session->ageSeconds + 0.5f);
    // The game time shown is never less than the time of the level just played.
    if (stats.gameTime < stats.levelTime) stats.gameTime = stats.levelTime;
  }
  int pictureIndex = 3;
  // Without a level the empty name matches nothing, which gives "VEK" and picture 3.
  const char* hero = Hero(level != nullptr ? level->Name : std::string(), &pictureIndex);
  char key[32];
  // "Level2-1" with a rating of 3 gives "BD_KROS_03".
  std::snprintf(key, sizeof key, "BD_%s_%02d", hero, Rating(stats));
  commentKey = key;
  ShowChild(picture.Get(), pictureIndex, false);
}

// A missing or empty entry falls back to the key itself, so a gap in the text database shows up as
// the key on screen.
std::u16string BreakdownScreen::KeyText(const char* key) const {
  if (app != nullptr && app->textDatabase) {
    const TextEntry* entry = app->textDatabase->FindEntry(key, nullptr);
    if (entry != nullptr && entry->hasText && !entry->text.empty()) return entry->text;
  }
  return Widen(key);
}

// Only queues the text; its string is added later by BreakdownText::Update. The placement
// "text_1|1|2" means node "text_1", column 1, row 2, stored as x 1.1 and y -0.17, so higher rows
// have lower y. A plain node name gives 0, 0.
void BreakdownScreen::AddText(const char* placement, const ni::NiColor& colour, int colourMode, const std::u16string& text) {
  const std::string full = placement;
  const std::size_t bar = full.find('|');
  const std::string nodeName = full.substr(0, bar);
  float x = 0.0f;
  float y = 0.0f;
  if (bar != std::string::npos) {
    const std::string rest = full.substr(bar + 1);
    const std::size_t bar2 = rest.find('|');
    x = static_cast<float>(std::atof(rest.substr(0, bar2).c_str()));
    if (bar2 != std::string::npos) y = static_cast<float>(std::atof(rest.substr(bar2 + 1).c_str()));
  }
  if (!root || !textObject) return;
  auto* node = FindMenuNode<ni::NiNode>(root.Get(), nodeName.c_str());
  if (node == nullptr) return;
  auto item = std::make_unique<BreakdownText>();
  item->colourMode = colourMode;
  item->x = x * 1.1f;
  item->y = y * -0.085f;
  item->colour = colour;
  item->text = text;
  item->textObject = textObject.get();
  item->node = node;
  // Alignment and tracking are taken from the text object as it stands now, which is how AddTexts
  // passes them in.
  item->hAlign = textObject->hAlign;
  item->tracking = textObject->tracking;
  texts.push_back(std::move(item));
}

void BreakdownScreen::AddTexts() {
  const std::string levelName = [&] {
    LoadedLevel* loaded = app != nullptr && app->ingameContext != nullptr ? app->ingameContext->loadedLevel : nullptr;
    LevelData* level = loaded != nullptr ? loaded->GetLevelData() : nullptr;
    return level != nullptr ? level->Name : std::string();
  }();
  const BreakdownStats& s = stats;
  // At least one must have been found, so a level with 0 of 0 does not count as complete.
  const bool complete = s.quibbets != 0 && s.quibbets >= s.quibbetTotal;
  // Sets the alignment on the shared text object first, because AddText reads it from there.
  auto text = [&](const char* placement, int hAlign, const ni::NiColor& colour, const std::u16string& content,
                  int mode = 0) {
    if (textObject) textObject->hAlign = hAlign;
    AddText(placement, colour, mode, content);
  };
  // Level names serve as text keys, here and for the next level below.
  text("text_level", 1, kTextWhite, KeyText(levelName.c_str()));
  text("text_1|0|0", 1, kGreen, KeyText("BD_KILLS"));
  text("text_1|1|0", 0, kGreen, Format("%d / %d", s.kills, s.killsTotal));
  text("text_1|0|1", 1, kGreen, KeyText("BD_PLDEATHS"));
  text("text_1|1|1", 0, kGreen, Format("%d", s.deaths));
  text("text_toaster", 2, kGreen, Format("%d", s.lives));
  text("text_gold", 2, kGreen, Format("%d / %d", s.gold, s.goldTotal));
  text("text_quibbet", 2, kGreen, Format("%d / %d", s.quibbets, s.quibbetTotal), complete ? 2 : 0);
  if (complete) text("text_extras", 1, kGreen, KeyText("BD_UNLOCK"), 2);
  text("text_1|0|2", 1, kGreen, KeyText("BD_LEVELTIME"));
  text("text_1|1|2", 0, kGreen, Time(s.levelTime));
  text("text_1|0|3", 1, kGreen, KeyText("BD_BESTTIME"));
  text("text_1|1|3", 0, kGreen, Time(s.bestTime));
  text("text_coment", 1, kTextWhite, KeyText(commentKey.c_str()));
  text("text_2|0|0", 1, kGreen, KeyText("BD_GAMETIME"));
  text("text_2|1|0", 0, kGreen, Time(s.gameTime));
  text("text_2|0|1", 1, kGreen, KeyText("BD_NEXTLEVEL"));
  text("text_2|1|1", 0, kGreen, KeyText(app != nullptr ? app->pendingLevel : ""));
  // The four choices use a tracking of their own. The old value is put back afterwards, as the
  // text object outlives this call and later texts copy from it.
  const float tracking = textObject ? textObject->tracking : 0.0f;
  if (textObject) textObject->tracking = 0.01f;
  MemcardManager* manager = app != nullptr ? GetMemcardManager(*app) : nullptr;
  // The grey matches HandleInput, which answers the save choice with the error sound while saving
  // is disabled.
  const bool savingDisabled = manager != nullptr && !manager->savingEnabled;
  text("text_save", 0, savingDisabled ? kGrey : kTextWhite, KeyText("BD_SAVE"));
  text("text_continue", 0, kTextWhite, KeyText("BD_CONTINUE"));
  text("text_replay", 0, kTextWhite, KeyText("BD_REPLAY"));
  text("text_quit", 0, kTextWhite, KeyText("BD_QUIT"));
  if (textObject) textObject->tracking = tracking;
}

void BreakdownScreen::Confirm(std::int32_t kind) {
  MemcardManager* manager = app != nullptr ? GetMemcardManager(*app) : nullptr;
  if (manager != nullptr) {
    // Indexed by Confirmation; the empty first entry only fills the place of kNoConfirm.
    static const char* const kKeys[4] = {"", "BD_CONFIRM_REPLAY", "BD_CONFIRM_QUIT", "BD_CONFIRM_CONTINUE"};
    const char16_t* prompt = app->textDatabase ? app->textDatabase->Lookup(kKeys[kind], nullptr) : nullptr;
    manager->dialog.ShowText(prompt);
    manager->dialog.SetOptionTexts(1, 2);
    // No is preselected, so pressing accept twice in a row backs out instead of confirming.
    manager->dialog.Select(DialogMenu::kNo);
    manager->dialog.Open();
  }
  // Set even without a manager; HandleDialog then resets it on the next Update and the choice has
  // no effect.
  confirm = kind;
  Play(selectSound);
}

// Also ends the current sequence, so it is more than a query. A sequence of length 1.0 started at
// clock 12.5 has startOffset -12.5 and ends once the clock reaches 1.0 + 12.5 = 13.5. One without
// a known length is not waited for and is left running.
bool BreakdownScreen::Busy() {
  if (current != nullptr) {
    if (!current->hasLength || current->length - startOffset <= clock) {
      if (current->hasLength) ni::NiSequence::Deactivate(keyframes.Get(), current->sequence.Get());
      current = nullptr;
      return false;
    }
    return true;
  }
  // With no sequence to wait for, an active memory-card manager, such as during a save, still
  // blocks the choices.
  return app != nullptr && app->memcardManager && app->memcardManager->active;
}

void BreakdownScreen::HandleDialog() {
  MemcardManager* manager = GetMemcardManager(*app);
  if (manager == nullptr) {
    confirm = kNoConfirm;
    return;
  }
  DialogMenu& dialog = manager->dialog;
  // Input is ignored until the dialog has stopped moving. This also covers the ticks after Close,
  // when confirm is already reset.
  if (!dialog.IsIdle()) return;
  if (MenuInput(*app, MenuCommand::Left)) dialog.Select(DialogMenu::kYes);
  if (MenuInput(*app, MenuCommand::Right)) dialog.Select(DialogMenu::kNo);
  if (!MenuInput(*app, MenuCommand::Accept)) return;
  if (dialog.selection == DialogMenu::kYes) {
    // Continue needs no branch of its own: the pending level is left as it is and the screen just
    // closes.
    if (confirm == kConfirmReplay) {
      LevelData* level = app->GetCurrentLevelData();
      if (level != nullptr) {
        app->SetPendingLevel(level->Name.c_str());
        // The level then starts again from the progress it started with, not the end state.
        app->progressText.replay = true;
      }
    } else if (confirm == kConfirmQuit) {
      app->progressText.pending.reset();
      if (app->ingameContext != nullptr) app->ingameContext->RequestLeave("Frontend");
      app->SetPendingLevel("");
    }
    // Only marks the screen. Update calls Close once the leaving sequence no longer keeps it busy.
    closing = true;
    PlaySequence("Dialog_menu_leave");
    Play(foldDownSound);
  }
  // Reached for both answers; after No the screen returns to its choices as soon as the dialog is
  // idle again.
  confirm = kNoConfirm;
  manager->PlaySelectSound();
  dialog.Close();
}

// Undoes what Fill set up: rumble comes back on, with the pad's motors set to zero, and the sounds
// and texts are given up. The scene and sequences stay loaded for the next Show.
void BreakdownScreen::Close() {
  app->padSet.SetRumbleEnabled(true, 0.0f);
  if (input::Pad* pad = ActivePad(*app)) pad->SetRumble(0.0f, 0.0f, false);
  visible = false;
  if (app->sound != nullptr) {
    // Handles are zeroed after unloading, so a later Play stays silent and a second Close does not
    // unload them twice. Fill loads them anew.
    for (sound::GameSound::SampleHandle* sample : {&cursorSound, &selectSound, &errorSound, &foldUpSound,
                                                   &foldDownSound, &errorSound2, &toggleOkSound, &music}) {
      if (*sample != 0) app->sound->UnloadSound(*sample);
      *sample = 0;
    }
  }
  ClearTexts();
  if (textObject) textObject->Clear();
}

void BreakdownScreen::HandleInput() {
  input::Pad* pad = ActivePad(*app);
  if (pad == nullptr) return;
  // Every accept path returns, so a press never also moves the highlight in the same tick.
  if (pad->WasPressed(input::kButtonA) || pad->WasPressed(input::kButtonStart)) {
    MemcardManager* manager = GetMemcardManager(*app);
    switch (choice) {
      case kSave:
        if (manager == nullptr || !manager->savingEnabled) {
          Play(errorSound);
          return;
        }
        manager->StartGameSave();
        Play(selectSound);
        return;
      case kContinue:
        // Continuing without having saved from this screen asks first; after a save it closes at
        // once.
        if (!saved) {
          Confirm(kConfirmContinue);
          return;
        }
        closing = true;
        PlaySequence("Dialog_menu_leave");
        Play(selectSound);
        return;
      case kReplay:
        Confirm(kConfirmReplay);
        return;
      default:
        Confirm(kConfirmQuit);
        return;
    }
  }
  // A new direction moves the highlight at once; holding it moves again each time 0.25 has run off
  // this clock. Letting go resets the direction, so the next press acts immediately.
  repeatClock -= TickLength;
  const bool right = pad->IsHeld(input::kButtonDpadRight) || pad->StickX(0) > 0.1;
  const bool left = pad->IsHeld(input::kButtonDpadLeft) || pad->StickX(0) < -0.1;
  // Right wins when both directions are held.
  if (right) {
    if (repeatDirection != 1 || repeatClock < 0.0f) {
      ++choice;
      repeatClock = 0.25f;
      repeatDirection = 1;
    }
  } else if (left) {
    if (repeatDirection != -1 || repeatClock < 0.0f) {
      --choice;
      repeatClock = 0.25f;
      repeatDirection = -1;
    }
  } else {
    repeatDirection = 0;
  }
  // Wraps around at both ends: one past quit is save, and one before save is quit.
  if (choice > kQuit) choice = kSave;
  if (choice < kSave) choice = kQuit;
  if (choice != highlighted) {
    ShowSwitchChild(choices[highlighted].Get(), 0);
    ShowSwitchChild(choices[choice].Get(), 1);
    highlighted = choice;
  }
  // Update returns straight after this method, so on idle ticks the clock has to move on here for
  // the animations to continue.
  clock += TickLength;
}

void BreakdownScreen::Update() {
  if (!visible || app == nullptr) return;
  // Called first because it may end the current sequence, which decides whether the rest of this
  // tick takes input or closes.
  bool busy = Busy();
  MemcardManager* manager = GetMemcardManager(*app);
  const bool dialogAnimating = manager != nullptr && !manager->dialog.IsIdle();
  if (confirm != kNoConfirm || dialogAnimating) {
    // Stays true for this tick even if HandleDialog has just cleared confirm. Otherwise the press
    // that answered the dialog would be read again by HandleInput as a choice.
    busy = true;
    HandleDialog();
  }
  // Done while busy too, so texts get placed and pulse during the enter animation and behind the
  // dialog.
  for (const std::unique_ptr<BreakdownText>& item : texts) item->Update();
  if (!busy && closing) {
    Close();
    return;
  }
  if (!busy) {
    HandleInput();
    return;
  }
  clock += TickLength;
}

void BreakdownScreen::Draw() {
  if (!visible || !root || !camera) return;
  // Only depth is cleared, so the scene is drawn over the colours already in the frame.
  if (camera->renderer != nullptr) camera->renderer->ClearBuffer(nullptr, ni::NiRenderer::kClearDepth);
  // The sequences must set the nodes first; the downward update then carries the new pose through
  // the tree before the bounds are computed and the scene is drawn.
  if (keyframes) keyframes->Update(clock);
  root->UpdateDownward(clock, true);
  root->UpdateWorldBound();
  camera->DrawScene(root.Get());
  if (textObject) textObject->Update();
  // The constructor sets root only when there is an App, so app can be used here without a check.
  MemcardManager* manager = GetMemcardManager(*app);
  // Drawn last so the dialog lies over the screen, including while it is still closing after an
  // answer.
  if (manager != nullptr && (confirm != kNoConfirm || !manager->dialog.IsIdle())) manager->dialog.Draw();
}

}  // namespace zov::game::app
