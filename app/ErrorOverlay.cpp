/*
 * Draws a message from a text table over a darkened screen with an icon. The constructor builds
 * the fixed part once, as two screen polygons on a camera of its own, and keeps the text object
 * and the table beside it. Show and ShowText only store a message through SetMessage; Draw renders
 * it and clears it, so without a new call before the next Draw nothing appears.
 */
#include "app/ErrorOverlay.h"

#include <vector>

#include "gamedata/TextDatabase.h"
#include "hud/TextObject.h"
#include "scene/NiCamera.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiStream.h"
#include "scene/NiTexturingProperty.h"
#include "shell/App.h"

namespace zov::game::app {

namespace {

constexpr ni::NiColor kBlack{0.0f, 0.0f, 0.0f};
constexpr ni::NiColor kWhite{1.0f, 1.0f, 1.0f};

ni::NiPointer<ni::NiMaterialProperty> Material(const ni::NiColor& color, float alpha) {
  auto material = ni::NiNew<ni::NiMaterialProperty>();
  // One color fills all four terms, so callers choose only a color and an opacity.
  material->ambient = material->diffuse = material->specular = material->emissive = color;
  material->shininess = 0.0f;
  material->alpha = alpha;
  return material;
}

ni::NiPointer<ni::NiAlphaProperty> Blending() {
  auto alpha = ni::NiNew<ni::NiAlphaProperty>();
  alpha->flags = 0xED;  // source alpha over the frame
  return alpha;
}

// Gives null when the reader is unset, the file cannot be read or the stream is empty. The
// returned pointer holds its own reference, so the texture outlives the local stream.
ni::NiPointer<ni::NiSourceTexture> LoadIconTexture(const FileReader& reader) {
  std::vector<std::uint8_t> bytes;
  if (!reader || !reader("HUD\\ErrorIcon.nif", bytes)) return nullptr;
  ni::NiStream stream;
  if (!stream.Load(bytes.data(), bytes.size()) || stream.GetTopLevelLinkIds().empty()) return nullptr;
  return stream.ResolveLinkAs<ni::NiSourceTexture>(stream.GetTopLevelLinkIds().front());
}

}  // namespace

ErrorOverlay* GetErrorOverlay(const App& app) { return dynamic_cast<ErrorOverlay*>(app.errorOverlay.get()); }

ErrorOverlay::ErrorOverlay(App& appIn) : app(&appIn) {
  ni::NiRenderer* renderer = app->services.renderer;
  camera = ni::NiNew<ni::NiCamera>();
  camera->SetFrustum(ni::NiFrustum{});
  camera->renderer = renderer;
  camera->UpdateDownward(0.0f, true);

  text.reset(TextObject::Create(0, app->services.readFile, renderer));
  if (text) {
    text->SetRenderer(renderer);
    text->wordWrap = true;
    text->scaleX = 1.2f;
    text->scaleY = 1.4f;
    text->hAlign = 0;
    text->defaultWrapWidth = 0.4f;
  }

  // Screen polygons use coordinates from 0 to 1 with y pointing up, so these corners cover the
  // whole screen.
  const ni::NiPoint3 corners[4] = {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}};
  backdrop = ni::NiNew<ni::NiScreenPolygon>(4, corners, nullptr, nullptr);
  auto vertexColor = ni::NiNew<ni::NiVertexColorProperty>();
  vertexColor->sourceMode = 0;
  backdrop->AttachProperty(vertexColor.Get());
  backdropAlpha = Blending();
  backdrop->AttachProperty(backdropAlpha.Get());
  // Black at 0.75 leaves a quarter of the frame's brightness: a channel value of 200 shows as 50.
  backdropMaterial = Material(kBlack, 0.75f);
  backdrop->AttachProperty(backdropMaterial.Get());
  camera->AddScreenPolygon(backdrop.Get());

  // 128 x 110 pixels at (256, 110) of the 640 x 480 grid.
  const float left = 256.0f / 640.0f;
  const float right = (256.0f + 128.0f) / 640.0f;
  // Pixel rows count down from the top while polygon y counts up, hence the subtraction: row 110
  // becomes about 0.771 and row 220 about 0.542. The columns need no flip and give 0.4 and 0.6.
  const float top = 1.0f - 110.0f / 480.0f;
  const float bottom = 1.0f - (110.0f + 110.0f) / 480.0f;
  const ni::NiPoint3 iconCorners[4] = {{left, bottom, 0.0f}, {right, bottom, 0.0f}, {right, top, 0.0f}, {left, top, 0.0f}};
  // Texture rows run downwards, so the bottom corners, listed first, take the coordinate 1.
  const ni::NiTexCoord iconCoords[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
  icon = ni::NiNew<ni::NiScreenPolygon>(4, iconCorners, iconCoords, nullptr);
  icon->anchor = ni::NiScreenPolygon::kAnchorCenter;
  auto texturing = ni::NiNew<ni::NiTexturingProperty>();
  texturing->applyMode = 2;  // modulate
  // If the texture cannot be loaded, the icon polygon is still added, only without a base map.
  if (ni::NiPointer<ni::NiSourceTexture> texture = LoadIconTexture(app->services.readFile)) {
    ni::NiTexturingProperty::MapRecord base;
    base.texture = texture;
    texturing->SetMap(ni::NiTexturingProperty::kBaseMap, base);
  }
  icon->AttachProperty(texturing.Get());
  icon->AttachProperty(Material(kWhite, 1.0f).Get());
  icon->AttachProperty(Blending().Get());
  camera->AddScreenPolygon(icon.Get());

  if (app->textDatabase) table = app->textDatabase->Get("Language/XBOXERROR.ldb");
}

ErrorOverlay::~ErrorOverlay() = default;

// A null or unknown key clears an earlier message, but without a table or text database the
// message is left as it was. True guarantees that message holds a string, which Show relies on
// when it dereferences it.
bool ErrorOverlay::SetMessage(const char* key) {
  if (table == nullptr || app == nullptr || !app->textDatabase) return false;
  message.reset();
  if (key == nullptr || app->textDatabase->FindEntry(key, table) == nullptr) return false;
  message = app->textDatabase->Lookup(key, table);
  return true;
}

// The digit is written into the overlay's own copy, so the table's text keeps its "#" for the next
// call. With number 3, "pad #" becomes "pad 3". Only 0 to 9 give a digit; 10 would give a colon.
void ErrorOverlay::Show(const char* key, int number) {
  if (!SetMessage(key)) return;
  const std::size_t hash = message->find(u'#');
  if (hash != std::u16string::npos) (*message)[hash] = static_cast<char16_t>(u'0' + number);
}

void ErrorOverlay::ShowText(const char* key) { SetMessage(key); }

void ErrorOverlay::Draw() {
  if (!message) return;
  // The polygons go first so that the text lands on top of the dimmed screen.
  camera->DrawScene(nullptr);
  if (text) {
    text->penX = 0.5f;
    text->penY = 0.5f;
    text->defaultWrapWidth = 0.4f;
    // The string is added anew for each message and cleared after drawing; without the Clear
    // below, strings would pile up from frame to frame.
    text->AddString(*message, 0.5f, 0.5f, 0.4f, -1.0f, nullptr);
    text->Update();
    text->Draw();
    text->Clear();
  }
  message.reset();
}

}  // namespace zov::game::app
