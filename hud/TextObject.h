#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hud/GlyphTable.h"
#include "scene/NiMath.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiCamera;
class NiNode;
class NiRenderer;
class NiSourceTexture;
class NiTexturingProperty;
class NiTriShape;
}  // namespace zov::ni

namespace zov::game {

// One string laid out as glyph quads: four vertices and four texture coordinates per quad.
struct TextLayout {
  std::u16string text;  // up to the first NUL; missing glyphs replaced by spaces
  std::vector<ni::NiPoint3> positions;
  std::vector<ni::NiTexCoord> textureCoords;
  std::uint16_t vertexCount = 0;
  std::uint16_t triangleCount = 0;
  bool empty = false;
  float nextPenX = 0.0f;
  float nextPenY = 0.0f;
};

// Strings in the game's font on the 640 x 480 grid of the 4:3 text area, (0, 0) at the
// bottom left. Each string is one triangle shape under the root, drawn through an own
// screen camera anchored on a wider screen, or, bound, through a menu scene's camera and
// node. Owners set the public layout fields directly.
class TextObject {
 public:
  using FileReader = std::function<bool(const std::string&, std::vector<std::uint8_t>&)>;
  // The longest text a string takes: 4 vertices per character must fit 16-bit indices.
  static constexpr std::size_t kMaxCharacters = 16383;

  // Null for a font other than 0, a font that is not loaded or a short glyph table.
  static TextObject* Create(int fontIndex, const FileReader& fileReader, ni::NiRenderer* renderer);

  TextObject();
  ~TextObject();
  TextObject(const TextObject&) = delete;
  TextObject& operator=(const TextObject&) = delete;

  bool LoadGlyphTable(const std::vector<std::uint8_t>& bytes);
  // Returns the new string's id (never 0), or 0 when the layout fails. alpha -1 takes
  // defaultAlpha. A node attaches the shape there when bound; unbound it only lifts the
  // position's range check.
  std::uint16_t AddString(std::u16string_view text, float x, float y, float wrapWidth, float alpha, ni::NiNode* node);
  // wrapWidth -1 takes defaultWrapWidth.
  std::uint16_t AddStringToNode(std::u16string_view text, ni::NiNode* node, float alpha, float wrapWidth);
  bool RemoveString(std::uint16_t id);
  void Clear();
  void Update();
  void Draw();
  void SetRenderer(ni::NiRenderer* renderer);
  void SetDepthTest(bool enabled);
  void Bind(ni::NiCamera* outsideCamera, ni::NiNode* node);
  // 1 left, 2 right, 3 centre: where the 4:3 text area stands on a wider logical screen.
  void SetAnchor(std::uint8_t newAnchor);

  static bool LayoutText(const GlyphTable& table, const TextObject& fields, std::u16string_view text, float x,
                         float y, float wrapWidth, TextLayout& layout, bool toNode);

  struct StringEntry {
    std::uint16_t id = 0;
    ni::NiPointer<ni::NiTriShape> shape;
  };

  ni::NiPointer<ni::NiCamera> camera;
  bool bound = false;
  std::uint8_t anchor = 3;
  float tracking = 0.0f;
  static constexpr float defaultAlpha = 1.0f;
  float scaleX = 1.0f;
  float scaleY = 0.8f;
  std::int32_t hAlign = 1;    // 0 centre, 1 left, 2 right
  std::int32_t flowMode = 3;  // 4 stacks upward, 0 centres the block vertically, 3 continues
  bool wordWrap = true;
  ni::NiPointer<ni::NiTexturingProperty> texturing;
  ni::NiPointer<ni::NiNode> root;
  GlyphTable glyphs;
  std::uint16_t nextId = 1;
  float penX = 0.1f;
  float penY = 0.5f;
  float defaultWrapWidth = 0.0f;
  ni::NiColor color{1.0f, 1.0f, 1.0f};
  bool changed = false;
  ni::NiPointer<ni::NiSourceTexture> fontTexture;
  std::int32_t stringCount = 0;
  std::vector<StringEntry> strings;  // newest first

 private:
  void SetFrustumForAnchor();
  // Attaches a new string's shape under `node` after this object's strings there.
  void AttachInOrder(ni::NiNode& node, ni::NiTriShape* shape);
  TextLayout layout_;  // reused by every AddString
};

}  // namespace zov::game
