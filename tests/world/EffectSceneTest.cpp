#include "world/EffectScene.h"

#include <gtest/gtest.h>

#include <cstring>

#include "DefReaderTestKit.h"
#include "effects/MarkInstance.h"
#include "scene/NiTextureEffect.h"
#include "world/DefLibrary.h"
#include "world/ScorchMarkDefs.h"

namespace zov::game {
namespace {

using fixtures::DefsNifBuilder;
using fixtures::NifWriter;
using test::LoadedNif;

// An effects scene: a template node, the named textures and, unless null, the list file.
std::vector<std::uint8_t> EffectsScene(const std::vector<std::string>& textures, const char* list) {
  DefsNifBuilder scene;
  scene.AddTopLevel(scene.Node("effect_spark", {scene.Node("spark_mesh", {})}));
  for (const std::string& name : textures) scene.AddTopLevel(scene.Texture(name));
  if (list != nullptr) {
    NifWriter::AVObjectFields fields;
    fields.name = "EffectList.txt";
    scene.AddTopLevel(scene.writer.VKTFileObject(fields, std::vector<std::uint8_t>(list, list + std::strlen(list))));
  }
  return scene.Finish();
}

// How many Defs of the library have the type.
std::size_t CountOfType(const DefLibrary& library, std::string_view type) {
  std::size_t n = 0;
  for (const auto& def : library.Defs) n += def && def->GetTypeName() == type ? 1 : 0;
  return n;
}

TEST(EffectSceneTest, MakesTheListedEffectsAndTheBuiltInDefsOnce) {
  LoadedNif nif(EffectsScene({"newshade.tga", "Scorch.tga", "other.tga"}, "effect_spark;;RespawnEffect;tail"));
  ASSERT_TRUE(nif.ok);
  DefLibrary library;
  LevelData level;
  level.Defs = &library;
  int hostCalls = 0;
  LoadEffectDefs(&library, &level, nif.stream, nullptr, [&] {
    hostCalls++;
    // The explosion comes first; the listed effects and the marks after the host's step.
    EXPECT_NE(library.Cached[0], nullptr);
    EXPECT_EQ(library.Cached[1], nullptr);
  });
  ASSERT_NE(level.FindEffectNode("spark_mesh"), nullptr);
  EXPECT_EQ(level.Textures.size(), 3u);
  EXPECT_EQ(library.Cached[0]->GetTypeName(), "ExplosionDef");
  auto* factory = static_cast<SMarkFactoryDef*>(library.Cached[1]);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->Name, "SMarkFactory");
  ASSERT_TRUE(factory->MarkDef->Texture);
  EXPECT_EQ(factory->MarkDef->Texture->name, "Scorch.tga");  // found ignoring case
  EXPECT_EQ(library.Cached[2], library.Find("respawneffect"));
  ASSERT_TRUE(level.MarkEffect);
  EXPECT_EQ(level.MarkEffect->DefRef, factory);
  EXPECT_EQ(static_cast<MarkInstance*>(level.MarkEffect.get())->Slots.size(), 64u);
  ASSERT_TRUE(level.ShadeEffect);
  EXPECT_EQ(level.ShadeEffect->GetParent(), level.DynamicNode.Get());
  EXPECT_EQ(level.ShadeEffect->textureType, 2u);
  EXPECT_EQ(level.ShadeEffect->coordinateGeneration, 2u);
  EXPECT_EQ(level.ShadeEffect->sourceTexture->name, "newshade.tga");
  const std::size_t count = library.Defs.size();

  // Again on the same scene: the built-ins are not made twice.
  Def* explosion = library.Cached[0];
  LoadEffectDefs(&library, &level, nif.stream, nullptr, nullptr);
  EXPECT_GE(library.Defs.size(), count);
  EXPECT_EQ(library.Cached[0], explosion);
  EXPECT_EQ(library.Cached[1], factory);
  EXPECT_EQ(CountOfType(library, "ExplosionDef"), 1u);
  EXPECT_EQ(CountOfType(library, "SMarkFactoryDef"), 1u);
  EXPECT_EQ(hostCalls, 1);
}

TEST(EffectSceneTest, ALevelWithoutListOrTexturesStillGetsItsBuiltIns) {
  LoadedNif nif(EffectsScene({}, nullptr));
  DefLibrary library;
  LevelData level;
  LoadEffectDefs(&library, &level, nif.stream, nullptr, nullptr);
  ASSERT_NE(library.Cached[0], nullptr);
  EXPECT_EQ(library.Cached[0]->GetTypeName(), "ExplosionDef");
  ASSERT_TRUE(level.MarkEffect);
  EXPECT_FALSE(level.ShadeEffect);
  ASSERT_NE(library.Find("Scorch_Mark"), nullptr);
  EXPECT_FALSE(static_cast<ScorchMarkDef*>(library.Find("Scorch_Mark"))->Texture);
  EXPECT_EQ(library.Cached[2], nullptr);
}

TEST(EffectSceneTest, ListedNamesWithoutARecipeAddNothing) {
  LoadedNif nif(EffectsScene({}, "a;b;"));
  DefLibrary library;
  LevelData level;
  LoadEffectDefs(&library, &level, nif.stream, nullptr, nullptr);
  ASSERT_EQ(library.Defs.size(), 3u);  // the explosion and the two mark Defs
  EXPECT_EQ(level.ScanEffectScene(nif.stream), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace zov::game
