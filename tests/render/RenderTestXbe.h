#pragma once
#include "tests/fixtures/RenderTables.h"

namespace zov::render::test {

// Loads the process-wide default.xbe with RenderTables::Typical() on first use and returns
// the tables it holds. Every test of this executable that reads the executable calls it.
const fixtures::RenderTables& LoadRenderXbe();

}  // namespace zov::render::test
