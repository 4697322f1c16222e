/*
 * Places the typical render tables in a built image and loads it inside a function-local static's
 * initializer, so later calls skip the load and return the same tables.
 */
#include "tests/render/RenderTestXbe.h"

#include <string>

#include "base/Fatal.h"
#include "gamedata/XbeImage.h"

namespace zov::render::test {

const fixtures::RenderTables& LoadRenderXbe() {
  static const fixtures::RenderTables tables = [] {
    const fixtures::RenderTables typical = fixtures::RenderTables::Typical();
    fixtures::XbeBuilder xbe;
    std::string error;
    if (!platform::LoadXbeImage(typical.PlaceInto(xbe).Build(), &error)) Fatal("render test xbe: %s", error.c_str());
    return typical;
  }();
  return tables;
}

}  // namespace zov::render::test
