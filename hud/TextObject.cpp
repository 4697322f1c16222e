/*
 * Lays strings out as textured glyph quads and keeps each as a shape of its own in a scene graph.
 * AddString runs LayoutText into a reused buffer, moves the result into new geometry, attaches it
 * and returns the id that RemoveString takes. Edits raise the changed flag; for an unbound object
 * Update must run before Draw to refresh the root and camera, and it lowers the flag again. After
 * Bind the camera and root come from an outside scene, and Update, SetRenderer and SetAnchor leave
 * that camera alone.
 */
#include "hud/TextObject.h"

#include <algorithm>

#include "base/ReportNotPorted.h"
#include "hud/Font.h"
#include "scene/NiCamera.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiNode.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiTexturingProperty.h"
#include "shell/LogicalScreen.h"

namespace zov::game {

namespace {

// Bit 0 of an object's flags: not drawn.
constexpr std::uint16_t kHiddenFlag = 0x1;

// Advance of a glyph w pixels wide: the 640 / w quotient is an integer division.
float Advance(float scaleX, std::uint16_t width) { return scaleX / static_cast<float>(640 / width); }

// Shifts the last `quads` quads ending at quad `end` by the line's alignment.
void AlignLine(TextLayout& layout, std::int32_t hAlign, int end, int quads, float lineWidth) {
  float shift = 0.0f;
  if (hAlign == 0) {
    shift = -lineWidth / 2.0f;
  } else if (hAlign == 2) {
    shift = -lineWidth;
  } else {
    return;
  }
  for (int v = 4 * (end - quads); v < 4 * end; ++v) layout.positions[static_cast<std::size_t>(v)].z += shift;
}

void UpdateObject(ni::NiAVObject& object) {
  object.UpdateProperties();
  object.UpdateEffects();
  object.UpdateDownward(0.0f, true);
}

}  // namespace

TextObject::TextObject() = default;
TextObject::~TextObject() = default;

TextObject* TextObject::Create(int fontIndex, const FileReader& fileReader, ni::NiRenderer* renderer) {
  if (fontIndex != 0) {
    ReportNotPorted("TextObject::Create: fonts other than 0 (Font::Load 0x00098630's table 0x00098A04)");
    return nullptr;
  }
  Font* font = Font::Find(0);
  if (font != nullptr) {
    ++font->useCount;
  } else {
    font = Font::Load(0, fileReader);
  }
  if (!font->loaded) return nullptr;

  // The unique_ptr frees the object if the glyph table fails to load; on success the caller
  // receives the bare pointer and owns it.
  auto text = std::make_unique<TextObject>();
  text->fontTexture = font->texture;
  text->texturing = ni::NiNew<ni::NiTexturingProperty>();
  text->texturing->applyMode = 2;  // modulate
  if (font->texture) {
    text->texturing->SetBaseTexture(font->texture.Get());
    text->texturing->maps[0].clampMode = 3;   // wrap both ways
    text->texturing->maps[0].filterMode = 2;  // trilinear
  }
  if (!text->LoadGlyphTable(font->glyphBytes)) return nullptr;

  text->camera = ni::NiNew<ni::NiCamera>();
  // Looking along +x from 10 units away: the text plane x = 0 shows z 0..1 across and y
  // 0..1 up.
  text->camera->SetFrustum({0.0f, 0.1f, 0.1f, 0.0f, 1.0f, 100.0f});
  text->camera->viewport = {0.0f, 1.0f, 1.0f, 0.0f};
  text->camera->local.translation = {-10.0f, 0.0f, 0.0f};
  text->camera->local.rotation = ni::NiMatrix3::Identity();

  text->root = ni::NiNew<ni::NiNode>();
  auto alpha = ni::NiNew<ni::NiAlphaProperty>();
  alpha->flags = 0xED;  // source alpha over the screen
  text->root->AttachProperty(alpha.Get());

  text->nextId = 1;
  // This needs the root made above, since it returns at once without one. It also creates the
  // root's depth property.
  text->SetDepthTest(false);
  text->changed = true;
  text->camera->renderer = renderer;
  text->camera->UpdateDownward(0.0f, true);
  text->anchor = 3;
  if (app::LogicalScreenWidth != 640) text->SetFrustumForAnchor();
  return text.release();
}

bool TextObject::LoadGlyphTable(const std::vector<std::uint8_t>& bytes) { return glyphs.Load(bytes); }

// The anchor is stored even when the camera is left as it is.
void TextObject::SetAnchor(std::uint8_t newAnchor) {
  anchor = newAnchor;
  if (app::LogicalScreenWidth == 640 || bound || !camera) return;
  SetFrustumForAnchor();
}

void TextObject::SetFrustumForAnchor() {
  if (!camera) return;
  // At a logical width of 960, r is 1.5 and the window 0.15 wide, while the text area stays at 0
  // to 0.1. Anchor 2 opens the window from -0.05 to 0.1, which puts the text at the right; anchor
  // 3 from -0.025 to 0.125, which centres it; otherwise it runs from 0 to 0.15.
  const float r = static_cast<float>(app::LogicalScreenWidth) / 640.0f;
  float d = 0.0f;
  if (anchor == 2) {
    d = -(r - 1.0f) * 0.1f;
  } else if (anchor == 3) {
    d = -(r - 1.0f) * 0.05f;
  }
  camera->SetFrustum({d, 0.1f * r + d, 0.1f, 0.0f, 1.0f, 100.0f});
  camera->UpdateDownward(0.0f, true);
  changed = true;
}

// Walks the text once with a pen (cx, cy), writing a quad for each visible glyph and aligning each
// line as it closes. It reads the layout settings from `fields` and writes only to `layout`, whose
// counts are meaningful only when it returns true.
bool TextObject::LayoutText(const GlyphTable& table, const TextObject& fields, std::u16string_view text, float x,
                            float y, float wrapWidth, TextLayout& layout, bool toNode) {
  layout.text.clear();
  layout.vertexCount = 0;
  layout.triangleCount = 0;
  layout.empty = false;
  layout.nextPenX = 0.0f;
  layout.nextPenY = 0.0f;
  // The negated form also turns away NaN, which fails both comparisons.
  if (!toNode && (!(x >= 0.0f && x <= 1.0f) || !(y >= 0.0f && y <= 1.0f))) return false;
  const std::size_t end = text.find(u'\0');
  layout.text.assign(text.substr(0, end));
  const std::size_t n = layout.text.size();
  if (n == 0 || n > kMaxCharacters) return false;
  // A width of 0 means up to the right edge: x = 0.25 leaves 0.75.
  if (wrapWidth == 0.0f) wrapWidth = 1.0f - x;
  const std::uint16_t lineHeight = table.LineHeight();
  const std::uint16_t spaceAdvance = table.SpaceAdvance();
  // A line height of 0 would divide by zero in the line step below.
  if (lineHeight == 0 || lineHeight > GlyphTable::kMaxLineHeight) return false;
  if (GlyphTable::IsMissingWidth(spaceAdvance)) return false;

  // Room for the worst case, one quad per character; the counts are lowered at the end when blanks
  // or line breaks made none.
  layout.positions.resize(4 * n);
  layout.textureCoords.resize(4 * n);
  layout.vertexCount = static_cast<std::uint16_t>(4 * n);
  layout.triangleCount = static_cast<std::uint16_t>(2 * n);

  const float scaleX = fields.scaleX;
  // The quotient is an integer here too: a line height of 18 gives 480 / 18 = 26, so a scaleY of
  // 0.8 steps by 0.8 / 26.
  const float lineH = fields.scaleY / static_cast<float>(480 / lineHeight);
  const float textureWidth = table.TextureWidth();
  const float textureHeight = table.TextureHeight();
  float cx = x, cy = y;
  int quads = 0, quadsInLine = 0, breaks = 0;
  float lineWidth = 0.0f;
  std::size_t lineStart = 0;
  auto endLine = [&](std::size_t next) {
    // Alignment has to come first, because it needs the width and quad count that are reset below.
    AlignLine(layout, fields.hAlign, quads, quadsInLine, lineWidth);
    cx = x;
    cy -= lineH;
    quadsInLine = 0;
    lineWidth = 0.0f;
    ++breaks;
    lineStart = next;
  };

  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = layout.text[i];
    if (c == u'\n') {
      endLine(i + 1);
      continue;
    }
    if (c == u' ') {
      bool broke = false;
      if (fields.wordWrap) {
        // A centred line is laid out from x and later moved left by half its width, so wrapWidth
        // counts to each side: x = 0.5 and wrapWidth = 0.5 allow 0.5 to 1.5, which ends up as 0 to
        // 1.
        const float limit = fields.hAlign == 0 ? x + 2.0f * wrapWidth : x + wrapWidth;
        float s = cx;
        for (std::size_t j = i + 1; j < n && layout.text[j] != u' '; ++j) {
          // The test comes before each letter's advance is added, so a last letter may cross the
          // limit without a break. With limit 1.0, pen 0.75 and advances of 0.125, a two-letter
          // word stays and a three-letter word moves down. Breaks are made only at spaces, so a
          // word is not split.
          if (s >= limit) {
            endLine(i + 1);  // the space is dropped
            broke = true;
            break;
          }
          const std::uint16_t w = table.GlyphAt(static_cast<std::uint8_t>(layout.text[j] & 0xFF)).width;
          if (!GlyphTable::IsMissingWidth(w)) s += Advance(scaleX, w);
        }
      }
      if (!broke) {
        // A space moves the pen but makes no quad, so quads can be fewer than characters.
        const float advance = Advance(scaleX, spaceAdvance);
        cx += advance;
        lineWidth += advance;
      }
      continue;
    }
    // Only the low byte picks the glyph: U+0141 takes the entry of 0x41.
    GlyphTable::Glyph glyph = table.GlyphAt(static_cast<std::uint8_t>(c & 0xFF));
    std::uint16_t w = glyph.width;
    if (GlyphTable::IsMissingWidth(w)) {
      layout.text[i] = u' ';
      glyph = table.GlyphAt(32);
      // When the space glyph has no width either, 10 pixels stand in, an advance of scaleX / 64.
      w = GlyphTable::IsMissingWidth(glyph.width) ? 10 : glyph.width;
    }
    const float tu = glyph.u / textureWidth;
    const float tv = glyph.v / textureHeight;
    const float tw = glyph.width / textureWidth;
    const float th = glyph.height / textureHeight;
    // A glyph with no size makes no quad and leaves the pen where it is.
    if (tw == 0.0f && th == 0.0f) continue;
    const float advance = Advance(scaleX, w);
    ni::NiPoint3* p = &layout.positions[4 * static_cast<std::size_t>(quads)];
    ni::NiTexCoord* t = &layout.textureCoords[4 * static_cast<std::size_t>(quads)];
    // Corners run top left, bottom left, bottom right, top right; the pen's y is the top edge of
    // the line. The texture coordinates below follow the same order.
    p[0] = {0.0f, cy, cx};
    p[1] = {0.0f, cy - lineH, cx};
    p[2] = {0.0f, cy - lineH, cx + advance};
    p[3] = {0.0f, cy, cx + advance};
    t[0] = {tu, tv};
    t[1] = {tu, tv + th};
    t[2] = {tu + tw, tv + th};
    t[3] = {tu + tw, tv};
    // Tracking shortens the step to the next glyph, while the quad keeps its full width.
    lineWidth += advance - fields.tracking;
    cx += advance - fields.tracking;
    ++quadsInLine;
    ++quads;
  }
  // The last line usually has no newline to close it, so it is aligned here.
  if (lineStart < n) AlignLine(layout, fields.hAlign, quads, quadsInLine, lineWidth);

  const auto vertices = static_cast<std::size_t>(4 * quads);
  // Lifts the block so that its last line starts at y. With y = 0.2, two breaks and a line step of
  // 0.05, the line tops lie at 0.3, 0.25 and 0.2, and the next string starts at 0.35, directly
  // above.
  if (fields.flowMode == 4) {
    for (std::size_t v = 0; v < vertices; ++v) layout.positions[v].y += static_cast<float>(breaks) * lineH;
    layout.nextPenX = x;
    layout.nextPenY = y + static_cast<float>(breaks + 1) * lineH;
  } else if (fields.flowMode == 0) {
    // Half the lift spreads the lines evenly about the first line's place, and the pen returns to
    // the start.
    for (std::size_t v = 0; v < vertices; ++v) layout.positions[v].y += static_cast<float>(breaks) * lineH / 2.0f;
    layout.nextPenX = x;
    layout.nextPenY = y;
  } else if (fields.flowMode == 3) {
    // The pen stays behind the last glyph, so the next string can carry on from there.
    layout.nextPenX = cx;
    layout.nextPenY = cy;
  } else {
    layout.nextPenX = x;
    layout.nextPenY = y;
  }
  if (quads == 0) {
    // Text made only of blanks keeps the full counts set earlier; AddString still builds a shape
    // for it and uses this mark to hide it.
    layout.empty = true;
  } else {
    layout.vertexCount = static_cast<std::uint16_t>(4 * quads);
    layout.triangleCount = static_cast<std::uint16_t>(2 * quads);
  }
  return true;
}

std::uint16_t TextObject::AddString(std::u16string_view text, float x, float y, float wrapWidth, float alpha,
                                    ni::NiNode* node) {
  if (alpha == -1.0f) alpha = defaultAlpha;
  if (!LayoutText(glyphs, *this, text, x, y, wrapWidth, layout_, node != nullptr)) return 0;
  const std::uint16_t id = nextId;
  // The id wraps from 0xFFFF to 1, because 0 tells the caller that the layout failed.
  nextId = id == 0xFFFF ? 1 : static_cast<std::uint16_t>(id + 1);

  const std::size_t characters = layout_.text.size();
  auto data = ni::NiNew<ni::NiTriShapeData>();
  data->vertexCount = layout_.vertexCount;
  // The arrays are trimmed to the quads in use and then moved out; the next LayoutText sizes them
  // afresh.
  layout_.positions.resize(layout_.vertexCount);
  layout_.textureCoords.resize(layout_.vertexCount);
  data->vertices = std::move(layout_.positions);
  data->textureSetCount = 1;
  data->textureCoords = std::move(layout_.textureCoords);
  data->triangleCount = layout_.triangleCount;
  // Indices are made for every character, but triangleCount covers only the quads, which are
  // packed at the front. "a b" gets 18 indices, and the first 12 serve its 4 triangles.
  data->triangleList.resize(6 * characters);
  for (std::size_t k = 0; k < characters; ++k) {
    // With kMaxCharacters the last base is 65528 and its highest index 65531, which still fits 16
    // bits.
    const auto base = static_cast<std::uint16_t>(4 * k);
    std::uint16_t* tri = &data->triangleList[6 * k];
    tri[0] = base;
    tri[1] = static_cast<std::uint16_t>(base + 1);
    tri[2] = static_cast<std::uint16_t>(base + 2);
    tri[3] = base;
    tri[4] = static_cast<std::uint16_t>(base + 2);
    tri[5] = static_cast<std::uint16_t>(base + 3);
  }
  data->modelBound = {{0.0f, 0.0f, 0.0f}, 100000.0f};  // text is never culled

  auto shape = ni::NiNew<ni::NiTriShape>();
  shape->data = data;
  if (layout_.empty) shape->flags |= kHiddenFlag;
  if (texturing) shape->AttachProperty(texturing.Get());
  auto material = ni::NiNew<ni::NiMaterialProperty>();
  material->ambient = {1.0f, 1.0f, 1.0f};
  material->diffuse = {1.0f, 1.0f, 1.0f};
  material->specular = {0.0f, 0.0f, 0.0f};
  // The text colour goes in as emissive, the only part the vertex colour property below lets
  // count. Later changes to `color` reach only strings added afterwards.
  material->emissive = color;
  material->shininess = 4.0f;
  material->alpha = alpha;
  shape->AttachProperty(material.Get());
  auto vertexColor = ni::NiNew<ni::NiVertexColorProperty>();
  vertexColor->sourceMode = 0;    // ignore vertex colours
  vertexColor->lightingMode = 0;  // emissive only
  shape->AttachProperty(vertexColor.Get());
  UpdateObject(*shape);
  auto alphaProperty = ni::NiNew<ni::NiAlphaProperty>();
  alphaProperty->flags = 0xED;
  shape->properties.insert(shape->properties.begin(), ni::NiPointer<ni::NiProperty>(alphaProperty.Get()));
  // The property list has changed since the first update, so the shape is updated again.
  UpdateObject(*shape);

  // A failed layout returns before this point, so the pen then keeps its old place.
  penX = layout_.nextPenX;
  penY = layout_.nextPenY;
  if (bound && node != nullptr) {
    AttachInOrder(*node, shape.Get());
    // Update does nothing for a bound object, so the node is refreshed at once.
    node->UpdateDownward(0.0f, true);
  } else if (root) {
    AttachInOrder(*root, shape.Get());
  }
  changed = true;
  ++stringCount;
  strings.insert(strings.begin(), StringEntry{id, shape});
  return id;
}

// The strings of one node share its sort key, and the renderer draws equal keys in the order
// the scene walk meets them, that is in slot order: a node's strings keep the slots in the
// order they were added. Strings come and go with every showing of a menu, so the new one
// takes an empty slot where there is one and then changes places with each of this object's
// strings in a later slot (they stand in that order already), so a node whose strings come
// and go keeps no more slots than it had children and its other children keep theirs.
void TextObject::AttachInOrder(ni::NiNode& node, ni::NiTriShape* shape) {
  node.AttachChild(shape, true);
  const auto ours = [this](const ni::NiAVObject* child) {
    return std::any_of(strings.begin(), strings.end(), [child](const StringEntry& e) { return e.shape.Get() == child; });
  };
  std::uint32_t at = 0;
  while (node.GetAt(at) != shape) ++at;
  // If A and B are this object's strings and x is another child, slots [new, A, x, B] become [A,
  // new, x, B] and then [A, B, x, new]; x is never moved.
  for (std::uint32_t later = at + 1; later < node.GetArrayCount(); ++later) {
    const ni::NiAVObject* child = node.GetAt(later);
    if (child == nullptr || !ours(child)) continue;
    node.SwapSlots(at, later);
    at = later;
  }
}

std::uint16_t TextObject::AddStringToNode(std::u16string_view text, ni::NiNode* node, float alpha, float wrapWidth) {
  // defaultWrapWidth starts at 0, which LayoutText, given x = 0, turns into a width of 1.
  if (wrapWidth == -1.0f) wrapWidth = defaultWrapWidth;
  return AddString(text, 0.0f, 0.0f, wrapWidth, alpha, node);
}

bool TextObject::RemoveString(std::uint16_t id) {
  changed = true;
  for (auto it = strings.begin(); it != strings.end(); ++it) {
    if (it->id != id) continue;
    // The shape is detached through its own parent, because strings may hang under different
    // nodes. This comes before the erase, which drops the entry's reference.
    if (it->shape && it->shape->GetParent() != nullptr) it->shape->GetParent()->DetachChild(it->shape.Get());
    strings.erase(it);
    --stringCount;
    return true;
  }
  return false;
}

void TextObject::Clear() {
  // Only this object's shapes are detached, so other children of the nodes remain. nextId runs on,
  // so the ids just dropped are not handed out again straight away.
  if (!root) return;
  for (StringEntry& entry : strings) {
    if (entry.shape && entry.shape->GetParent() != nullptr) entry.shape->GetParent()->DetachChild(entry.shape.Get());
  }
  strings.clear();
  stringCount = 0;
  changed = true;
}

void TextObject::Update() {
  if (bound || !changed || !root || !camera) return;
  UpdateObject(*root);
  camera->UpdateDownward(0.0f, true);
  changed = false;
}

void TextObject::Draw() {
  if (stringCount == 0 || !camera) return;
  camera->DrawScene(root.Get());
}

void TextObject::SetRenderer(ni::NiRenderer* renderer) {
  if (bound || !camera) return;
  camera->renderer = renderer;
  camera->UpdateDownward(0.0f, true);
}

void TextObject::SetDepthTest(bool enabled) {
  if (!root) return;
  ni::NiZBufferProperty* depth = nullptr;
  // An existing depth property on the root is reused, so repeated calls do not add more.
  for (const ni::NiPointer<ni::NiProperty>& property : root->properties) {
    depth = dynamic_cast<ni::NiZBufferProperty*>(property.Get());
    if (depth != nullptr) break;
  }
  if (depth == nullptr) {
    auto made = ni::NiNew<ni::NiZBufferProperty>();
    made->flags = 3;  // test and write
    made->testFunction = 3;
    root->properties.insert(root->properties.begin(), ni::NiPointer<ni::NiProperty>(made.Get()));
    depth = made.Get();
  }
  if (enabled) {
    depth->flags = static_cast<std::uint16_t>(depth->flags | 1);
  } else {
    // Only the test bit is cleared: flags of 3 become 2, so depth is still written.
    depth->flags = static_cast<std::uint16_t>(depth->flags & ~1);
  }
  changed = true;
}

void TextObject::Bind(ni::NiCamera* outsideCamera, ni::NiNode* node) {
  // Nothing here lowers this flag again. Strings added earlier stay under their old parent.
  bound = true;
  camera = outsideCamera;
  root = node;
  // This must follow the assignment of root, since it changes the depth property of the node just
  // bound.
  SetDepthTest(true);
}

}  // namespace zov::game
