/*
 * Checks that a message put on the error overlay is drawn for one frame and then gone, by counting
 * the draw calls that reach the renderer. The first test gives MenuHost a counting renderer, sets
 * a message and draws twice, expecting shapes and polygons the first time and none the second. A
 * key that the text table lacks, or a host without a table, must leave the overlay with no
 * message.
 */
#include <gtest/gtest.h>

#include "scene/NiScreenPolygon.h"
#include "tests/app/MenuTestHost.h"
#include "tests/fixtures/FontFiles.h"
#include "tests/scene/SceneTestObjects.h"

namespace zov::game::app::testing {
namespace {

class CountingRenderer : public ni::test::RecordingRenderer {
 public:
  void RenderScreenPolygon(ni::NiScreenPolygon*) override { ++polygons; }
  void RenderShape(ni::NiGeometry*) override { ++shapes; }
  int polygons = 0;
  int shapes = 0;
};

TEST(ErrorOverlayTest, MessagesLastOneFrame) {
  CountingRenderer renderer;
  MenuHost host(fixtures::MenuFiles(), &renderer);
  ErrorOverlay& overlay = host.Overlay();
  struct Case {
    const char* key;
    int number;
    bool plain;
    const char16_t* shown;
  } cases[] = {{"ERRCTRLINGAME", 3, false, u"Controller 3 is out"},  // pad index 2
               {"ERRCTRLINGAME", 0, true, u"Controller # is out"},
               {"ERRCTRLFRONTEND", 3, false, u"Connect a controller"},
               {"NOSUCHKEY", 1, false, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // ShowText leaves the # of the text as it is, while Show puts the number in its place: 3 gives
    // "Controller 3 is out".
    c.plain ? overlay.ShowText(c.key) : overlay.Show(c.key, c.number);
    ASSERT_EQ(overlay.message.has_value(), c.shown != nullptr);
    if (c.shown != nullptr) {
      EXPECT_EQ(*overlay.message, c.shown);
    }
    renderer.polygons = renderer.shapes = 0;
    overlay.Draw();
    EXPECT_EQ(renderer.polygons, c.shown != nullptr ? 2 : 0);  // the backdrop and the icon
    EXPECT_EQ(renderer.shapes > 0, c.shown != nullptr);
    // Not shown again: nothing in the next frame.
    renderer.polygons = renderer.shapes = 0;
    overlay.Draw();
    EXPECT_EQ(renderer.polygons + renderer.shapes, 0);
  }
}

TEST(ErrorOverlayTest, WithoutATextTableNothingShows) {
  MenuHost host(fixtures::TestFont::Files());
  host.Overlay().Show("ERRCTRLINGAME", 1);
  EXPECT_FALSE(host.Overlay().message);
  host.Overlay().Draw();
}

}  // namespace
}  // namespace zov::game::app::testing
