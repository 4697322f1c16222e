#include "world/Fader.h"

#include <algorithm>
#include <cmath>

#include "gamedata/TextDatabase.h"
#include "hud/TextObject.h"
#include "scene/NiCamera.h"
#include "scene/NiPixelData.h"
#include "scene/NiRenderer.h"
#include "scene/NiScreenTexture.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiTexturingProperty.h"
#include "world/LevelLoadOptions.h"
#include "world/LoadTexture.h"

namespace zov::game {

namespace {

// The title line in the game's font: centred, unwrapped, one and a half glyphs high.
class TextObjectTitle : public FaderTitleText {
 public:
  explicit TextObjectTitle(TextObject* text) : text_(text) {}
  void Clear() override { text_->Clear(); }
  void AddString(const char16_t* title, float x, float y, float alpha) override {
    text_->penX = x;
    text_->penY = y;
    text_->AddString(title, x, y, text_->defaultWrapWidth, alpha, nullptr);
  }
  void Draw() override {
    text_->Update();
    text_->Draw();
  }

 private:
  std::unique_ptr<TextObject> text_;
};

std::unique_ptr<FaderTitleText> MakeTitleText(ni::NiRenderer* renderer, const GameFileReader& readFile) {
  TextObject* text = TextObject::Create(0, readFile, renderer);
  if (text == nullptr) return nullptr;
  text->SetRenderer(renderer);
  text->hAlign = 0;
  text->flowMode = 3;
  text->wordWrap = false;
  text->SetDepthTest(false);
  text->scaleX = 1.0f;
  text->scaleY = 1.5f;
  return std::make_unique<TextObjectTitle>(text);
}

}  // namespace

Fader::Fader(ni::NiRenderer* renderer, const LevelLoadOptions* options, const std::string& path, float atX, float atY)
    : x(atX), y(atY) {
  camera = ni::NiNew<ni::NiCamera>();
  camera->renderer = renderer;
  const ni::NiPointer<ni::NiSourceTexture> texture =
      LoadTexture(options != nullptr ? options->readFile : GameFileReader(), path);
  if (!texture) return;
  std::uint32_t w = 0, h = 0;
  if (texture->pixelData && !texture->pixelData->mipLevels.empty()) {
    w = texture->pixelData->mipLevels.front().width;
    h = texture->pixelData->mipLevels.front().height;
  }
  const float targetWidth = renderer != nullptr ? static_cast<float>(renderer->GetTargetWidth()) : 640.0f;
  const float targetHeight = renderer != nullptr ? static_cast<float>(renderer->GetTargetHeight()) : 480.0f;
  image = ni::NiNew<ni::NiScreenTexture>(texture.Get());
  image->AddRect(static_cast<std::int16_t>(std::trunc(y * targetHeight - static_cast<float>(h) * 0.5f)),
                 static_cast<std::int16_t>(std::trunc(x * targetWidth - static_cast<float>(w) * 0.5f)),
                 static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0, 0, {1.0f, 1.0f, 1.0f, 1.0f});
  image->texturingProperty->applyMode = 2;
  image->changeFlags = 0xF;
  camera->AddScreenTexture(image.Get());
  shown = true;
}

Fader::Fader() = default;

Fader::~Fader() {
  titleText.reset();
  image = nullptr;
  camera = nullptr;
}

Fader& Fader::operator=(Fader&& other) noexcept {
  if (this == &other) return *this;
  shown = other.shown;
  delay = other.delay;
  direction = other.direction;
  duration = other.duration;
  elapsed = other.elapsed;
  alpha = other.alpha;
  x = other.x;
  y = other.y;
  camera = std::move(other.camera);
  image = std::move(other.image);
  titleX = other.titleX;
  titleY = other.titleY;
  title = other.title;
  titleText = std::move(other.titleText);
  up = other.up;
  other.up = false;
  other.title = nullptr;
  return *this;
}

void Fader::SetTitle(app::TextDatabase* text, const char* levelName, float atX, float atY, ni::NiRenderer* renderer,
                     const LevelLoadOptions* options) {
  if (!image) return;
  if (!titleText) {
    titleText = MakeTitleText(renderer, options != nullptr ? options->readFile : GameFileReader());
    if (!titleText) return;
  }
  titleText->Clear();
  title = nullptr;
  if (levelName != nullptr && text != nullptr) title = text->Lookup(levelName, nullptr);
  titleX = atX;
  titleY = atY;
}

void Fader::StartFadeIn() {
  delay = 0.75f;
  duration = 1.0f;
  elapsed = 0.0f;
  direction = 1.0f;
  alpha = 0.0f;
  if (image) {
    for (ni::NiScreenTexture::Rect& rect : image->rects) rect.color = {1.0f, 1.0f, 1.0f, 0.0f};
  }
}

void Fader::Update(float dt) {
  if (!shown) return;
  if (delay <= 0.0f && direction != 0.0f) {
    alpha = direction > 0.0f ? 1.0f : 0.0f;
    elapsed += std::min(dt, 0.05f);
    if (elapsed >= duration) {
      direction = 0.0f;
    } else {
      alpha = direction > 0.0f ? elapsed / duration : (duration - elapsed) / duration;
    }
    if (image) {
      for (ni::NiScreenTexture::Rect& rect : image->rects) rect.color = {1.0f, 1.0f, 1.0f, alpha};
      image->changeFlags = 0xF;
    }
    if (titleText && title != nullptr) {
      titleText->Clear();
      titleText->AddString(title, titleX, titleY, alpha);
    }
  }
  if (camera) camera->DrawScene(nullptr);
  if (titleText) titleText->Draw();
}

void Fader::Destroy() {
  if (!up) return;
  titleText.reset();
  image = nullptr;
  camera = nullptr;
  up = false;
}

}  // namespace zov::game
