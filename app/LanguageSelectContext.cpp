/*
 * Lets the player pick the text language from a row of icons that are drawn as screen textures on
 * the context's own camera. Enter builds the camera, background and icons, Update fades the icons
 * and then reads the menu commands, and Leave takes everything down again. Without a renderer
 * there is no camera and nothing is drawn, yet selection and input still work. Update returns
 * false only after it has requested the next context.
 */
#include "app/LanguageSelectContext.h"

#include <cstdio>

#include "app/AttractContext.h"
#include "app/MenuInput.h"
#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "gamedata/TextDatabase.h"
#include "scene/NiCamera.h"
#include "scene/NiPixelData.h"
#include "scene/NiScreenTexture.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiTexturingProperty.h"
#include "shell/App.h"
#include "shell/Pad.h"
#include "world/LevelLoadOptions.h"
#include "world/LoadTexture.h"
#include "world/LoadingScreen.h"

namespace zov::game::app {

LanguageSelectContext::LanguageSelectContext(App* appIn) : Context(appIn, "LanguageSelect") {}

LanguageSelectContext::~LanguageSelectContext() { ReleaseIcons(); }

// Does nothing for an icon without an image, so Update can run the same fade whether or not there
// is a camera.
void LanguageSelectContext::ShowAlpha(Icon& icon) {
  if (!icon.image) return;
  for (ni::NiScreenTexture::Rect& rect : icon.image->rects) rect.color.a = icon.alpha;
  icon.image->changeFlags = 0xF;
}

// Takes each image off the camera before dropping it, so the camera must still be set when this is
// called. Assigning a fresh Icon also puts alpha back to 0 and rising to true.
void LanguageSelectContext::ReleaseIcons() {
  for (Icon& icon : icons) {
    if (icon.image && camera) camera->RemoveScreenTexture(icon.image.Get());
    icon = Icon{};
  }
}

bool LanguageSelectContext::Enter() {
  idleSeconds = 0.0f;
  if (app->services.renderer != nullptr) {
    camera = ni::NiNew<ni::NiCamera>();
    camera->renderer = app->services.renderer;
    LevelLoadOptions options;
    options.readFile = app->services.readFile;
    background = std::make_unique<LoadingScreen>(app->services.renderer, &options, "menu\\langscrn.nif",
                                                 "menu\\langscrn.nif", camera.Get());
  }
  ReleaseIcons();
  for (int i = 0; camera && i < kLanguages; ++i) {
    char path[32];
    std::snprintf(path, sizeof path, "menu\\icon_%u.nif", static_cast<unsigned>(i));
    // A missing icon file leaves a rectangle without a texture.
    ni::NiPointer<ni::NiSourceTexture> texture = LoadTexture(app->services.readFile, path);
    // The size stays 0 x 0 unless the texture has pixel data with at least one mip level; the
    // first level gives the rectangle its size.
    std::uint16_t width = 0, height = 0;
    if (texture && texture->pixelData && !texture->pixelData->mipLevels.empty()) {
      width = static_cast<std::uint16_t>(texture->pixelData->mipLevels.front().width);
      height = static_cast<std::uint16_t>(texture->pixelData->mipLevels.front().height);
    }
    Icon& icon = icons[i];
    icon.image = ni::NiNew<ni::NiScreenTexture>(texture.Get());
    icon.image->anchor = ni::NiScreenTexture::kAnchorCenter;
    if (icon.image->texturingProperty) icon.image->texturingProperty->applyMode = 2;
    icon.image->AddRect(kIconTop, static_cast<std::int16_t>(kIconLeft[i]), width, height, 0, 0,
                        ni::NiColorA{1.0f, 1.0f, 1.0f, 1.0f});
    ShowAlpha(icon);
    camera->AddScreenTexture(icon.image.Get());
  }
  if (app->sound != nullptr) {
    selectSound = app->sound->LoadSound("sounds/menu/select.wav", false);
    scrollSound = app->sound->LoadSound("sounds/menu/scroll.wav", false);
  }
  const std::string current = app->textDatabase ? app->textDatabase->CurrentLanguage() : std::string("English");
  // Index 0, English, stays selected when the current language matches none of the names.
  selected = 0;
  for (int i = 0; i < kLanguages; ++i) {
    if (EqualsIgnoreCase(current, kNames[i])) selected = i;
  }
  icons[0].alpha = 0.2f;
  ShowAlpha(icons[0]);
  return true;
}

void LanguageSelectContext::Move(int step) {
  icons[selected].rising = false;
  // Adding kLanguages keeps the sum from going negative, so the row wraps both ways: from 0 a step
  // of -1 gives 4 % 5 = 4, and from 4 a step of 1 gives 10 % 5 = 0.
  selected = (selected + step + kLanguages) % kLanguages;
  icons[selected].rising = true;
  if (app->sound != nullptr && scrollSound != 0) app->sound->PlaySound(scrollSound, false);
  delay = kRepeatDelay;
}

bool LanguageSelectContext::Update() {
  // Missing pads are passed over, so with no pad present the time still counts as idle.
  bool allIdle = true;
  for (input::Pad* pad : app->padSet.pads) {
    if (pad != nullptr && pad->present && !pad->IsIdle()) allIdle = false;
  }
  idleSeconds = allIdle ? idleSeconds + TickLength : 0.0f;
  if (idleSeconds > kIdleSeconds) {
    if (auto* attract = dynamic_cast<AttractContext*>(app->attractContext)) attract->SetReturnContext("LanguageSelect");
    app->RequestContext("Attract");
    return false;
  }

  for (int i = 0; i < kLanguages; ++i) {
    Icon& icon = icons[i];
    if (i != selected) {
      // The test keeps alpha from going below 0: an icon at 0.2 drops five times to about 0.025
      // and stays there.
      if (icon.alpha > kAlphaStep) icon.alpha -= kAlphaStep;
    } else {
      // The direction turns within one step of either end. From 0, the 28th rise gives about 0.98,
      // which is above 0.965, so the next tick falls.
      icon.alpha += icon.rising ? kAlphaStep : -kAlphaStep;
      if (icon.alpha < kAlphaStep) icon.rising = true;
      if (icon.alpha > 1.0f - kAlphaStep) icon.rising = false;
    }
    ShowAlpha(icon);
  }

  // The wait comes after the fade, so the icons keep moving while input is held off. A move sets
  // 15, and the next 15 ticks read no commands.
  if (delay > 0) {
    --delay;
    return true;
  }
  if (MenuInput(*app, MenuCommand::Left)) Move(-1);
  if (MenuInput(*app, MenuCommand::Right)) Move(1);
  if (MenuInput(*app, MenuCommand::Accept)) {
    if (app->textDatabase) app->textDatabase->SetLanguage(kNames[selected]);
    if (app->sound != nullptr && selectSound != 0) app->sound->PlaySound(selectSound, false);
    app->RequestContext("Intro");
    return false;
  }
  return true;
}

void LanguageSelectContext::Draw(float /*frameDelta*/) {
  if (!camera) return;
  camera->UpdateDownward(0.0f, true);
  camera->DrawScene(nullptr);
}

void LanguageSelectContext::Leave() {
  background.reset();
  // The icons have to go before the camera is cleared, because ReleaseIcons removes them from it.
  ReleaseIcons();
  selected = 0;
  delay = 0;
  camera = nullptr;
}

}  // namespace zov::game::app
