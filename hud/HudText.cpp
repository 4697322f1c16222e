/*
 * Shows pop-up texts one after another by means of tickets in a shared queue. A "show" looks the
 * text up and pushes a ticket; Update does nothing until that ticket is at the head, then animates
 * the text and finally pops it, which lets the next one begin. Each element therefore needs its
 * own Update calls for the queue to move on. The first HudText creates the queue and the last one
 * destroys it.
 */
#include "hud/HudText.h"

#include <algorithm>

#include "audio/GameSound.h"
#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "gamedata/TextDatabase.h"
#include "hud/Hud.h"
#include "hud/HudScreenPieces.h"
#include "hud/TextObject.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

std::unique_ptr<HudTextQueue> queue;
// Counts the living HudText objects and so decides when the queue is created and destroyed.
std::int32_t liveTexts = 0;
std::int32_t nextTicket = 0;

}  // namespace

HudTextQueue* HudTextQueue::Current() { return queue.get(); }

void HudTextQueue::Push(std::int32_t ticket) {
  if (head == -1) {
    head = 0;
    buffer[0] = ticket;
    tail = 1;
  } else {
    // In a queue that is not empty, head meets tail only when it is full, because tail wraps to 0
    // after each push. With capacity 1 the first push leaves both at 0, so the second one grows
    // the buffer to 2.
    if (head == tail) {
      std::vector<std::int32_t> grown(static_cast<std::size_t>(capacity) * 2);
      std::size_t count = 0;
      // Copies from head to the end and then from the start to tail, which puts the oldest ticket
      // at index 0 and keeps the order.
      for (std::int32_t i = head; i < capacity; ++i) grown[count++] = buffer[static_cast<std::size_t>(i)];
      for (std::int32_t i = 0; i < tail; ++i) grown[count++] = buffer[static_cast<std::size_t>(i)];
      buffer = std::move(grown);
      capacity *= 2;
      head = 0;
      tail = static_cast<std::int32_t>(count);
    }
    buffer[static_cast<std::size_t>(tail)] = ticket;
    ++tail;
  }
  if (tail == capacity) tail = 0;
}

void HudTextQueue::Pop() {
  if (head == -1) return;
  if (++head == capacity) head = 0;
  // The last ticket is gone. Head must become -1 here, as equal indices would otherwise mean a
  // full queue.
  if (head == tail) {
    head = -1;
    tail = 0;
  }
}

HudText::HudText(Hud* owner, const char* elementName, const char* key, float scale, const ni::NiColor& color)
    : HudElement(owner, elementName), textKey(key), baseScale(scale) {
  if (liveTexts++ == 0) {
    queue = std::make_unique<HudTextQueue>();
    nextTicket = 0;
  }
  textObject = CreateHudText(owner);
  if (textObject) {
    textObject->hAlign = 0;
    textObject->flowMode = 0;
    textObject->wordWrap = false;
    textObject->SetAnchor(3);
    textObject->color = color;
    textObject->scaleX = 2.0f;
    textObject->scaleY = 2.3f;
  }
}

HudText::~HudText() {
  if (textObject) textObject->Clear();
  textObject.reset();
  if (--liveTexts == 0) queue.reset();
}

void HudText::SetNumber(const char* key, float value) {
  if (key == nullptr) return;
  if (CaseInsensitiveCompare(key, "show") == 0) {
    const float newDuration = value < 0.0f ? 1.5f : value;
    // An element holds at most one ticket. A repeated "show" restarts the pop-up when it is at the
    // head and is ignored while it still waits.
    if (ticket == -1) {
      duration = newDuration;
      elapsed = 0.0f;
      app::TextDatabase* database = hud->level != nullptr ? hud->level->Text : nullptr;
      text = database != nullptr ? database->Lookup(textKey, nullptr) : nullptr;
      if (text != nullptr && queue) {
        ticket = nextTicket++;
        queue->Push(ticket);
      } else {
        text = nullptr;
        elapsed = duration + 1.0f;  // counts as finished
      }
    } else if (queue && queue->IsHead(ticket)) {
      duration = newDuration;
      elapsed = 0.0f;
    }
  } else if (CaseInsensitiveCompare(key, "activate") == 0) {
    Ask(true);
  } else if (CaseInsensitiveCompare(key, "deactivate") == 0) {
    Ask(false);
  }
}

void HudText::Update() {
  if (!visible || elapsed > duration || text == nullptr || !queue || !queue->IsHead(ticket)) return;
  // Elapsed is exactly 0 only on the first tick after a start or restart, so the sound plays once
  // for each. Waiting does not advance it.
  if (elapsed == 0.0f && sound != 0 && hud->level != nullptr && hud->level->GetSound() != nullptr) {
    hud->level->GetSound()->PlaySound(sound, false);
  }
  const float p = elapsed / duration;
  // With baseScale 1.8 and a duration of 1.5, the scale is 0.9 after 0.3 seconds and reaches 1.8
  // after 0.6.
  const float scale = std::min(baseScale * 2.5f * p, baseScale);  // grows over the first 40 %
  if (textObject) {
    textObject->Clear();
    textObject->scaleX = scale;
    textObject->scaleY = 1.2f * scale;
    textObject->penX = 0.5f;
    textObject->penY = 0.5f;
    // The factor is 1 / 0.6, so the alpha runs from 1 at p = 0.4 through 0.5 at p = 0.7 to 0 at
    // the end.
    const float alpha = p > 0.4f ? (1.0f - p) * 1.6666666f : 1.0f;
    textObject->AddString(text, 0.5f, 0.5f, textObject->defaultWrapWidth, alpha, nullptr);
  }
  elapsed += TickLength;
  if (elapsed > duration) Finish();
}

// Call this only while the own ticket is at the head: Pop drops the head whoever it belongs to.
// Update and Show both check that first.
void HudText::Finish() {
  text = nullptr;
  ticket = -1;
  if (queue) queue->Pop();
}

void HudText::Show(bool show) {
  const bool begun = text != nullptr && elapsed > 0.0f && queue && queue->IsHead(ticket);
  HudElement::Show(show);
  if (show || !begun) return;
  if (textObject) textObject->Clear();
  Finish();
}

void HudText::Draw() {
  if (!visible || text == nullptr || !textObject) return;
  textObject->Update();
  textObject->Draw();
}

HudCheckpoint::HudCheckpoint(Hud* owner) : HudText(owner, "checkpoint", "CHECKPOINT", 1.8f, {1.0f, 1.0f, 1.0f}) {
  if (hud->level != nullptr && hud->level->LoadSound) sound = hud->level->LoadSound("sounds/HUD/Checkpoint.wav", 0);
}

HudCheckpoint::~HudCheckpoint() {
  // A sound of 0 means none was loaded. The HUD and its level must still exist when this element
  // is destroyed.
  if (sound != 0 && hud->level != nullptr && hud->level->GetSound() != nullptr) {
    hud->level->GetSound()->UnloadSound(sound);
  }
}

HudChargeText::HudChargeText(Hud* owner) : HudText(owner, "chargetext", "CHARGE_UP", 1.5f, {0.0f, 0.5f, 0.7f}) {}

Hud1Up::Hud1Up(Hud* owner) : HudText(owner, "1up", "1_UP", 1.5f, {0.9f, 0.7f, 0.0f}) {}

}  // namespace zov::game
