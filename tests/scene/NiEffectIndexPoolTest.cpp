#include "scene/NiEffectIndexPool.h"

#include <gtest/gtest.h>

#include "scene/NiLight.h"

namespace zov::ni {
namespace {

TEST(NiEffectIndexPoolTest, FirstIndexIsOneAndTheLastReturnedIsReusedFirst) {
  NiEffectIndexPool pool;
  for (std::uint32_t expected = 1; expected <= 6; ++expected) EXPECT_EQ(pool.Take(), expected);
  pool.Return(4);
  pool.Return(6);
  EXPECT_EQ(pool.Take(), 6u);
  EXPECT_EQ(pool.Take(), 4u);
  EXPECT_EQ(pool.Take(), 7u);
}

TEST(NiEffectIndexPoolTest, EffectsReturnTheirIndicesWhenDestroyed) {
  NiPointer<NiLight> a = NiNew<NiPointLight>();
  NiPointer<NiLight> b = NiNew<NiPointLight>();
  const std::uint32_t ia = a->effectIndex;
  const std::uint32_t ib = b->effectIndex;
  a = nullptr;
  b = nullptr;
  NiPointer<NiLight> c = NiNew<NiAmbientLight>();
  NiPointer<NiLight> d = NiNew<NiAmbientLight>();
  EXPECT_EQ(c->effectIndex, ib);
  EXPECT_EQ(d->effectIndex, ia);
}

TEST(NiEffectIndexPoolTest, MoreThan65535LiveIndicesIsFatal) {
  NiEffectIndexPool pool;
  for (std::uint32_t i = 1; i <= NiEffectIndexPool::kMaxIndex; ++i) pool.Take();
  pool.Return(9);
  EXPECT_EQ(pool.Take(), 9u);  // a freed index is still fine
  EXPECT_DEATH(pool.Take(), "FATAL: more than 65535 dynamic effects are alive");
}

}  // namespace
}  // namespace zov::ni
