/*
 * Keeps a short list of hints and shows them as strings of one shared text object. SetString
 * counts references per text key and only marks a hint for removal; Update does the deleting and
 * advances lifetimes and fades, which stand still while the element is hidden. Draw lays the hints
 * out again from their current fade and line counts and stores each new string id in its hint.
 */
#include "hud/HudInfo.h"

#include <algorithm>

#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "gamedata/TextDatabase.h"
#include "hud/Hud.h"
#include "hud/HudScreenPieces.h"
#include "hud/TextObject.h"
#include "world/LevelData.h"

namespace zov::game {

HudInfo::HudInfo(Hud* owner) : HudElement(owner, "info") {
  textObject = CreateHudText(owner);
  if (textObject) {
    textObject->hAlign = 0;
    textObject->flowMode = 4;
    textObject->wordWrap = false;
    textObject->tracking = 0.0017f;
    textObject->SetAnchor(3);
  }
}

HudInfo::~HudInfo() {
  if (textObject) textObject->Clear();
}

HudHint* HudInfo::FindHint(const char* textKey) const {
  for (const std::unique_ptr<HudHint>& hint : hints) {
    if (EqualsIgnoreCase(hint->textKey, textKey)) return hint.get();
  }
  return nullptr;
}

void HudInfo::DeleteHint(std::size_t index) {
  // The string has to go first: its id is lost with the hint, and the text object would keep the
  // string.
  HudHint& hint = *hints[index];
  if (hint.stringId != 0 && textObject) textObject->RemoveString(hint.stringId);
  hints.erase(hints.begin() + static_cast<std::ptrdiff_t>(index));
}

void HudInfo::SetString(const char* key, const char* textKey) {
  if (key == nullptr || textKey == nullptr) return;
  if (std::string_view(key) == "add") {
    changed = true;
    if (hints.size() == kMaxHints) DeleteHint(hints.size() - 1);
    HudHint* hint = FindHint(textKey);
    if (hint == nullptr) {
      auto made = std::make_unique<HudHint>();
      made->textKey = textKey;
      app::TextDatabase* database = hud->level != nullptr ? hud->level->Text : nullptr;
      const app::TextEntry* entry = database != nullptr ? database->FindEntry(textKey, nullptr) : nullptr;
      if (entry != nullptr && !entry->text.empty()) {
        made->text = entry->text;
      } else {
        // Without a translation the key itself is shown. Going through unsigned char keeps bytes
        // above 127 from being sign-extended.
        for (const char* c = textKey; *c != '\0'; ++c) made->text.push_back(static_cast<unsigned char>(*c));
      }
      made->lineCount = 1 + static_cast<std::int32_t>(std::count(made->text.begin(), made->text.end(), u'\n'));
      made->textObject = textObject.get();
      hint = made.get();
      hints.push_back(std::move(made));
    }
    ++hint->references;
  } else if (std::string_view(key) == "remove") {
    if (HudHint* hint = FindHint(textKey)) {
      // The test sees the count before the decrement: after two adds the first remove leaves 1 and
      // the hint stays, the second marks it.
      if (hint->references-- == 1) hint->remove = true;
    }
  } else if (std::string_view(key) == "remove_all") {
    for (const std::unique_ptr<HudHint>& hint : hints) {
      if (hint->references > 0) {
        hint->references = 0;
        hint->remove = true;
      }
    }
  }
}

void HudInfo::SetNumber(const char* textKey, float seconds) {
  if (textKey == nullptr) return;
  // A new Lifetime replaces a running one, so the time starts again from 0.
  if (HudHint* hint = FindHint(textKey)) hint->lifetime = HudHint::Lifetime{0.0f, seconds};
}

void HudInfo::Update() {
  if (!visible || hints.empty()) return;
  for (std::size_t i = 0; i < hints.size();) {
    HudHint& hint = *hints[i];
    bool finished = hint.remove;
    if (hint.lifetime) {
      hint.lifetime->elapsed += TickLength;
      if (hint.lifetime->elapsed >= hint.lifetime->limit) finished = true;
    }
    if (finished) {
      // Erasing moves the next hint to index i, so i is not advanced.
      DeleteHint(i);
      continue;
    }
    hint.fadeIn = std::max(1.0f, hint.fadeIn - 3.0f * TickLength);
    ++i;
  }
}

void HudInfo::Draw() {
  if (!visible || !textObject) return;
  if (changed && !hints.empty()) {
    std::int32_t total = 0;
    for (const std::unique_ptr<HudHint>& hint : hints) total += hint->lineCount;
    // The last line lands at 0.9 whatever the total. With an old hint of one line and a new one of
    // two, total is 3: the new hint starts at 0.8 and the old one follows at 0.9.
    float y = 0.9f - static_cast<float>(total - 1) * 0.05f;
    for (std::size_t i = hints.size(); i-- > 0;) {
      HudHint& hint = *hints[i];
      textObject->penX = 0.5f;
      textObject->penY = y;
      if (hint.stringId != 0) {
        textObject->RemoveString(hint.stringId);
        textObject->scaleX = 0.65f;
        textObject->scaleY = 1.3f;
      }
      const float f = hint.fadeIn;
      // At f = 1.8 the sum is about -0.44 and is clamped to 0, at 1.4 it is about 0.21 and at 1 it
      // is 1, so a hint starts to appear near f = 1.5.
      const float alpha = std::max(0.0f, (1.0f - f) * 1.25f + 1.0f / f);
      hint.stringId = textObject->AddString(hint.text, 0.5f, y, textObject->defaultWrapWidth, alpha, nullptr);
      y += static_cast<float>(hint.lineCount) * 0.05f;
    }
  }
  textObject->Update();
  textObject->Draw();
}

void HudInfo::Show(bool show) {
  if (show == visible) return;
  visible = show;
  if (show) return;
  for (const std::unique_ptr<HudHint>& hint : hints) {
    if (hint->stringId != 0 && textObject) textObject->RemoveString(hint->stringId);
    // With the id at 0, Draw and DeleteHint do not remove the same string again.
    hint->stringId = 0;
  }
}

}  // namespace zov::game
