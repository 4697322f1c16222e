#include "world/EffectScene.h"

#include <gtest/gtest.h>

#include <cstring>

#include "DefReaderTestKit.h"
#include "scene/NiTextureEffect.h"
#include "world/DefLibrary.h"
#include "world/ScorchMarkDefs.h"
#include "world/WorldHooks.h"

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

// Installs recording effect hooks for one test and removes them after.
struct EffectHooks {
  EffectHooks() {
    hooks::CreateExplosionDef = [this](const LevelServices*) -> std::unique_ptr<Def> {
      calls.push_back("explosion");
      return std::make_unique<test::TestDef>("Explosion", 0x20);
    };
    hooks::CreateEffectDef = [this](const std::string& name, LevelData*, DefLibrary::DefList& defs) {
      calls.push_back("effect " + name);
      defs.push_back(std::make_unique<test::TestDef>(name, 0x4000));
    };
    hooks::CreateMarkEffect = [this](LevelData* level, SMarkFactoryDef* factory, int slots,
                                     const char* name) -> std::unique_ptr<GameObject> {
      calls.push_back("marks " + std::to_string(slots) + " " + name + " " + factory->MarkDef->Name);
      return std::make_unique<test::TestObject>(level, factory);
    };
  }
  ~EffectHooks() {
    hooks::CreateExplosionDef = nullptr;
    hooks::CreateEffectDef = nullptr;
    hooks::CreateMarkEffect = nullptr;
  }
  std::vector<std::string> calls;
};

TEST(EffectSceneTest, MakesTheListedEffectsAndTheBuiltInDefsOnce) {
  EffectHooks effects;
  LoadedNif nif(EffectsScene({"newshade.tga", "Scorch.tga", "other.tga"}, "effect_spark;;RespawnEffect;tail"));
  ASSERT_TRUE(nif.ok);
  DefLibrary library;
  LevelData level;
  level.Defs = &library;
  int hostCalls = 0;
  LoadEffectDefs(&library, &level, nif.stream, nullptr, [&] {
    hostCalls++;
    effects.calls.push_back("host");
  });
  EXPECT_EQ(effects.calls, (std::vector<std::string>{"explosion", "host", "effect effect_spark", "effect ",
                                                     "effect RespawnEffect", "marks 64 MarkEffectInstance Scorch_Mark"}));
  ASSERT_NE(level.FindEffectNode("spark_mesh"), nullptr);
  EXPECT_EQ(level.Textures.size(), 3u);
  EXPECT_EQ(library.Cached[0]->Name, "Explosion");
  auto* factory = static_cast<SMarkFactoryDef*>(library.Cached[1]);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->Name, "SMarkFactory");
  ASSERT_TRUE(factory->MarkDef->Texture);
  EXPECT_EQ(factory->MarkDef->Texture->name, "Scorch.tga");  // found ignoring case
  EXPECT_EQ(library.Cached[2], library.Find("respawneffect"));
  ASSERT_TRUE(level.MarkEffect);
  ASSERT_TRUE(level.ShadeEffect);
  EXPECT_EQ(level.ShadeEffect->GetParent(), level.DynamicNode.Get());
  EXPECT_EQ(level.ShadeEffect->textureType, 2u);
  EXPECT_EQ(level.ShadeEffect->coordinateGeneration, 2u);
  EXPECT_EQ(level.ShadeEffect->sourceTexture->name, "newshade.tga");
  const std::size_t count = library.Defs.size();

  // Again on the same scene: the list reads the same, the built-ins are not made twice.
  effects.calls.clear();
  LoadEffectDefs(&library, &level, nif.stream, nullptr, nullptr);
  EXPECT_EQ(effects.calls, (std::vector<std::string>{"effect effect_spark", "effect ", "effect RespawnEffect"}));
  EXPECT_EQ(library.Defs.size(), count + 3);
  EXPECT_EQ(hostCalls, 1);
}

TEST(EffectSceneTest, ALevelWithoutListOrTexturesStillGetsItsBuiltIns) {
  EffectHooks effects;
  LoadedNif nif(EffectsScene({}, nullptr));
  DefLibrary library;
  LevelData level;
  LoadEffectDefs(&library, &level, nif.stream, nullptr, nullptr);
  EXPECT_EQ(effects.calls, (std::vector<std::string>{"explosion", "marks 64 MarkEffectInstance Scorch_Mark"}));
  EXPECT_FALSE(level.ShadeEffect);
  ASSERT_NE(library.Find("Scorch_Mark"), nullptr);
  EXPECT_FALSE(static_cast<ScorchMarkDef*>(library.Find("Scorch_Mark"))->Texture);
  EXPECT_EQ(library.Cached[2], nullptr);
}

TEST(EffectSceneTest, WithNothingInstalledOnlyTheMarkDefsAreMade) {
  LoadedNif nif(EffectsScene({}, "a;b;"));
  DefLibrary library;
  LevelData level;
  LoadEffectDefs(&library, &level, nif.stream, nullptr, nullptr);
  ASSERT_EQ(library.Defs.size(), 2u);
  EXPECT_EQ(library.Cached[0], nullptr);
  EXPECT_FALSE(level.MarkEffect);
  EXPECT_EQ(level.ScanEffectScene(nif.stream), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace zov::game
