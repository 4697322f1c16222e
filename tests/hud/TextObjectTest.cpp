/*
 * Checks text layout and the scene objects built from it, using the test font, whose sizes make
 * expected positions easy to work out. A test usually gets a new TextObject from MakeText, adds
 * strings and reads the geometry back by the returned id, where 0 means no string was made. A
 * drawn glyph takes four vertices and two triangles, z grows to the right and y grows upward,
 * while a plain space only advances. Later tests cover failed creation, the shared font registry,
 * binding to an outside node and the order of child slots. The served font files and the logical
 * screen width are global, so a test that changes them relies on the next UseFont call or on its
 * own last line to restore them.
 */
#include "hud/TextObject.h"

#include <gtest/gtest.h>

#include <functional>

#include "hud/Font.h"
#include "shell/LogicalScreen.h"
#include "tests/hud/HudTestSupport.h"

namespace zov::game {
namespace {

using test::Files;
using test::StringData;
using test::UseFont;

// The test font at the default scale: glyphs and spaces advance 16 / 640 of the text area,
// lines are 0.8 / (480 / 24) high.
constexpr float kAdvance = 0.025f;
constexpr float kLineH = 0.04f;

// Calls UseFont first so that font files changed by an earlier test do not carry over. The caller
// owns the object that Create returns, and it is null when the font cannot be used.
std::unique_ptr<TextObject> MakeText() {
  UseFont();
  return std::unique_ptr<TextObject>(TextObject::Create(0, nullptr, nullptr));
}

// One string laid out on a new object. An empty configure keeps the default fields, and check
// receives the id from AddString, which is 0 when the string was refused.
struct LayoutCase {
  const char* name;
  std::function<void(TextObject&)> configure;
  std::u16string text;
  float x, y, wrapWidth;
  std::function<void(TextObject&, std::uint16_t id)> check;
};

TEST(TextObjectTest, LayoutCases) {
  const LayoutCase cases[] = {
      {"spaces only: a string, hidden", {}, u"   ", 0.1f, 0.5f, 0.0f,
       [](TextObject& t, std::uint16_t id) {
         EXPECT_NE(id, 0);
         EXPECT_EQ(t.stringCount, 1);
         // Nothing is drawn for spaces, yet the string still gets an id and a shape, so it can be
         // removed like any other.
         EXPECT_TRUE(t.strings.front().shape->flags & 1);
       }},
      {"leading NUL", {}, std::u16string(u"\0AB", 3), 0.1f, 0.5f, 0.0f,
       [](TextObject& t, std::uint16_t id) {
         // Text ends at the first NUL, so this string is empty although its length is 3. The
         // explicit length in the case keeps the NUL from cutting the literal short.
         EXPECT_EQ(id, 0);
         EXPECT_EQ(t.stringCount, 0);
       }},
      {"id 65535 then 1", [](TextObject& t) { t.nextId = 0xFFFF; }, u"A", 0.1f, 0.5f, 0.0f,
       [](TextObject& t, std::uint16_t id) {
         EXPECT_EQ(id, 0xFFFF);
         // The id counter skips 0 when it wraps, because 0 is the value returned for failure.
         EXPECT_EQ(t.AddString(u"B", 0.1f, 0.5f, 0.0f, -1.0f, nullptr), 1);
       }},
      {"line feed: B one line below A at the same x", {}, u"A\nB", 0.2f, 0.5f, 0.0f,
       [](TextObject& t, std::uint16_t id) {
         const auto* d = StringData(t, id);
         // Two glyphs of two triangles each: the line feed adds no quad. Vertex 4 is therefore the
         // first vertex of B.
         ASSERT_EQ(d->triangleCount, 4);
         EXPECT_FLOAT_EQ(d->vertices[4].z, d->vertices[0].z);
         EXPECT_FLOAT_EQ(d->vertices[4].y, 0.5f - kLineH);
       }},
      {"wrap drops the breaking space", [](TextObject& t) { t.hAlign = 2; }, u"AB CD", 0.5f, 0.5f, 0.05f,
       [](TextObject& t, std::uint16_t id) {
         const auto* d = StringData(t, id);
         // Four letters make eight triangles. The width 0.05 holds exactly two advances, so the
         // line breaks after AB, and vertex 8 begins C.
         ASSERT_EQ(d->triangleCount, 8);
         // Right-aligned on 0.5: both lines are two glyphs wide, the space counted in neither.
         EXPECT_NEAR(d->vertices[0].z, 0.5f - 2 * kAdvance, 1e-6f);
         EXPECT_NEAR(d->vertices[8].z, 0.5f - 2 * kAdvance, 1e-6f);
         EXPECT_NEAR(d->vertices[8].y, 0.5f - kLineH, 1e-6f);
       }},
      {"centred lines wrap at x + 2W", [](TextObject& t) { t.hAlign = 0; }, u"AB CD EF", 0.5f, 0.5f, 0.05f,
       [](TextObject& t, std::uint16_t id) {
         const auto* d = StringData(t, id);
         ASSERT_EQ(d->triangleCount, 12);
         // The first line is five advances wide, 0.125, so it starts at 0.5 - 0.0625 = 0.4375. The
         // right-aligned case above breaks after AB with the same width.
         EXPECT_NEAR(d->vertices[0].z, 0.5f - 5 * kAdvance / 2, 1e-6f);  // "AB CD" centred
         // Six letters are drawn and the inner space has no quad, so E is the fifth quad and
         // starts at vertex 16. EF is 0.05 wide and begins at 0.475.
         EXPECT_NEAR(d->vertices[16].z, 0.5f - kAdvance, 1e-6f);         // "EF" on the next line
         EXPECT_NEAR(d->vertices[16].y, 0.5f - kLineH, 1e-6f);
       }},
      {"flow mode 4 raises the block", [](TextObject& t) { t.flowMode = 4; }, u"A\nB\nC", 0.1f, 0.5f, 0.0f,
       [](TextObject& t, std::uint16_t id) {
         const auto* d = StringData(t, id);
         // The last line stays at the given y and earlier ones stack above it: A is at 0.58, B at
         // 0.54 and C at 0.5.
         EXPECT_NEAR(d->vertices[0].y, 0.5f + 2 * kLineH, 1e-6f);
         EXPECT_NEAR(d->vertices[8].y, 0.5f, 1e-6f);
         // The pen ends one line above the block's top line, at 0.62, and its x returns to the
         // start of the line.
         EXPECT_NEAR(t.penY, 0.5f + 3 * kLineH, 1e-6f);
         EXPECT_FLOAT_EQ(t.penX, 0.1f);
       }},
      {"U+0141 takes glyph 0x41", {}, u"\u0141", 0.1f, 0.5f, 0.0f,
       [](TextObject& t, std::uint16_t id) {
         const auto* d = StringData(t, id);
         // Only the low byte of the character selects the glyph. The fixture's cells are 16 texels
         // apart, so 0x41 lies in column 1, row 4.
         EXPECT_FLOAT_EQ(d->textureCoords[0].u, 16.0f / 256.0f);
         EXPECT_FLOAT_EQ(d->textureCoords[0].v, 64.0f / 256.0f);
       }},
      {"a missing glyph is the space glyph", {}, u"\u0001A", 0.1f, 0.5f, 0.0f,
       [](TextObject& t, std::uint16_t id) {
         const auto* d = StringData(t, id);
         // Unlike a real space, a missing glyph does get a quad, textured from the space's cell at
         // column 0, row 2. That makes A the second quad, one advance to the right.
         ASSERT_EQ(d->triangleCount, 4);
         EXPECT_FLOAT_EQ(d->textureCoords[0].u, 0.0f);
         EXPECT_FLOAT_EQ(d->textureCoords[0].v, 32.0f / 256.0f);
         EXPECT_NEAR(d->vertices[4].z, 0.1f + kAdvance, 1e-6f);
       }},
      {"flow mode 3 continues at the cursor", {}, u"AB", 0.1f, 0.5f, 0.0f,
       [](TextObject& t, std::uint16_t) {
         // After two glyphs the pen stands at 0.15 on the same line, where further text would join
         // on.
         EXPECT_NEAR(t.penX, 0.1f + 2 * kAdvance, 1e-6f);
         EXPECT_FLOAT_EQ(t.penY, 0.5f);
       }},
      {"outside the text area without a node", {}, u"A", 1.5f, 0.5f, 0.0f,
       [](TextObject&, std::uint16_t id) { EXPECT_EQ(id, 0); }},
  };
  // A new object for each case keeps ids, pen position and alignment from leaking into the next
  // one. The trace names the case when a check inside its lambda fails.
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = MakeText();
    ASSERT_NE(text, nullptr);
    if (c.configure) c.configure(*text);
    const std::uint16_t id = text->AddString(c.text, c.x, c.y, c.wrapWidth, -1.0f, nullptr);
    c.check(*text, id);
  }
}

TEST(TextObjectTest, ProcessedTextShowsMissingGlyphsAsSpaces) {
  auto text = MakeText();
  TextLayout layout;
  // The layout is called directly here, without adding a string, to see the processed text that
  // AddString does not return.
  ASSERT_TRUE(TextObject::LayoutText(text->glyphs, *text, u"A\u00E9B", 0.1f, 0.5f, 0.0f, layout, false));
  EXPECT_EQ(layout.text, u"A B");
  // Three quads, because the replaced character is drawn as well.
  EXPECT_EQ(layout.vertexCount, 12);
}

TEST(TextObjectTest, AnchorPlacesTheTextAreaOnAWideScreen) {
  auto text = MakeText();
  // Twice the 640 used elsewhere. The frustum becomes 0.2 wide and the anchor only shifts it: its
  // left edge is -0.1 for anchor 2, -0.05 for anchor 3 and 0 for anchor 1.
  app::LogicalScreenWidth = 1280;
  text->SetAnchor(2);
  EXPECT_NEAR(text->camera->frustum.left, -0.1f, 1e-6f);
  EXPECT_NEAR(text->camera->frustum.right, 0.1f, 1e-6f);
  text->SetAnchor(3);
  EXPECT_NEAR(text->camera->frustum.left, -0.05f, 1e-6f);
  text->SetAnchor(1);
  EXPECT_NEAR(text->camera->frustum.left, 0.0f, 1e-6f);
  EXPECT_NEAR(text->camera->frustum.right, 0.2f, 1e-6f);
  // Made on a wide screen, a text object is centred at once.
  auto centred = MakeText();
  EXPECT_NEAR(centred->camera->frustum.left, -0.05f, 1e-6f);
  // The width is global and outlives this test, and later tests expect 640. A fatal check added
  // above would skip this line when it fails.
  app::LogicalScreenWidth = 640;
}

// Widths that would make the advance infinite count as missing, in the look-ahead too; a
// line height or space advance that would do the same fails the layout.
TEST(TextObjectTest, OversizedTableValuesAreRefused) {
  auto text = MakeText();
  auto table = fixtures::TestFont::Table();
  // 641 is one more than the widest usable glyph, and 0xFFFE is far beyond it. Both letters then
  // turn into spaces in the processed text.
  table.SetGlyph('W', 0, 0, 0xFFFE, 16).SetGlyph('V', 0, 0, 641, 16);
  ASSERT_TRUE(text->glyphs.Load(table.Build()));
  TextLayout layout;
  ASSERT_TRUE(TextObject::LayoutText(text->glyphs, *text, u"AW V", 0.1f, 0.5f, 0.0f, layout, false));
  EXPECT_EQ(layout.text, u"A   ");
  // A word of such glyphs measures nothing, so it never breaks the line; a word of real
  // glyphs does.
  text->wordWrap = true;
  // Quad 1 is the first W, since A is quad 0 and the space has none. It stays on y 0.5 even though
  // the width of 0.04 is less than two normal advances.
  ASSERT_TRUE(TextObject::LayoutText(text->glyphs, *text, u"A WWWW", 0.1f, 0.5f, 0.04f, layout, false));
  EXPECT_FLOAT_EQ(layout.positions[4].y, 0.5f);
  ASSERT_TRUE(TextObject::LayoutText(text->glyphs, *text, u"A MMMM", 0.1f, 0.5f, 0.04f, layout, false));
  EXPECT_FLOAT_EQ(layout.positions[4].y, 0.5f - kLineH);
  // An unusable space advance uses neither.
  const auto tableBytes = [](std::uint16_t lineHeight, std::uint16_t space) {
    auto t = fixtures::TestFont::Table();
    t.SetHeader(256, 256, lineHeight, space);
    return t.Build();
  };
  // Both sides of each limit: a line height of 480 and a space advance of 640 still work, while
  // 481, 641 and zero do not. The first entry spells out std::tuple so that the type of the list
  // can be deduced from it.
  for (const auto& [lineHeight, space, ok] : {std::tuple{24, 16, true}, {0, 16, false}, {481, 16, false},
                                              {480, 16, true}, {24, 0, false}, {24, 641, false}, {24, 640, true}}) {
    ASSERT_TRUE(text->glyphs.Load(tableBytes(static_cast<std::uint16_t>(lineHeight), static_cast<std::uint16_t>(space))));
    // A refused layout shows up as id 0, so comparing the id with 0 gives the expected flag.
    EXPECT_EQ(text->AddString(u"A B", 0.1f, 0.5f, 0.0f, -1.0f, nullptr) != 0, ok) << lineHeight << ' ' << space;
  }
}

TEST(TextObjectTest, StringsRemoveAndClear) {
  auto text = MakeText();
  const std::uint16_t a = text->AddString(u"A", 0.1f, 0.5f, 0.0f, 0.5f, nullptr);
  const std::uint16_t b = text->AddString(u"B", 0.1f, 0.4f, 0.0f, -1.0f, nullptr);
  EXPECT_EQ(text->root->GetChildren().size(), 2u);
  // Cleared by hand, because adding strings may have set it. Only then does the check below show
  // that RemoveString sets the flag even for an id it does not find.
  text->changed = false;
  EXPECT_FALSE(text->RemoveString(77));
  EXPECT_TRUE(text->changed);
  EXPECT_TRUE(text->RemoveString(a));
  EXPECT_EQ(text->strings.size(), 1u);
  EXPECT_EQ(text->strings.front().id, b);
  text->Clear();
  EXPECT_EQ(text->stringCount, 0);
  // Clearing may leave empty slots in the child array, so the check is that no slot holds a shape,
  // not that the array has shrunk.
  for (const auto& child : text->root->GetChildren()) EXPECT_EQ(child, nullptr);
}

TEST(TextObjectTest, StringShapeProperties) {
  auto text = MakeText();
  text->color = {0.2f, 0.4f, 0.6f};  // three different channels, so a swapped pair shows
  const std::uint16_t id = text->AddString(u"A", 0.1f, 0.5f, 0.0f, 0.25f, nullptr);
  const auto& shape = text->strings.front().shape;
  ASSERT_EQ(text->strings.front().id, id);
  ASSERT_FALSE(shape->properties.empty());
  // The alpha property has to be the first in the list, whereas the material may stand anywhere
  // and is searched for by type.
  auto* alpha = dynamic_cast<ni::NiAlphaProperty*>(shape->properties.front().Get());
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->flags, 0xED);
  ni::NiMaterialProperty* material = nullptr;
  for (const auto& p : shape->properties) {
    if (auto* m = dynamic_cast<ni::NiMaterialProperty*>(p.Get())) material = m;
  }
  ASSERT_NE(material, nullptr);
  // The text colour ends up in the emissive channel, and the alpha passed to AddString in the
  // material's alpha.
  EXPECT_EQ(material->emissive, (ni::NiColor{0.2f, 0.4f, 0.6f}));
  EXPECT_FLOAT_EQ(material->alpha, 0.25f);
  const auto* data = StringData(*text, id);
  // The bound is a fixed huge radius and not one measured from the glyph, which is only a fraction
  // of a unit wide.
  EXPECT_EQ(data->modelBound.radius, 100000.0f);
  // The quad is split along the diagonal from vertex 0 to vertex 2, and both triangles start at
  // vertex 0.
  EXPECT_EQ(data->triangleList, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
}

TEST(TextObjectTest, CreateFailures) {
  // Each variant below starts from a copy of these intact files, so a failure has just one cause.
  Files files = fixtures::TestFont::Files();
  EXPECT_EQ(TextObject::Create(1, nullptr, nullptr), nullptr);  // only font 0 exists

  Files shortTable = files;
  // One byte less than the 2570 a glyph table takes.
  shortTable["fonts/Latin1.fnt"].resize(2569);
  UseFont(shortTable);
  EXPECT_EQ(TextObject::Create(0, nullptr, nullptr), nullptr);

  Files noTable = files;
  noTable.erase("fonts/Latin1.fnt");
  UseFont(noTable);
  EXPECT_EQ(TextObject::Create(0, nullptr, nullptr), nullptr);

  // A damaged texture file leaves the text untextured but usable.
  Files badTexture = files;
  badTexture["fonts/Latin1.nif"].resize(40);
  UseFont(badTexture);
  std::unique_ptr<TextObject> text(TextObject::Create(0, nullptr, nullptr));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->fontTexture, nullptr);
  EXPECT_NE(text->AddString(u"OK", 0.1f, 0.5f, 0.0f, -1.0f, nullptr), 0);
}

TEST(TextObjectTest, FontRegistry) {
  Font* font = UseFont();
  ASSERT_TRUE(font->loaded);
  ASSERT_NE(font->texture, nullptr);
  const std::size_t fonts = Font::Registry().size();
  Font::LoadDefault(nullptr);  // font 0 is there: nothing is read
  EXPECT_EQ(Font::Registry().size(), fonts);
  // Compared as a difference, so the result does not depend on how many users the font already
  // has.
  const std::uint16_t uses = font->useCount;
  std::unique_ptr<TextObject> text(TextObject::Create(0, nullptr, nullptr));
  EXPECT_EQ(font->useCount, uses + 1);
  // Load returns a Font object even when it fails, so callers have to test loaded and not the
  // pointer.
  EXPECT_EQ(Font::Load(0, nullptr)->loaded, false);  // no reader, no font
}

TEST(TextObjectTest, BoundTextJoinsTheOutsideNode) {
  auto text = MakeText();
  auto camera = ni::NiNew<ni::NiCamera>();
  auto node = ni::NiNew<ni::NiNode>();
  text->Bind(camera.Get(), node.Get());
  // Bind puts the depth property on the caller's node, ahead of other properties.
  auto* depth = dynamic_cast<ni::NiZBufferProperty*>(node->properties.front().Get());
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(depth->flags & 1, 1);
  const std::uint16_t id = text->AddStringToNode(u"Menu", node.Get(), -1.0f, -1.0f);
  EXPECT_NE(id, 0);
  EXPECT_EQ(node->GetChildren().size(), 1u);
  // Set by hand so that the flag tells whether Update did its work: for a bound text it returns
  // with the flag still raised.
  text->changed = true;
  text->Update();  // bound: the owner updates the scene
  EXPECT_TRUE(text->changed);
}

// Strings of one node share their sort key, so the renderer draws them in the order the scene
// walk meets them: the slots keep the order the strings were added in, while strings that come
// and go (the oldest, or one from the middle, as a HUD's lines change) reuse the slots others
// left. On the own root, and on an outside node whose own child keeps its slot.
TEST(TextObjectTest, ANodesStringsKeepTheOrderTheyWereAddedInAndReuseSlots) {
  for (const bool bound : {false, true}) {
    SCOPED_TRACE(bound ? "outside node" : "own root");
    auto text = MakeText();
    auto camera = ni::NiNew<ni::NiCamera>();
    auto scene = ni::NiNew<ni::NiNode>();
    auto own = ni::NiNew<ni::NiNode>();
    if (bound) {
      text->Bind(camera.Get(), scene.Get());
      scene->AttachChild(own.Get());
    }
    ni::NiNode* node = bound ? scene.Get() : text->root.Get();
    // A null node means the text's own root, so the same steps run in both passes.
    const auto add = [&] { return text->AddString(u"AB", 0.1f, 0.5f, 0.0f, -1.0f, bound ? node : nullptr); };
    // The node's strings in slot order, by id.
    const auto order = [&] {
      std::vector<std::uint16_t> ids;
      for (const auto& child : node->GetChildren()) {
        for (const TextObject::StringEntry& entry : text->strings) {
          // Empty slots are skipped, and the outside node's own child matches no entry, so neither
          // appears in the result.
          if (child != nullptr && entry.shape.Get() == child.Get()) ids.push_back(entry.id);
        }
      }
      return ids;
    };
    std::vector<std::uint16_t> live = {add(), add(), add(), add()};
    for (int round = 0; round < 12; ++round) {
      // Even rounds remove the oldest string. Odd rounds remove index 2, 1, 3 and then the same
      // again, which stays within the four live strings.
      const std::size_t gone = round % 2 == 0 ? 0 : 1 + round % 3;
      ASSERT_TRUE(text->RemoveString(live[gone]));
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(gone));
      // The new string must come last even if the freed slot was in the middle, so the strings
      // after the gap have to move down before the slot is reused.
      live.push_back(add());
      ASSERT_EQ(order(), live) << "round " << round;
    }
    // No empty slots remain after twelve rounds, so a node whose lines keep changing does not
    // grow.
    EXPECT_EQ(node->GetArrayCount(), node->GetChildCount());
    if (bound) {
      // Attached before the first string, this child must not be moved when the strings close up.
      EXPECT_EQ(node->GetAt(0), own.Get());
    }
  }
}

}  // namespace
}  // namespace zov::game
