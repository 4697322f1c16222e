#include "app/ThumbGrid.h"

#include <cstdio>

#include "app/ExtrasCatalogue.h"
#include "app/FrontendContext.h"
#include "app/ImageScreen.h"
#include "app/MenuInput.h"
#include "app/MenuScene.h"
#include "base/GameGlobals.h"
#include "gamedata/TextDatabase.h"
#include "hud/TextObject.h"
#include "scene/NiCamera.h"
#include "scene/NiNode.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiStream.h"
#include "scene/NiSwitchNode.h"
#include "scene/NiTexturingProperty.h"
#include "shell/App.h"

namespace zov::game::app {

namespace {

const ni::NiColor kYellow{1.0f, 1.0f, 0.0f};
const ni::NiColor kWhite{1.0f, 1.0f, 1.0f};

}  // namespace

ThumbGrid::ThumbGrid(App* appIn, ni::NiStream& stream) : ExtrasMenu(appIn, stream) {
  if (!root) return;
  for (int c = 1; c <= kColumns; ++c) {
    for (int r = 1; r <= kRows; ++r) cells[r - 1][c - 1] = FindNumberedSwitch(root.Get(), "frame", r, c);
  }
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      cellProperties[r][c] = MakeThumbnailProperty();
      ni::NiSwitchNode* cell = cells[r][c].Get();
      if (cell == nullptr) continue;
      for (std::uint32_t i = 0; i < cell->GetArrayCount(); ++i) {
        auto* child = dynamic_cast<ni::NiNode*>(cell->GetAt(i));
        if (child == nullptr) continue;
        for (std::uint32_t j = 0; j < child->GetArrayCount(); ++j) {
          ReplaceTexturingProperty(child->GetAt(j), cellProperties[r][c].Get());
        }
      }
    }
  }
  arrowUp = FindMenuNode<ni::NiSwitchNode>(root.Get(), "arrow_up");
  arrowDown = FindMenuNode<ni::NiSwitchNode>(root.Get(), "arrow_down");
  headline = FindMenuNode<ni::NiNode>(root.Get(), "text_headline_movie");
  labelNode = FindMenuNode<ni::NiNode>(root.Get(), "text");
  root->UpdateProperties();

  std::vector<std::uint8_t> bytes;
  if (app == nullptr || !app->services.readFile || !app->services.readFile("menu/extras/extra_default.nif", bytes)) {
    return;
  }
  ni::NiStream file;
  if (!file.Load(bytes.data(), bytes.size())) return;
  if (!file.GetTopLevelLinkIds().empty()) {
    defaultTexture = dynamic_cast<ni::NiSourceTexture*>(file.ResolveLinkID(file.GetTopLevelLinkIds().front()));
  }
  for (auto& row : cellProperties) {
    for (auto& property : row) property->SetBaseTexture(defaultTexture.Get());
  }
  root->UpdateDownward(0.0f, true);
  root->UpdateProperties();
  root->UpdateEffects();
}

ThumbGrid::~ThumbGrid() { viewer.reset(); }

void ThumbGrid::Show(int kindIn) {
  ExtrasMenu::Show(kindIn);
  movie = false;
  labelId = 0;
  if (labels) {
    labels->Clear();
    labels->hAlign = 0;
    labels->color = kYellow;
    const char* key = kind == 1 ? "LABEL_019" : kind == 2 ? "LABEL_020" : kind == 3 ? "LABEL_021" : nullptr;
    if (key != nullptr && app->textDatabase && headline) {
      labels->AddStringToNode(Lookup(key), headline.Get(), -1.0f, -1.0f);
    }
    labels->color = kWhite;
  }
  entries.clear();
  if (app == nullptr || !app->extras) return;
  app->extras->UpdateLocks(*app);
  for (const auto& section : app->extras->sections) {
    for (const auto& entry : section->entries) {
      if (entry->kind == kind) entries.push_back(entry.get());
    }
  }
}

void ThumbGrid::Hide() {
  visible = false;
  entries.clear();
}

int ThumbGrid::Move(int selection, int count, int direction) {
  int n = selection;
  switch (direction) {
    case kUp:
      n = selection - kColumns;
      while (n < 0) n += kColumns;
      return n;
    case kDown:
      n = selection + kColumns;
      if (n >= count) return n % kColumns < count % kColumns ? selection : count - 1;
      return n;
    case kLeft:
      n = selection % kColumns == 0 ? selection + kColumns - 1 : selection - 1;
      if (n >= count) n = count - 1;
      return n < 0 ? 0 : n;
    case kRight:
      n = selection % kColumns == kColumns - 1 ? selection - (kColumns - 1) : selection + 1;
      if (n >= count) n = n / kColumns * kColumns;
      return n;
    default:
      return selection;
  }
}

void ThumbGrid::Update() {
  if (app == nullptr) return;
  FrontendContext* front = Frontend();
  if (coolDown > 0.0f) coolDown -= TickLength;
  if (viewer) {
    if (front != nullptr) front->idleSeconds = 0.0f;
    viewer->Update(*app, TickLength);
    if (MenuInput(*app, MenuCommand::Back) && coolDown <= 0.0f) {
      coolDown = kViewerCoolDown;
      viewer.reset();
    }
    return;
  }
  if (hints) hints->Clear();
  if (movie) {
    if (front != nullptr) front->idleSeconds = 0.0f;
    if ((MenuInput(*app, MenuCommand::Back) || MenuInput(*app, MenuCommand::Accept)) && coolDown <= 0.0f) {
      app->PlayMovie(nullptr);
    }
    if (app->IsMoviePlaying()) return;
    coolDown = kCoolDown;
    movie = false;
    if (front != nullptr && front->musicInstance == 0) front->StartMusic();
    return;
  }
  if (!Step()) return;
  const int count = static_cast<int>(entries.size());
  if (!current) {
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
      coolDown = kCoolDown;
      if (entry->section != nullptr && entry->section->locked) {
        Play(limitSound);
      } else if (entry->kind == 1) {
        if (!movie) {
          movie = true;
          if (front != nullptr) front->StopMusic();
          app->PlayMovie(entry->stem.c_str());
        }
      } else if (entry->kind == 3) {
        Play(selectSound);
        const std::string language = app->textDatabase ? app->textDatabase->CurrentLanguage() : "English";
        char path[260];
        std::snprintf(path, sizeof path, "images/extras/%s/%s.nif", language.c_str(), entry->stem.c_str());
        viewer.reset();
        viewer = std::make_unique<ImageScreen>(*app, path, 0.0f, 0.0f, camera.Get());
      }
    }
    repeatClock -= TickLength;
    static const MenuCommand kCommands[4] = {MenuCommand::Up, MenuCommand::Down, MenuCommand::Left,
                                             MenuCommand::Right};
    int held = kNone;
    for (int d = kUp; d <= kRight; ++d) {
      if (MenuInput(*app, kCommands[d])) {
        held = d;
        break;
      }
    }
    if (held == kNone) {
      repeatDirection = kNone;
    } else if (repeatDirection != held || repeatClock < 0.0f) {
      repeatClock = kRepeat;
      repeatDirection = held;
      selection = Move(selection, count, held);
    }
  }
  if (selection != drawnSelection) Refresh(count);
  drawnSelection = selection;
}

void ThumbGrid::Refresh(int count) {
  Play(scrollSound);
  while (selection < top) top -= kColumns;
  while (selection >= top + kCells) top += kColumns;
  if (arrowUp && arrowDown) {
    ShowSwitchChild(arrowDown.Get(), count - top > kCells ? 1 : 0);
    ShowSwitchChild(arrowUp.Get(), top > 0 ? 1 : 0);
  }
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const int i = top + kColumns * r + c;
      const ExtrasEntry* entry = i < count ? entries[i] : nullptr;
      if (entry != nullptr && entry->section != nullptr && entry->section->locked) entry = nullptr;
      ni::NiSwitchNode* cell = cells[r][c].Get();
      if (i == selection) {
        ShowSwitchChild(cell, 1);
        if (labelId != 0 && labels) labels->RemoveString(labelId);
        labelId = 0;
        labelKey = entry != nullptr ? entry->key : "EXTRA_LOCKED";
        if (labels && app->textDatabase && labelNode) {
          labelId = labels->AddStringToNode(Lookup(labelKey.c_str()), labelNode.Get(), -1.0f, -1.0f);
        }
      } else {
        ShowSwitchChild(cell, 0);
      }
      if (i < count) {
        cellProperties[r][c]->SetBaseTexture(entry != nullptr ? entry->thumbnail.Get() : defaultTexture.Get());
        if (cell != nullptr) cell->flags &= static_cast<std::uint16_t>(~ni::NiAVObject::kAppCulled);
      } else {
        cellProperties[r][c]->SetBaseTexture(nullptr);
        if (cell != nullptr) cell->flags |= ni::NiAVObject::kAppCulled;
      }
    }
  }
}

void ThumbGrid::Draw() {
  ExtrasMenu::Draw();
  if (visible && viewer) ShowHint("HINTS_EX_001");
}

void ThumbGrid::ShowHint(const char* key) {
  const char16_t* text = app != nullptr && app->textDatabase ? app->textDatabase->Lookup(key, hintTable) : nullptr;
  if (!hints) return;
  hints->Clear();
  hints->Update();
  hints->penX = 0.5f;
  hints->penY = 0.12f;
  if (text != nullptr) hints->AddString(text, hints->penX, hints->penY, hints->defaultWrapWidth, -1.0f, nullptr);
  hints->Update();
  hints->Draw();
}

}  // namespace zov::game::app
