#include "app/MusicList.h"

#include <cstdio>

#include "app/ExtrasCatalogue.h"
#include "app/FrontendContext.h"
#include "app/MenuInput.h"
#include "app/MenuScene.h"
#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "hud/TextObject.h"
#include "scene/NiCamera.h"
#include "scene/NiKeyframeManager.h"
#include "scene/NiNode.h"
#include "scene/NiRenderedTexture.h"
#include "scene/NiRenderer.h"
#include "scene/NiSequence.h"
#include "scene/NiSwitchNode.h"
#include "scene/NiTexturingProperty.h"
#include "shell/App.h"

namespace zov::game::app {

namespace {

const char* const kLoopingSequences[3] = {"sound1", "sound2", "wheel"};
const ni::NiColor kYellow{1.0f, 1.0f, 0.0f};
const ni::NiColor kWhite{1.0f, 1.0f, 1.0f};

}  // namespace

MusicList::MusicList(App* appIn, ni::NiStream& stream) : ExtrasMenu(appIn, stream) {
  if (!root) return;
  for (int n = 1; n <= kRows; ++n) {
    rows[n - 1] = FindNumberedSwitch(root.Get(), "box", n);
    rowTexts[n - 1] = FindNumberedNode(root.Get(), "text", n);
  }
  playStop = FindMenuNode<ni::NiSwitchNode>(root.Get(), "play_stop");
  upArrow = FindMenuNode<ni::NiSwitchNode>(root.Get(), "up_arrow");
  downArrow = FindMenuNode<ni::NiSwitchNode>(root.Get(), "down_arrow");
  headline = FindMenuNode<ni::NiNode>(root.Get(), "text_headline_audio");
  thumbnail = MakeThumbnailProperty();
  if (auto* picture = FindMenuNode<ni::NiNode>(root.Get(), "thumbnail")) {
    for (std::uint32_t i = 0; i < picture->GetArrayCount(); ++i) {
      ReplaceTexturingProperty(picture->GetAt(i), thumbnail.Get());
    }
    root->UpdateDownward(0.0f, true);
    root->UpdateProperties();
    root->UpdateEffects();
    trackSample = trackInstance = 0;
    if (app != nullptr) liveTexture = ni::NiRenderedTexture::Create(256, 256, app->services.renderer);
  }
}

MusicList::~MusicList() = default;

void MusicList::StartSequence(const char* name) {
  ni::NiSequence* sequence = FindSequence(name);
  if (sequence == nullptr) return;
  sequence->timeOffset = -clock;
  ni::NiSequence::Activate(keyframes.Get(), sequence, 0);
}

void MusicList::SetLooping(const char* name, bool looping) { SetSequenceCycle(FindSequence(name), looping); }

void MusicList::Show(int kindIn) {
  ShowSwitchChild(playStop.Get(), 0);
  trackSample = trackInstance = 0;
  top = 0;
  ExtrasMenu::Show(kindIn);
  if (labels) {
    labels->Clear();
    labels->hAlign = 0;
  }
  entries.clear();
  if (app == nullptr || !app->extras) return;
  app->extras->UpdateLocks(*app);
  for (const auto& section : app->extras->sections) {
    if (section->locked) continue;
    for (const auto& entry : section->entries) {
      if (entry->kind == kind) entries.push_back(entry.get());
    }
  }
}

void MusicList::Hide() {
  visible = false;
  entries.clear();
  sound::GameSound* sound = app != nullptr ? app->sound : nullptr;
  if (sound != nullptr && trackInstance != 0) sound->StopSound(trackInstance);
  if (sound != nullptr && trackSample != 0) sound->UnloadSound(trackSample);
  trackInstance = 0;
  trackSample = 0;
  FrontendContext* front = Frontend();
  if (front != nullptr && front->musicInstance == 0) front->StartMusic();
}

void MusicList::Update() {
  if (app == nullptr) return;
  FrontendContext* front = Frontend();
  if (coolDown > 0.0f) coolDown -= TickLength;
  sound::GameSound* sound = app->sound;
  if (trackInstance != 0) {
    if (front != nullptr) front->idleSeconds = 0.0f;
    if ((MenuInput(*app, MenuCommand::Back) || MenuInput(*app, MenuCommand::Accept)) && coolDown <= 0.0f) {
      coolDown = kCoolDown;
      if (sound != nullptr) sound->StopSound(trackInstance);
    }
    if (sound == nullptr || !sound->IsPlaying(trackInstance)) {
      trackInstance = 0;
      // The front end's own music stays loaded for the front end.
      const bool frontendMusic = front != nullptr && trackSample == front->musicSample;
      if (sound != nullptr && !frontendMusic) sound->UnloadSound(trackSample);
      trackSample = 0;
      ShowSwitchChild(playStop.Get(), 0);
      for (const char* name : kLoopingSequences) SetLooping(name, false);
    }
  }
  if (!Step()) return;
  const int count = static_cast<int>(entries.size());
  if (!current && trackInstance == 0) {
    clock = 0.0f;
    if (MenuInput(*app, MenuCommand::Back)) {
      closing = true;
      PlaySequence("Dialog_manu_leave");
      Play(foldOutSound);
      return;
    }
    if (count == 0) {
      closing = true;
      return;
    }
    const ExtrasEntry* entry = entries[selection];
    if (MenuInput(*app, MenuCommand::Accept) && coolDown <= 0.0f && !entry->stem.empty()) {
      Play(selectSound);
      coolDown = kCoolDown;
      char path[260];
      std::snprintf(path, sizeof path, "sounds/%s.wav", entry->stem.c_str());
      if (front != nullptr) front->StopMusic();
      if (sound != nullptr) {
        trackSample = sound->LoadSound(path, true);
        trackInstance = sound->PlayMusic(trackSample, true);
      }
      if (trackInstance != 0) ShowSwitchChild(playStop.Get(), 1);
      for (const char* name : kLoopingSequences) {
        StartSequence(name);
        SetLooping(name, true);
      }
    }
    repeatClock -= TickLength;
    if (MenuInput(*app, MenuCommand::Up)) {
      if (repeatDirection != kUp || repeatClock < 0.0f) {
        repeatClock = kRepeat;
        repeatDirection = kUp;
        if (selection > 0) --selection;
      }
    } else if (MenuInput(*app, MenuCommand::Down)) {
      if (repeatDirection != kDown || repeatClock < 0.0f) {
        repeatClock = kRepeat;
        repeatDirection = kDown;
        if (selection < count - 1) ++selection;
      }
    } else {
      repeatDirection = kNone;
    }
  }
  if (selection != drawnSelection) Refresh(count);
  drawnSelection = selection;
}

void MusicList::Refresh(int count) {
  Play(scrollSound);
  if (selection < top) top = selection;
  if (selection >= top + kRows) top = selection - (kRows - 1);
  if (upArrow && downArrow) {
    ShowSwitchChild(downArrow.Get(), count - top > kRows ? 1 : 0);
    ShowSwitchChild(upArrow.Get(), top > 0 ? 1 : 0);
  }
  const bool texts = labels && app->textDatabase;
  if (labels) {
    labels->Clear();
    labels->color = kYellow;
    if (texts && headline) labels->AddStringToNode(Lookup("LABEL_020"), headline.Get(), -1.0f, -1.0f);
    labels->color = kWhite;
  }
  for (int row = 0; row < kRows && top + row <= count - 1; ++row) {
    const ExtrasEntry* entry = entries[top + row];
    if (top + row == selection) {
      ShowSwitchChild(rows[row].Get(), 1);
      if (thumbnail && thumbnail->HasMap(ni::NiTexturingProperty::kBaseMap)) {
        ni::NiTexturingProperty::MapRecord& base = thumbnail->maps[ni::NiTexturingProperty::kBaseMap];
        if (liveTexture && EqualsIgnoreCase(entry->stem, "Music/01 - front-end")) {
          base.texture = nullptr;
          base.renderedTexture = liveTexture.Get();
        } else {
          base.renderedTexture = nullptr;
          thumbnail->SetBaseTexture(entry->thumbnail.Get());
        }
      }
    } else {
      ShowSwitchChild(rows[row].Get(), 0);
    }
    const char* key = entry->section != nullptr && entry->section->locked ? "EXTRA_LOCKED" : entry->key.c_str();
    if (texts && rowTexts[row]) labels->AddStringToNode(Lookup(key), rowTexts[row].Get(), -1.0f, -1.0f);
  }
}

void MusicList::Draw() {
  if (!visible) return;
  if (liveTexture && app != nullptr && app->services.renderer != nullptr) {
    // The front end is drawn into the texture; its nested draw of this list finds no live
    // texture and makes only the plain draw.
    ni::NiPointer<ni::NiRenderedTexture> texture = std::move(liveTexture);
    liveTexture = nullptr;
    ni::NiRenderer* renderer = app->services.renderer;
    if (renderer->SetRenderTarget(texture.Get())) {
      renderer->ClearBuffer(nullptr, ni::NiRenderer::kClearColor | ni::NiRenderer::kClearDepth);
      if (FrontendContext* front = Frontend()) front->Draw(0.0f);
      renderer->SetRenderTarget(nullptr);
      renderer->ClearBuffer(nullptr, ni::NiRenderer::kClearDepth);
    }
    liveTexture = texture;
  }
  ExtrasMenu::Draw();
}

}  // namespace zov::game::app
