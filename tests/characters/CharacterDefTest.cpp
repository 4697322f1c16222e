#include <gtest/gtest.h>

#include "characters/CharacterDefFactory.h"

#include "characters/GenericNPCDef.h"
#include "characters/PlayerDef.h"
#include "characters/SimpleNPCDef.h"
#include "tests/characters/CharacterTestKit.h"

namespace zov::game {
namespace {

using test::Anim;
using test::Seq;

TEST(CharacterDefTest, FactoryPicksTheClassByNameIgnoringCase) {
  struct Case {
    const char* name;
    const char* type;
    int kinds;
  };
  const Case cases[] = {
      {"vek", "PlayerDef", 0x3},          {"VEK-5-3", "PlayerDef", 0x3},
      {"RailgunVek", "PlayerDef", 0x3},   {"Rodent", "PlayerDef", 0x3},
      {"KAMIKAZE", "SimpleNPCDef", 0x1},  {"vek-2", "GenericNPCDef", 0x200001},
      {"vekk", "GenericNPCDef", 0x200001}, {"grunt", "GenericNPCDef", 0x200001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CharacterDef> def = CreateCharacterDef(c.name);
    EXPECT_EQ(def->GetTypeName(), c.type);
    EXPECT_TRUE(def->IsKind(c.kinds));
    EXPECT_FALSE(def->IsKind(c.kinds | 0x4));
    EXPECT_STREQ(def->GetCategory(), "StreamDefinition");
    EXPECT_EQ(def->archivePath, std::string("Chars\\") + c.name + ".ucf");
  }
  EXPECT_TRUE(IsVekDefName("Vek-1-6"));
  EXPECT_FALSE(IsVekDefName("yssel"));

  // A Def made by name starts its load with the services.
  test::TestStreams streams;
  LevelServices services;
  std::unique_ptr<Def> made = CreateCharacterDef("grunt");
  RequestCharacterLoad(*made, &services);
  auto* grunt = dynamic_cast<CharacterDef*>(made.get());
  ASSERT_NE(grunt, nullptr);
  EXPECT_EQ(grunt->loadOptions, &services);
  EXPECT_TRUE(grunt->request);
}

TEST(CharacterDefTest, LookupsByNameAndIndex) {
  test::LoadAnimationNames();
  EXPECT_STREQ(XbeAnimationName(13), "Walk");
  EXPECT_STREQ(XbeAnimationName(247), "anim247");
  EXPECT_STREQ(XbeAnimationName(248), "");
  EXPECT_STREQ(XbeAnimationName(300), "");

  test::CharacterArchiveBuilder archive;
  archive.Add(Seq("walk")).Add(Seq(Anim(13))).Add(Seq(Anim(14)));
  GenericNPCDef def("grunt");
  test::Deliver(def, archive.Build());
  EXPECT_EQ(def.FindAnimation("Walk"), def.animations[1].get());
  EXPECT_EQ(def.FindAnimation("WALK"), nullptr);
  EXPECT_EQ(def.FindAnimation(""), nullptr);
  EXPECT_EQ(def.FindAnimation(nullptr), nullptr);
  // Names match the table exactly: "walk" is no animation 13.
  EXPECT_EQ(def.FindAnimationByIndex(13), def.animations[1].get());
  EXPECT_EQ(def.FindAnimationByIndex(248), nullptr);
  EXPECT_EQ(def.CountAnimationVariants(12, 5, 1), 3);
  EXPECT_EQ(def.CountAnimationVariants(246, 5, 0), 0);  // past 247 nothing counts
}

TEST(CharacterDefTest, ModelClonesComeFromThePool) {
  test::LoadAnimationNames();
  test::CharacterArchiveBuilder archive;
  archive.models = 2;
  GenericNPCDef def("grunt");
  test::Deliver(def, archive.Build());

  ni::NiPointer<ni::NiAVObject> first = def.InstantiateModel(0);
  ni::NiPointer<ni::NiAVObject> second = def.InstantiateModel(0);
  ni::NiPointer<ni::NiAVObject> other = def.InstantiateModel(1);
  ASSERT_TRUE(first && second && other);
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_NE(first.Get(), def.Model->GetAt(0));
  EXPECT_EQ(other->name, "Chars\\grunt.ucf:1");
  // Released by its user, the first clone serves the next character of its variant.
  ni::NiAVObject* firstClone = first.Get();
  first = nullptr;
  EXPECT_EQ(def.InstantiateModel(0).Get(), firstClone);
  EXPECT_EQ(def.InstantiateModel(2), nullptr);

  GenericNPCDef empty("none");
  EXPECT_EQ(empty.InstantiateModel(0), nullptr);
  ASSERT_NE(empty.GetNode(), nullptr);
  EXPECT_EQ(empty.GetNode()->name, "grunt");
}

}  // namespace
}  // namespace zov::game
