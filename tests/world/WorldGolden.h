#pragma once
// The stored images of the world's drawing tests: golden/, with "file sha1" lines in
// golden/MANIFEST (see tests/fixtures/GoldenImage.h).
#include "tests/fixtures/GoldenImage.h"

namespace zov::game::test {

inline const fixtures::GoldenImageSet& WorldGoldens() {
  static const fixtures::GoldenImageSet goldens{ZOV_WORLD_GOLDEN_DIR, ZOV_WORLD_GOLDEN_ACTUAL_DIR,
                                                fixtures::GoldenImageSet::Manifest::kNameSha1, 2};
  return goldens;
}

}  // namespace zov::game::test
