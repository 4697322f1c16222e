#pragma once
// The pop-up texts: one localized word in the middle of the screen that grows in, holds
// and fades out, one pop-up at a time in the order they were asked for.
#include <cstdint>
#include <memory>
#include <vector>

#include "hud/HudElement.h"
#include "scene/NiMath.h"

namespace zov::game {

class TextObject;

// The queue of pop-up tickets shared by every HudText: a ring buffer that doubles when
// full. It exists while any HudText does.
struct HudTextQueue {
  std::vector<std::int32_t> buffer = std::vector<std::int32_t>(1);
  std::int32_t capacity = 1;
  std::int32_t head = -1;  // -1: empty
  std::int32_t tail = 0;

  void Push(std::int32_t ticket);
  void Pop();
  bool IsHead(std::int32_t ticket) const { return head >= 0 && buffer[static_cast<std::size_t>(head)] == ticket; }

  // The live queue, or null when no HudText exists.
  static HudTextQueue* Current();
};

class HudText : public HudElement {
 public:
  HudText(Hud* hud, const char* name, const char* textKey, float baseScale, const ni::NiColor& color);
  ~HudText() override;

  // "show" (seconds, below 0: 1.5), "activate", "deactivate", ignoring case.
  void SetNumber(const char* key, float value) override;
  void Update() override;
  void Draw() override;
  // Hiding ends a pop-up that has begun; one still waiting in the queue waits on.
  void Show(bool show) override;

  const char* textKey;
  float duration = -1.0f;
  float elapsed = 0.0f;
  float baseScale;
  std::unique_ptr<TextObject> textObject;
  const char16_t* text = nullptr;  // the looked-up text while queued or showing
  std::int32_t ticket = -1;
  std::uint32_t sound = 0;

 private:
  // The pop-up is over: the queue moves on to the next.
  void Finish();
};

// "checkpoint": also plays its sound when it starts showing.
class HudCheckpoint : public HudText {
 public:
  explicit HudCheckpoint(Hud* hud);
  ~HudCheckpoint() override;
};

class HudChargeText : public HudText {
 public:
  explicit HudChargeText(Hud* hud);
};

class Hud1Up : public HudText {
 public:
  explicit Hud1Up(Hud* hud);
};

}  // namespace zov::game
