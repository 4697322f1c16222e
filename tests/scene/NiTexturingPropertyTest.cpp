/*
 * Checks how a texturing property fills its list of map slots. Setting the base texture on an
 * empty property creates slot 0 with fixed settings, and a later call swaps only the texture.
 * Setting a higher slot first pads the list with default records whose presence bits stay clear,
 * so a slot can exist in the list without counting as a map.
 */
#include "scene/NiTexturingProperty.h"

#include <gtest/gtest.h>

namespace zov::ni {
namespace {

TEST(NiTexturingPropertyTest, SetBaseTextureMakesTheBaseMapOnce) {
  NiPointer<NiTexturingProperty> property = NiNew<NiTexturingProperty>();
  NiPointer<NiSourceTexture> first = NiNew<NiSourceTexture>();
  NiPointer<NiSourceTexture> second = NiNew<NiSourceTexture>();
  property->SetBaseTexture(first.Get());
  ASSERT_EQ(property->maps.size(), 1u);
  ASSERT_TRUE(property->HasMap(NiTexturingProperty::kBaseMap));
  const NiTexturingProperty::MapRecord& base = property->maps[0];
  EXPECT_EQ(base.sourceTextureLinkId, kNoLinkId);
  EXPECT_EQ(base.clampMode, 3u);
  EXPECT_EQ(base.k, -75);
  EXPECT_EQ(base.bumpLumaScale, 1.0f);
  EXPECT_EQ(base.bumpMatrix[3], 0.5f);
  EXPECT_EQ(base.texture, first.Get());

  // An existing base map keeps its settings; only the texture changes.
  property->maps[0].clampMode = 1;
  property->maps[0].filterMode = 2;
  property->SetBaseTexture(second.Get());
  EXPECT_EQ(property->maps[0].clampMode, 1u);
  EXPECT_EQ(property->maps[0].filterMode, 2u);
  EXPECT_EQ(property->maps[0].texture, second.Get());
  // Only the local pointer still holds the first texture, so the slot gave up its reference when
  // the second one replaced it.
  EXPECT_EQ(first->GetRefCount(), 1u);
  property->SetBaseTexture(nullptr);
  EXPECT_TRUE(property->HasMap(NiTexturingProperty::kBaseMap));
  EXPECT_EQ(property->maps[0].texture, nullptr);
}

TEST(NiTexturingPropertyTest, SetMapGrowsWithDefaultRecordsAndClearBits) {
  NiPointer<NiTexturingProperty> property = NiNew<NiTexturingProperty>();
  NiTexturingProperty::MapRecord record;
  record.clampMode = 2;
  record.texture = NiNew<NiSourceTexture>();
  property->SetMap(3, record);
  ASSERT_EQ(property->maps.size(), 4u);
  // The list grows to the index plus one, here 3 + 1 = 4, and only the requested slot gets its
  // bit.
  EXPECT_EQ(property->presentMaps, (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(property->maps[3].clampMode, 2u);
  EXPECT_EQ(property->maps[3].texture, record.texture);
  // A padding record has k 0, unlike the -75 of a base map made by SetBaseTexture.
  EXPECT_EQ(property->maps[1].k, 0);
  EXPECT_EQ(property->maps[1].texture, nullptr);
  EXPECT_EQ(property->hasExtraMaps, 0);

  // With slot 0 absent, setting the base texture makes the base map in place.
  property->SetBaseTexture(nullptr);
  EXPECT_EQ(property->maps.size(), 4u);
  EXPECT_TRUE(property->HasMap(0));
  EXPECT_EQ(property->maps[0].clampMode, 3u);
}

}  // namespace
}  // namespace zov::ni
