// The effect, light and fire-circle natives run by a level script on the synthetic level
// with its full effect list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "effects/EffectDefFactory.h"
#include "effects/EffectDefs.h"
#include "effects/EmitterDef.h"
#include "effects/EmitterInstance.h"
#include "effects/FireDef.h"
#include "effects/ProjectileDef.h"
#include "npcs/AiGroup.h"
#include "npcs/SimpleNpc.h"
#include "script/natives/NativeContext.h"
#include "tests/script/LevelScriptHarness.h"
#include "world/LMSource.h"
#include "world/LightManager.h"
#include "world/Stage.h"
#include "world/StaticDef.h"

namespace zov::script::test {
namespace {

using fixtures::ScriptImageBuilder;
using S = std::string;

// Gives the tests a level with the full effect list and the world objects, which they look up by
// name.
fixtures::TestLevelOptions EffectLevel() {
  fixtures::TestLevelOptions options;
  options.fullEffects = true;
  options.worldObjects = true;
  return options;
}

// The level's own objects of the Def, in list order.
std::vector<game::GameObject*> ObjectsOf(game::LevelData& level, const game::Def* def) {
  // Walks the level's own list from a null start until it returns null, and compares Def pointers,
  // not names. Objects held by a stage are not in this list and have to be searched for
  // separately.
  std::vector<game::GameObject*> out;
  for (game::GameObject* o = level.NextObject(nullptr); o != nullptr; o = level.NextObject(o)) {
    if (o->DefRef == def) out.push_back(o);
  }
  return out;
}

// Moves on by one character after a hit, so overlapping hits count too: "aa" is found twice in
// "aaa". The callers search for a whole message with its line end, where this makes no difference.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A row says which source and new name the script passes and whether a copy should result. The
// rows run in order, so the third meets the name the first one has just taken.
TEST(EffectNativesTest, PartCopyDefMakesANamedCopyOnlyUnderANewName) {
  struct Row {
    std::vector<Arg> args;
    bool made;
  };
  const std::vector<Row> rows = {
      {{S("effect_Smoke_XS"), S("mySmoke")}, true},
      {{S("effect_Smoke_XS"), S("mySmoke2")}, true},  // a second copy of the same source
      {{S("effect_Smoke_XS"), S("MYSMOKE")}, false},  // the name is taken, whatever its case
      {{S("effect_Smoke_M"), S("effect_Smoke_S")}, false},
      {{S("NoSuchDef"), S("mySmoke3")}, false},
      {{S("fireball"), S("mySmoke4")}, false},  // not a sprite emitter
      {{S("effect_Smoke_XS"), 0u}, false},
  };
  ScriptImageBuilder b;
  // One four-byte slot per row, 28 bytes for the seven rows, so a row's handle is found at four
  // times its index.
  b.GlobalsSize(4 * static_cast<std::uint32_t>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) CallNative(b, 278, rows[i].args, 4 * static_cast<std::uint32_t>(i), 4);
  b.End();
  LevelScriptHarness h(b, EffectLevel());
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::DefLibrary& defs = *h.level().Defs;
  const std::size_t before = defs.Defs.size();
  auto* source = dynamic_cast<game::SpriteEmitterDef*>(defs.Find("effect_Smoke_XS"));
  ASSERT_NE(source, nullptr);
  // The source is changed after loading and before the tick, so the copy can get the value 33 only
  // from the preset as it stands when the native runs.
  source->Preset.amount = 33;  // the copy takes the preset blocks as they are now
  source->PresetSprite.sizeBirth = 0.75f;
  // The source is given a flash texturing so that its absence on the copy, checked below, shows it
  // was not carried over.
  source->FlashTexture = game::MakeTexturingProperty(nullptr);
  h.Tick();
  EXPECT_EQ(defs.Defs.size(), before + 2);
  std::vector<std::uint32_t> handles;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::uint32_t handle = h.Global(4 * static_cast<std::uint32_t>(i));
    EXPECT_EQ(handle != 0, rows[i].made) << "row " << i;
    if (handle == 0) continue;
    handles.push_back(handle);
    // A handle is an address in script memory whose first word is a tag, which tells a copied
    // definition from other handles.
    EXPECT_EQ(LevelScriptHarness::Word(handle), kCopiedDefTag);
    game::SpriteEmitterDef* copy = FindCopiedDef(h.natives(), handle);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Name, std::get<S>(rows[i].args[1]));
    EXPECT_EQ(defs.Find(copy->Name), copy);
    EXPECT_EQ(copy->Live.amount, 33) << "the presets were applied";
    EXPECT_FLOAT_EQ(copy->LiveSprite.sizeBirth, 0.75f);
    EXPECT_EQ(copy->SpriteTexture.Get(), source->SpriteTexture.Get()) << "the sprite texturing is shared";
    EXPECT_FALSE(copy->FlashTexture);
  }
  ASSERT_EQ(handles.size(), 2u);
  EXPECT_NE(handles[0], handles[1]);
}

// The emitter keeps its name, place and direction while its definition changes. Bad handles come
// first, so the good call at the end has to find the old emitter still there.
TEST(EffectNativesTest, PartChangeInstDefReplacesTheEmitterOnlyForACopiedHandle) {
  ScriptImageBuilder b;
  b.GlobalsSize(4);
  CallNative(b, 278, {S("effect_Smoke_XS"), S("jetCopy")}, 0, 4);
  CallNative(b, 279, {S("jet"), 0u});       // no handle: nothing
  CallNative(b, 279, {S("jet"), 0x1234u});  // not a copy: reported, the old one kept
  CallNative(b, 279, {S("jet"), 0x1238u});
  for (const char* name : {"JET", "jet"}) {  // the name must match exactly
    b.PushString(name);
    // The handle exists only once the script has run native 278, so it is pushed from global 0 at
    // run time and cannot be a fixed argument.
    b.Push(ScriptImageBuilder::kGlobals, 0);
    b.Native(0, 279);
  }
  b.End();
  LevelScriptHarness h(b, EffectLevel());
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Def* smoke = h.level().Defs->Find("effect_Smoke_XS");
  ASSERT_NE(smoke, nullptr);
  const ni::NiPoint3 at{3, 4, 5};
  const ni::NiPoint3 up{0, 1, 0};
  game::GameObject* jet = smoke->SpawnEffect(h.level(), at, up);
  ASSERT_NE(jet, nullptr);
  jet->SetName("jet");
  testing::internal::CaptureStderr();
  h.Tick();
  const std::string err = testing::internal::GetCapturedStderr();
  // Two different bad handles, 0x1234 and 0x1238, lead to one report: it is made once, not once
  // per handle.
  EXPECT_EQ(Count(err, "ZsPartChangeInstDef with a definition ZsPartCopyDef did not create\n"), 1u);
  EXPECT_TRUE(ObjectsOf(h.level(), smoke).empty()) << "the old emitter is gone";
  game::Def* copy = h.level().Defs->Find("jetCopy");
  const std::vector<game::GameObject*> made = ObjectsOf(h.level(), copy);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->InstanceName.value_or(""), "jet");
  EXPECT_EQ(made[0]->GetTranslate(), at);
  auto* emitter = dynamic_cast<game::EmitterInstance*>(made[0]);
  ASSERT_NE(emitter, nullptr);
  EXPECT_EQ(emitter->Direction, up);
}

// The script's "JET" and "Other" reach emitters named "jet" and "other", so this native ignores
// case, unlike native 279.
TEST(EffectNativesTest, SetParticlesEnableSwitchesTheFirstEmitterOfTheName) {
  ScriptImageBuilder b;
  // The word 0x100 is not zero, but its low byte is, so it has to switch the emitter off.
  CallNative(b, 284, {S("JET"), 0x100u});  // only the low byte counts
  CallNative(b, 284, {S("Other"), 0u});
  b.End();
  LevelScriptHarness h(b, EffectLevel());
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Def* smoke = h.level().Defs->Find("effect_Smoke_XS");
  auto* jet = dynamic_cast<game::EmitterInstance*>(smoke->SpawnEffect(h.level(), {}, {0, 1, 0}));
  auto* other = dynamic_cast<game::EmitterInstance*>(smoke->SpawnEffect(h.level(), {}, {0, 1, 0}));
  ASSERT_TRUE(jet != nullptr && other != nullptr);
  jet->SetName("jet");
  other->SetName("other");
  h.Tick();
  EXPECT_EQ(jet->Emitting, 0);
  EXPECT_EQ(other->Emitting, 0);
}

// Sizes 0 to 5 pick one of six smoke definitions. Size 6 is just past the end, and 0xFFFFFFFF
// would be -1 as a signed number; both have to spawn nothing.
TEST(EffectNativesTest, SmokeOfSixSizesAndWoodAtTheTarget) {
  struct Row {
    std::uint32_t index;
    std::vector<Arg> args;
    const char* def;  // null: nothing spawned
  };
  const std::vector<Row> rows = {
      {293, {0u, S("BoxDoor")}, "effect_Smoke_XS"}, {293, {1u, S("BoxDoor")}, "effect_Smoke_S"},
      {293, {2u, S("BoxDoor")}, "effect_Smoke_M"},  {293, {3u, S("BoxDoor")}, "effect_Smoke_L"},
      {293, {4u, S("BoxDoor")}, "effect_Smoke_XL"}, {293, {5u, S("BoxDoor")}, "effect_Smoke_XXL"},
      {293, {6u, S("BoxDoor")}, nullptr},           {293, {0xFFFFFFFFu, S("BoxDoor")}, nullptr},
      {294, {S("BoxDoor")}, "effect_wood"},
  };
  for (const Row& row : rows) {
    ScriptImageBuilder b;
    CallNative(b, row.index, row.args);
    b.End();
    // Each row gets its own level, so the single object expected is not mixed with smoke from
    // earlier rows.
    LevelScriptHarness h(b, EffectLevel());
    ASSERT_TRUE(h.Ok()) << h.Error();
    std::size_t before = 0;
    for (game::GameObject* o = h.level().NextObject(nullptr); o != nullptr; o = h.level().NextObject(o)) ++before;
    h.Tick();
    std::size_t after = 0;
    for (game::GameObject* o = h.level().NextObject(nullptr); o != nullptr; o = h.level().NextObject(o)) ++after;
    // A row without a definition gives nothing to search for, so the count of the level's objects
    // before and after the tick is compared instead.
    if (row.def == nullptr) {
      EXPECT_EQ(after, before) << "size " << std::get<std::uint32_t>(row.args[0]);
      continue;
    }
    const std::vector<game::GameObject*> made = ObjectsOf(h.level(), h.level().Defs->Find(row.def));
    ASSERT_EQ(made.size(), 1u) << row.def;
    EXPECT_EQ(made[0]->GetTranslate(), (ni::NiPoint3{0, 0, 10})) << row.def;
  }
}

// Native 296 only looks a definition up, while 297 makes it when it is missing, so the first query
// answers 0 and the later ones give one shared handle. Asking for "RING" has to find "ring".
TEST(EffectNativesTest, FireCircleHandlesAreProxiesAndStrangersAreReportedOnce) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  CallNative(b, 296, {S("ring")}, 0, 4);   // none yet
  CallNative(b, 297, {S("ring")}, 4, 4);
  CallNative(b, 297, {S("ring")}, 8, 4);   // the same definition, the same handle
  CallNative(b, 296, {S("RING")}, 12, 4);
  // Passes an address that is not a handle to both natives, twice, so that the single report
  // expected from each shows the second round stays silent.
  for (int i = 0; i < 2; ++i) {
    CallNative(b, 298, {0x5000u, 0u});
    CallNative(b, 299, {S("c1"), S("BoxDoor"), 0x5000u});
  }
  b.End();
  LevelScriptHarness h(b, EffectLevel());
  ASSERT_TRUE(h.Ok()) << h.Error();
  testing::internal::CaptureStderr();
  h.Tick();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(h.Global(0), 0u);
  const std::uint32_t handle = h.Global(4);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(LevelScriptHarness::Word(handle), kProxyTag);
  EXPECT_EQ(h.Global(8), handle);
  EXPECT_EQ(h.Global(12), handle);
  // The cast itself checks nothing at run time; the comparison below with the definition found by
  // name is what confirms the object.
  auto* def = static_cast<game::FireCircleDef*>(FindProxyObject(h.natives(), handle));
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(dynamic_cast<game::FireCircleDef*>(h.level().Defs->Find("ring")), def);
  EXPECT_EQ(Count(err, "ZsFireCircleCopyDef with a definition natives 296 / 297 did not return\n"), 1u);
  EXPECT_EQ(Count(err, "ZsFireCircleCreate with a definition natives 296 / 297 did not return\n"), 1u);
}

// A proxy made for something other than a fire-circle definition is not taken for one.
TEST(EffectNativesTest, FireCircleNativesTakeOnlyFireCircleDefinitions) {
  ScriptImageBuilder b;
  b.GlobalsSize(8);
  CallNative(b, 297, {S("ring")}, 0, 4);
  CallNative(b, 297, {S("ring2")});
  // Pushes the two handles from the globals by hand: the ring's from offset 0, written by the
  // script, and the one at offset 4, which the test fills in before the tick.
  b.Push(ScriptImageBuilder::kGlobals, 0);
  b.Push(ScriptImageBuilder::kGlobals, 4);
  b.Native(0, 298);  // copy the foreign "definition" into the ring
  b.End();
  LevelScriptHarness h(b, EffectLevel());
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::GameObject* crate = h.AddObject("box", game::DefKind::Static);
  const std::uint32_t foreign = GetProxy(h.natives(), crate);
  ASSERT_NE(foreign, 0u);
  // The script does not write offset 4 itself, so the value set here is still there when native
  // 298 reads it.
  std::memcpy(FromVmAddr(h.level().Script->globals + 4), &foreign, 4);
  h.Tick();
  auto* ring = dynamic_cast<game::FireCircleDef*>(h.level().Defs->Find("ring"));
  auto* untouched = dynamic_cast<game::FireCircleDef*>(h.level().Defs->Find("ring2"));
  ASSERT_TRUE(ring != nullptr && untouched != nullptr);
  // The second ring serves as a sample of untouched values: if both fields match, nothing from the
  // crate was written into the first.
  EXPECT_EQ(ring->Radius, untouched->Radius) << "nothing was copied";
  EXPECT_EQ(ring->FlameLife, untouched->FlameLife);
}

// Both natives take a colour and then an ambient colour. The second call overrides the first, so
// the final state shows its values: 0.1, 0.2, 0.3 for the light and 4, 5, 6 for the level.
TEST(EffectNativesTest, FixedLightPairWithAndWithoutTheLightManager) {
  for (const bool manager : {false, true}) {
    ScriptImageBuilder b;
    CallNative(b, 272, {0.5f, 0.25f, 1.0f, 1.0f, 2.0f, 3.0f});
    CallNative(b, 273, {0.1f, 0.2f, 0.3f, 4.0f, 5.0f, 6.0f});
    b.End();
    LevelScriptHarness h(b);
    ASSERT_TRUE(h.Ok()) << h.Error();
    // Without a manager (play always has one; only the natives' guard sees none).
    h.level().LightManagerRef = manager ? std::make_shared<game::LightManager>() : nullptr;
    h.Tick();
    EXPECT_EQ(h.level().AmbientColor, (ni::NiColor{4.0f, 5.0f, 6.0f})) << "manager " << manager;
    // The ambient colour belongs to the level and has to be set even without a manager; the light
    // itself exists only with one.
    if (!manager) continue;
    game::LMSource* fixed = h.level().LightManagerRef->FixedSource.Get();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->Type, 3);
    EXPECT_EQ(fixed->Colour, (ni::NiColor{0.1f, 0.2f, 0.3f}));
  }
}

// "FLOAT" matches the static "Float", and the new definition's name is built from the static's own
// spelling plus "Ripple". An unknown texture leaves the ripple without one but does not prevent
// it, while an unknown static adds no definition.
TEST(EffectNativesTest, RippleDefinitionsForEveryStaticOfTheName) {
  ScriptImageBuilder b;
  CallNative(b, 303, {S("FLOAT"), S("NoSuchTexture"), 7u});
  CallNative(b, 303, {S("Nothing"), 0u, 0u});
  b.End();
  LevelScriptHarness h(b, EffectLevel());
  ASSERT_TRUE(h.Ok()) << h.Error();
  auto* floater = dynamic_cast<game::StaticDef*>(h.level().Defs->Find("Float"));
  ASSERT_NE(floater, nullptr);
  const std::size_t before = h.level().Defs->Defs.size();
  h.Tick();
  EXPECT_EQ(h.level().Defs->Defs.size(), before + 1);
  auto* ripple = dynamic_cast<game::RippleDef*>(h.level().Defs->Find("FloatRipple"));
  ASSERT_NE(ripple, nullptr);
  EXPECT_EQ(floater->Ripple, ripple);
  EXPECT_FALSE(ripple->Texture);
  EXPECT_FLOAT_EQ(ripple->HeightOffset, 0.0f);
  EXPECT_FLOAT_EQ(ripple->Rate, 0.3f);
  EXPECT_EQ(ripple->Blend, 0);
}

// Exercises several natives in one script, since their results are told apart by definition: two
// fireballs, one laser, one bonfire and a changed shot speed.
TEST(EffectNativesTest, ShotsFiresAndLaserSpeedAtTheTarget) {
  ScriptImageBuilder b;
  CallNative(b, 305, {S("BoxDoor")});
  CallNative(b, 306, {S("BoxDoor"), 1.0f, 2.0f, 3.0f});
  CallNative(b, 307, {S("BoxDoor")});
  CallNative(b, 292, {S("FIREBALL"), 42.0f});
  CallNative(b, 292, {S("effect_Smoke_XS"), 42.0f});  // not a shot: nothing
  CallNative(b, 295, {S("BoxDoor")});
  b.End();
  LevelScriptHarness h(b, EffectLevel());
  ASSERT_TRUE(h.Ok()) << h.Error();
  // The manager has to be in place before the tick, in which the bonfire and its light are made.
  h.level().LightManagerRef = std::make_shared<game::LightManager>();
  h.Tick();
  game::DefLibrary& defs = *h.level().Defs;
  auto* fireball = dynamic_cast<game::ProjectileDef*>(defs.Find("fireball"));
  ASSERT_NE(fireball, nullptr);
  EXPECT_FLOAT_EQ(fireball->Speed, 42.0f);
  std::vector<ni::NiPoint3> balls;
  for (game::GameObject* o : ObjectsOf(h.level(), fireball)) balls.push_back(o->GetTranslate());
  ASSERT_EQ(balls.size(), 2u);
  // The order of the two balls in the list is left open. The target is at (0, 0, 10), so one ball
  // is there and the one offset by (1, 2, 3) is at (1, 2, 13).
  EXPECT_TRUE((balls[0] == ni::NiPoint3{0, 0, 10} && balls[1] == ni::NiPoint3{1, 2, 13}) ||
              (balls[1] == ni::NiPoint3{0, 0, 10} && balls[0] == ni::NiPoint3{1, 2, 13}));
  EXPECT_EQ(ObjectsOf(h.level(), defs.Find("qwerty_laser")).size(), 1u);
  // The bonfire carries an orange light below its node.
  game::Def* bonfire = defs.Find("effect_BonFire");
  // The bonfire may be held by the level or by a stage, so both kinds of list are searched, and
  // together they must hold exactly one.
  std::vector<game::GameObject*> fires;
  for (game::GameObject* o = h.level().NextObject(nullptr); o != nullptr; o = h.level().NextObject(o)) {
    if (o->DefRef == bonfire) fires.push_back(o);
  }
  for (const auto& stage : h.level().Stages) {
    for (game::GameObject* o = stage->NextObject(nullptr); o != nullptr; o = stage->NextObject(o)) {
      if (o->DefRef == bonfire) fires.push_back(o);
    }
  }
  ASSERT_EQ(fires.size(), 1u);
  game::LMSource* light = nullptr;
  for (const ni::NiPointer<ni::NiAVObject>& child : fires[0]->Node->GetChildren()) {
    if (light == nullptr) light = dynamic_cast<game::LMSource*>(child.Get());
  }
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->Colour, (ni::NiColor{1.0f, 0.5f, 0.0f}));
  EXPECT_FLOAT_EQ(light->Range, 50.0f);
  EXPECT_EQ(light->Type, 2);
}

}  // namespace
}  // namespace zov::script::test

namespace zov::script::test {
namespace {

// Copies and groups are made as often as a script asks: on a full game heap the copy is
// refused and the group goes without its blocks, each reported once, and the game goes on.
TEST(EffectNativesTest, AFullGameHeapRefusesCopiesAndGroupBlocksWithoutEndingTheGame) {
  ScriptImageBuilder b;
  b.GlobalsSize(8);
  // Two names are tried so that the second refusal shows the report is not repeated. Both write
  // the same global, which has to end as 0.
  for (const char* name : {"full1", "full2"}) CallNative(b, 278, {S("effect_Smoke_XS"), S(name)}, 0, 4);
  CallNative(b, 363, {S("Crowd")}, 4, 4);
  b.End();
  LevelScriptHarness h(b, EffectLevel());
  ASSERT_TRUE(h.Ok()) << h.Error();
  const std::size_t defs = h.level().Defs->Defs.size();
  const std::size_t groups = h.level().AiGroups.size();
  std::vector<std::uint32_t> held;
  // Fills the heap from blocks of 1 << 24 bytes downwards, halving the size each time a request is
  // refused. After the last round even a one-byte request with 16-byte alignment fails, so no
  // small gap is left for the natives to use.
  for (std::int32_t size = 1 << 24; size >= 1; size /= 2) {
    while (const std::uint32_t block = MemoryManager::Heap().TryAllocAligned(size, 16)) held.push_back(block);
  }
  testing::internal::CaptureStderr();
  h.Tick();
  const std::string err = testing::internal::GetCapturedStderr();
  // The blocks are given back before the assertions, since a failed ASSERT returns at once and
  // would leave the shared heap full for the tests that follow.
  for (std::uint32_t block : held) MemoryManager::Heap().Free(block);
  EXPECT_EQ(h.Global(0), 0u);
  EXPECT_EQ(h.level().Defs->Defs.size(), defs);
  EXPECT_EQ(Count(err, "ZsPartCopyDef: the game heap is full; no copy is made\n"), 1u);
  EXPECT_EQ(h.Global(4), 1u);
  ASSERT_EQ(h.level().AiGroups.size(), groups + 1);
  EXPECT_EQ(h.level().AiGroups.back()->name.value_or(""), "Crowd");
  // The group exists for the game, and the script gets its 1, but both addresses into the game
  // heap stay 0, so code that uses them has to allow for that.
  EXPECT_EQ(h.level().AiGroups.back()->heapMirror, 0u);
  EXPECT_EQ(h.level().AiGroups.back()->heapName, 0u);
}

}  // namespace
}  // namespace zov::script::test

namespace zov::script::test {
namespace {

// The wasp rows need the level's "Destructor" to launch from: without one none is made, the
// box name given to one spawn is dropped again, and the script runs on to its next call.
TEST(EffectNativesTest, WaspRowsWithoutALauncherMakeNothingAndTheScriptRunsOn) {
  // Native 309 names a box for one spawn, and 308 and 310 follow without it. The speed change
  // comes last, so a speed of 42 is the sign that the script got past the three calls.
  ScriptImageBuilder b;
  CallNative(b, 309, {S("Kami_Bound")});
  CallNative(b, 308, {});
  CallNative(b, 310, {});
  CallNative(b, 292, {S("FIREBALL"), 42.0f});
  b.End();
  fixtures::TestLevelOptions options = EffectLevel();
  options.waspBox = true;
  LevelScriptHarness h(b, options);
  ASSERT_TRUE(h.Ok()) << h.Error();
  testing::internal::CaptureStderr();
  h.Tick();
  const std::string reports = testing::internal::GetCapturedStderr();
  EXPECT_EQ(reports.find("NOT PORTED native"), std::string::npos) << reports;
  EXPECT_TRUE(h.level().SimpleNpcs.empty());
  // The name is a static of the class and would outlive this level, so it has to be null again
  // even though no spawn used it.
  EXPECT_EQ(game::SimpleNpc::waspBoxName, nullptr);
  auto* fireball = dynamic_cast<game::ProjectileDef*>(h.level().Defs->Find("fireball"));
  ASSERT_NE(fireball, nullptr);
  EXPECT_FLOAT_EQ(fireball->Speed, 42.0f);
}

}  // namespace
}  // namespace zov::script::test

namespace zov::script::test {
namespace {

// A script's offset words may be anything: the word 0xFFFFFFFF (a NaN), an infinity. Such a
// fireball has no place to be, so none is made; a finite offset beside them still fires.
TEST(EffectNativesTest, AFireballOffsetThatIsNotFiniteMakesNoShot) {
  const float inf = std::numeric_limits<float>::infinity();
  // Each bad row spoils one axis: x or y with a NaN, y with an infinity, z with a negative
  // infinity. The NaNs are given as integer words so that their exact bits reach the script. The
  // valid row comes last, which shows that the refusals before it do not stop the script.
  const std::vector<std::vector<Arg>> offsets = {
      {S("BoxDoor"), std::uint32_t{0xFFFFFFFFu}, 0.0f, 0.0f},
      {S("BoxDoor"), 0.0f, std::uint32_t{0x7FFFFFFFu}, 0.0f},
      {S("BoxDoor"), 0.0f, inf, 0.0f},
      {S("BoxDoor"), 0.0f, 0.0f, -inf},
      {S("BoxDoor"), 1.0f, 2.0f, 3.0f},
  };
  ScriptImageBuilder b;
  for (const std::vector<Arg>& args : offsets) CallNative(b, 306, args);
  b.End();
  LevelScriptHarness h(b, EffectLevel());
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick(3);
  const std::vector<game::GameObject*> balls = ObjectsOf(h.level(), h.level().Defs->Find("fireball"));
  ASSERT_EQ(balls.size(), 1u);
  // The one ball must be the one from the valid row: (0, 0, 10) plus (1, 2, 3).
  EXPECT_EQ(balls[0]->GetTranslate(), (ni::NiPoint3{1, 2, 13}));
  // Goes through the level's other objects too, because a bad position could spread from the shot
  // to something else during the three ticks.
  for (game::GameObject* o = h.level().NextObject(nullptr); o != nullptr; o = h.level().NextObject(o)) {
    const ni::NiPoint3 p = o->Node->world.translation;
    EXPECT_TRUE(p.IsFinite())
        << "\"" << o->InstanceName.value_or("") << "\" at " << p.x << " " << p.y << " " << p.z;
  }
}

}  // namespace
}  // namespace zov::script::test
