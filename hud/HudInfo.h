#pragma once
// The hint list: up to three localized hints stacked near the top of the screen, each
// added and removed by its text key.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hud/HudElement.h"

namespace zov::game {

class TextObject;

struct HudHint {
  struct Lifetime {
    float elapsed = 0.0f;
    float limit = 0.0f;
  };
  std::uint16_t stringId = 0;  // 0: not laid out
  std::string textKey;
  std::u16string text;
  std::int32_t references = 0;
  bool remove = false;
  std::optional<Lifetime> lifetime;
  TextObject* textObject = nullptr;  // the info element's
  float fadeIn = 1.8f;               // invisible at 1.8, opaque at 1
  std::int32_t lineCount = 1;
};

class HudInfo : public HudElement {
 public:
  static constexpr std::size_t kMaxHints = 3;

  explicit HudInfo(Hud* hud);
  ~HudInfo() override;

  // "add", "remove" and "remove_all" with a text key.
  void SetString(const char* key, const char* textKey) override;
  // The hint of that text key lives for the given seconds from now.
  void SetNumber(const char* textKey, float seconds) override;
  void Update() override;
  void Draw() override;
  void Show(bool show) override;

  std::unique_ptr<TextObject> textObject;
  std::vector<std::unique_ptr<HudHint>> hints;  // in the order they were added
  bool changed = false;

 private:
  HudHint* FindHint(const char* textKey) const;
  void DeleteHint(std::size_t index);
};

}  // namespace zov::game
