/*
 * Breaks crates, barrels and mines in a small level and checks what follows: the model switches to
 * its broken half, the collision box is freed, and damage, sounds, drops and debris are given out
 * once. Damage reaches an object through ApplyDamage, which breaks it when its health falls below
 * zero; Explode breaks it directly. Mines instead arm in PostUpdate and use their age as a fuse.
 * Further tests cover the list of destructables on the level, the box that follows its object, and
 * the contacts a character's body may still hold on a box about to be freed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "base/GameGlobals.h"
#include "characters/CharacterDef.h"
#include "effects/Debris.h"
#include "effects/Destructable.h"
#include "effects/Pickup.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiUVController.h"
#include "tests/effects/EffectsTestLevel.h"
#include "tests/effects/PickupTestKit.h"
#include "world/DebrisDef.h"
#include "world/DefScene.h"
#include "world/DestructableDef.h"
#include "world/CharBody.h"
#include "world/CollisionBox.h"
#include "world/Physic.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

// Callers pass children as temporaries, such as Named("Dormant").Get(). Those references last
// until the end of the full expression, and AttachChild gives the parent its own before then.
// Storing such a raw pointer for a later statement would leave it dangling.
ni::NiPointer<ni::NiNode> Named(const char* name, std::initializer_list<ni::NiNode*> children = {}) {
  ni::NiPointer<ni::NiNode> node = ni::NiNew<ni::NiNode>();
  node->name = name;
  for (ni::NiNode* child : children) node->AttachChild(child);
  return node;
}

struct BreakRig : test::PickupLevel {
  // A crate ("Whole"; "Broken" with two parts) or a mine ("Whole" with its three markers).
  DestructableDef* AddDef(const char* name, int kind, float health) {
    // The kind goes into MineMode: 0 is a plain object, 1 a mine, 2 a trip wire and 3 a laser fan.
    // All of them get the same model, so a crate has the mine's markers too.
    auto def = std::make_unique<DestructableDef>(name);
    def->MineMode = kind;
    def->Health = health;
    def->BoxHalfExtents[0] = def->BoxHalfExtents[1] = def->BoxHalfExtents[2] = 1.0f;
    ni::NiPointer<ni::NiNode> whole = Named("Whole", {Named("Dormant").Get(), Named("Activated").Get(),
                                                      Named("Mine_Explode").Get()});
    ni::NiPointer<ni::NiNode> part1 = Named("Part1");
    part1->local.rotation = ni::NiMatrix3();  // flies along its z axis
    ni::NiPointer<ni::NiNode> broken = Named("Broken", {part1.Get(), Named("Part2").Get(), Named("Leg").Get()});
    // The order of attachment matters: the switch node's child 0 is the whole object and child 1
    // the broken one, and the tests compare childIndex with those numbers.
    def->Model = ni::NiNew<ni::NiSwitchNode>();
    def->Model->AttachChild(whole.Get());
    def->Model->AttachChild(broken.Get());
    return static_cast<DestructableDef*>(library.Add(std::move(def)));
  }
  Destructable* Spawn(DestructableDef* def, const ni::NiPoint3& at) {
    return static_cast<Destructable*>(def->Spawn(level, &level, at, ni::NiMatrix3(), nullptr));
  }
  // A name that isn't in the model counts as not shown. Only the node's own flag is read, so a
  // node under a culled parent still counts as shown.
  static bool Shown(Destructable* object, const char* name) {
    ni::NiAVObject* node = FindObjectByName(object->model.Get(), name);
    return node != nullptr && (node->flags & ni::NiAVObject::kAppCulled) == 0;
  }
  CharacterDef characterDef{"Grunt"};
};

TEST(DestructableTest, DamageOfExactlyItsHealthLeavesItWhole) {
  struct Case {
    float damage;
    bool breaks;
  };
  // With 20 health, 19 leaves 1 and 20 leaves exactly 0, and both keep the crate whole. Only 20.5,
  // which takes it to -0.5, breaks it.
  const Case cases[] = {{19.0f, false}, {20.0f, false}, {20.5f, true}};
  for (const Case& c : cases) {
    BreakRig rig;
    Destructable* crate = rig.Spawn(rig.AddDef("Crate", 0, 20.0f), {});
    ASSERT_TRUE(crate->model);
    ASSERT_TRUE(crate->box);
    // The id picks the entry of InstanceFlags, so the break must set bit 0x8 in entry 4.
    crate->SetInstanceId(4);
    EXPECT_EQ(crate->ApplyDamage(c.damage), c.breaks) << c.damage;
    EXPECT_EQ(crate->exploded, c.breaks);
    EXPECT_EQ(crate->model->childIndex, c.breaks ? 1 : 0);
    EXPECT_EQ(static_cast<bool>(crate->box), !c.breaks) << "a broken object has no body";
    EXPECT_EQ((rig.level.InstanceFlags[4] & 0x8u) != 0, c.breaks);
    // The second blow counts only for the case that is already broken. For the other two the call
    // is made, but its result is ignored.
    EXPECT_FALSE(crate->ApplyDamage(100.0f) && c.breaks) << "once broken it takes no more";
  }
}

TEST(DestructableTest, SetUpShowsDormantAndListsTheObject) {
  BreakRig rig;
  DestructableDef* def = rig.AddDef("Mine", 1, 10.0f);
  // The offset raises the box above the object's origin: an object at (2, 0, 0) has its box
  // centred at (2, 1, 0).
  def->BoxCenter[1] = 1.0f;
  Destructable* first = rig.Spawn(def, {2.0f, 0.0f, 0.0f});
  Destructable* second = rig.Spawn(def, {});
  EXPECT_EQ(rig.level.Destructables, second) << "new objects go to the front";
  EXPECT_EQ(second->NextDestructable, first);
  EXPECT_TRUE(BreakRig::Shown(first, "Dormant"));
  EXPECT_FALSE(BreakRig::Shown(first, "Activated"));
  EXPECT_FALSE(BreakRig::Shown(first, "Mine_Explode"));
  EXPECT_EQ(first->health, 10.0f);
  EXPECT_TRUE(first->box->fixed);
  ni::NiPoint3 centre;
  first->box->GetPosition(centre);
  EXPECT_EQ(centre, (ni::NiPoint3{2.0f, 1.0f, 0.0f}));
  // Deleting the front object must unlink it, or the level's list would begin with a freed
  // pointer.
  delete second;
  EXPECT_EQ(rig.level.Destructables, first);
}

// A script moves an object it made at a node: its body goes along, and a shot meets it where
// it now stands, not where it was made.
TEST(DestructableTest, AMovedObjectTakesItsBodyAlong) {
  BreakRig rig;
  DestructableDef* def = rig.AddDef("Crate", 0, 20.0f);
  def->BoxCenter[1] = 1.0f;
  Destructable* crate = rig.Spawn(def, {});
  ASSERT_TRUE(crate->box);
  // The box centre is the new place plus the offset of 1 in y, so 2.5 becomes 3.5.
  crate->MoveTo({4.0f, 2.5f, 10.0f});
  ni::NiPoint3 centre;
  crate->box->GetPosition(centre);
  EXPECT_EQ(centre, (ni::NiPoint3{4.0f, 3.5f, 10.0f}));
  float t = 100.0f;
  // The half extent of 1 puts the near face at x = 5, and a ray starting at x = 9 meets it after
  // 4. The ray's height of 4 lies between the box's 2.5 and 4.5.
  EXPECT_TRUE(crate->box->RayTest({9.0f, 4.0f, 10.0f}, {-1.0f, 0.0f, 0.0f}, &t, false));
  EXPECT_NEAR(t, 4.0f, 1e-4f);
  // The hit has overwritten t with its distance, so it is set back before the next ray.
  t = 100.0f;
  EXPECT_FALSE(crate->box->RayTest({5.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, &t, false)) << "nothing left at the start";
  // Moved again, the body follows it to the new place.
  crate->MoveTo({-2.0f, 0.0f, 3.0f});
  crate->box->GetPosition(centre);
  EXPECT_EQ(centre, (ni::NiPoint3{-2.0f, 1.0f, 3.0f}));
}

// The body stands where the definition puts it: its half extents on the object's own axes,
// turned with the object. Unequal extents, so that x and z taken for each other show.
TEST(DestructableTest, ItsBoxHasTheDefsExtentsTurnedWithTheObject) {
  const struct {
    const char* name;
    float heading;
    float reachX, reachZ;  // the box's half size along world x and z
  } cases[] = {{"unturned", 0.0f, 2.0f, 6.0f}, {"turned a quarter", 1.5707964f, 6.0f, 2.0f}};
  // A quarter turn swaps the reaches: half extents of 2 on x and 6 on z become 6 and 2 along the
  // world's axes. The height stays at 3 in both cases.
  for (const auto& c : cases) {
    BreakRig rig;
    DestructableDef* def = rig.AddDef("Block", 0, 100.0f);
    def->BoxHalfExtents[0] = 2.0f;
    def->BoxHalfExtents[1] = 3.0f;
    def->BoxHalfExtents[2] = 6.0f;
    def->BoxCenter[1] = 3.0f;
    const ni::NiPoint3 at{16.0f, 0.0f, -8.0f};
    auto* block =
        static_cast<Destructable*>(def->Spawn(rig.level, &rig.level, at, ni::RotationY(c.heading), nullptr));
    ASSERT_TRUE(block->box) << c.name;
    const phys::CollisionBox& box = *block->box;
    const float none = 0.0f;
    // Each probe is an offset in x and z with the expected answer, 1 for inside. They lie 0.05 to
    // either side of a face, and the radius of zero makes the test one of the bare point.
    const float probes[][3] = {{c.reachX - 0.05f, 0.0f, 1}, {c.reachX + 0.05f, 0.0f, 0},
                               {0.0f, c.reachZ - 0.05f, 1}, {0.0f, c.reachZ + 0.05f, 0}};
    for (const auto& p : probes) {
      EXPECT_EQ(box.IsWithinRadius({at.x + p[0], 3.0f, at.z + p[1]}, &none), p[2] != 0.0f)
          << c.name << ": " << p[0] << ", " << p[1] << " from the centre";
    }
    // A shot along x meets the face; a character walking into it stops its own half
    // width short of that face.
    float t = 100.0f;
    // The ray starts at x = 0 and the object stands at 16, so the face is met at 14 unturned and
    // at 10 after the quarter turn.
    ASSERT_TRUE(box.RayTest({0.0f, 3.0f, at.z}, {1.0f, 0.0f, 0.0f}, &t, false)) << c.name;
    EXPECT_NEAR(t, at.x - c.reachX, 1e-4f) << c.name;
    phys::CharBody walker(1.5f, 4.5f, 1.5f, nullptr);
    // The walker is placed half a unit too deep: unturned, the face is at 14 and his centre at 13,
    // while his half width is 1.5. The collision must push him back to 12.5. His start at 12 is
    // clear of the box and tells from which side he came.
    walker.SetPosition({at.x - c.reachX - 1.0f, 4.5f, at.z});
    walker.worldCollisionStart = {at.x - c.reachX - 2.0f, 4.5f, at.z};
    phys::Physic::CollideCharacterBox(walker, *block->box);
    EXPECT_NEAR(walker.position.x, at.x - c.reachX - 1.5f, 1e-4f) << c.name;
  }
}

TEST(DestructableTest, AMineArmsWithinTenUnitsAndGoesOffHalfASecondLater) {
  BreakRig rig;
  test::HurtCharacter walker(&rig.level, &rig.characterDef);
  const ni::NiPoint3 at = walker.GetTranslate();
  Destructable* mine = rig.Spawn(rig.AddDef("Mine", 1, 10.0f), at + ni::NiPoint3{10.0f, 0.0f, 0.0f});
  // A stale age of 3 shows that arming resets the clock. Without the reset the fuse would already
  // have run out.
  mine->Age = 3.0f;  // its ticks so far
  mine->PostUpdate();
  EXPECT_FALSE(mine->triggered) << "10 units is not within";
  mine->MoveTo(at + ni::NiPoint3{9.9f, 0.0f, 0.0f});
  mine->PostUpdate();
  ASSERT_TRUE(mine->triggered);
  EXPECT_EQ(mine->Age, 0.0f) << "the age is the fuse clock";
  EXPECT_TRUE(BreakRig::Shown(mine, "Activated"));
  EXPECT_FALSE(BreakRig::Shown(mine, "Dormant"));
  // The fuse must be exceeded: at exactly 0.5 the mine is still whole, and at 0.51 it goes off.
  mine->Age = 0.5f;
  mine->PostUpdate();
  EXPECT_FALSE(mine->exploded);
  mine->Age = 0.51f;
  mine->PostUpdate();
  EXPECT_TRUE(mine->exploded);
  ASSERT_EQ(walker.hits.size(), 1u);
  EXPECT_EQ(walker.hits[0], 60.0f) << "squared distance 98: the 100 ring";
}

TEST(DestructableTest, AMineBreaksTheMinesNearItInAChain) {
  struct Case {
    float secondHealth;
    bool chains;
  };
  // The second mine loses 50 in the first one's blast: 40 falls to -10 and it goes off, while 60
  // falls to 10 and it stays whole.
  for (const Case& c : {Case{40.0f, true}, Case{60.0f, false}}) {
    BreakRig rig;
    Destructable* crate = rig.Spawn(rig.AddDef("Crate", 0, 1.0f), {0.0f, 0.0f, 5.0f});
    DestructableDef* mineDef = rig.AddDef("Mine", 1, 10.0f);
    Destructable* first = rig.Spawn(mineDef, {});
    Destructable* second = rig.Spawn(mineDef, {15.0f, 0.0f, 0.0f});
    // The health is changed on the object, not on the definition the two mines share, so the first
    // keeps its 10.
    second->health = c.secondHealth;
    first->Explode();
    EXPECT_EQ(second->exploded, c.chains) << c.secondHealth;
    EXPECT_EQ(second->health, c.secondHealth - 50.0f) << "squared distance 225 loses 50";
    EXPECT_FALSE(crate->exploded) << "plain objects are left to the blast's own damage";
  }
}

TEST(DestructableTest, BreakingHurtsThePlayerByDistanceAndThrowsItsDrops) {
  BreakRig rig;
  DestructableDef* def = rig.AddDef("Barrel", 0, 1.0f);
  def->DamagesPlayer = true;
  def->DamageRadius = 20.0f;
  def->PlayerDamage = 80.0f;
  def->HasBreakSound = true;
  def->BreakSound = 7;
  Player& player = rig.MakePlayer({5.0f, 0.0f, 0.0f});
  player.health = 100.0f;
  Destructable* barrel = rig.Spawn(def, {});
  PickupDef* gem = rig.Add<PickupDef>("gem");
  // The id is set before the first AddDrop, and the drop list created there carries it as its
  // listId. The pickup that falls out carries it too.
  barrel->SetInstanceId(6);
  barrel->AddDrop(gem, "gem01");
  EXPECT_EQ(barrel->dropList->mode, DropList::kModeAll);
  EXPECT_EQ(barrel->dropList->listId, 6);
  barrel->AddDrop(rig.AddDef("NotAPickup", 0, 1.0f), nullptr);
  EXPECT_EQ(barrel->dropList->entries.size(), 1u) << "only pickup Defs drop";
  // The distance is taken from where the player really stands. The loss shrinks in a straight line
  // to nothing at the radius of 20: at a distance of 5 it would be three quarters of 80, or 60.
  const float d = std::sqrt(player.GetTranslate().Dot(player.GetTranslate()));
  ASSERT_LT(d, 20.0f);
  barrel->ApplyDamage(2.0f);
  EXPECT_NEAR(player.health, 100.0f - (1.0f - d / 20.0f) * 80.0f, 1e-3f);
  EXPECT_EQ(rig.sound.log, std::vector<std::string>{"play at 7"});
  Pickup* drop = nullptr;
  // NextObject with null gives the level's first object, and null again marks the end. The drop is
  // found among the level's objects by its type.
  for (GameObject* o = rig.level.NextObject(nullptr); o != nullptr; o = rig.level.NextObject(o)) {
    if (auto* pickup = dynamic_cast<Pickup*>(o)) drop = pickup;
  }
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(*drop->InstanceName, "gem01");
  EXPECT_EQ(drop->idNumbers[0], 6);
}

// It breaks once, whoever breaks it: broken by a shot, a blow of the Player's (which breaks
// what it hits outright) blasts, sounds, drops and hurts no more.
TEST(DestructableTest, ABrokenObjectBreaksNoMore) {
  BreakRig rig;
  DestructableDef* def = rig.AddDef("Mine", 1, 1.0f);
  def->HasBreakSound = true;
  def->BreakSound = 7;
  Player& player = rig.MakePlayer({3.0f, 0.0f, 0.0f});
  player.health = 100.0f;
  Destructable* mine = rig.Spawn(def, {});
  mine->SetInstanceId(6);
  mine->AddDrop(rig.Add<PickupDef>("gem"), "gem01");
  auto drops = [&] {
    int n = 0;
    for (GameObject* o = rig.level.NextObject(nullptr); o != nullptr; o = rig.level.NextObject(o)) {
      if (dynamic_cast<Pickup*>(o) != nullptr) ++n;
    }
    return n;
  };
  ASSERT_TRUE(mine->ApplyDamage(2.0f));
  ASSERT_FLOAT_EQ(player.health, 20.0f) << "squared distance 9: the blast's 80";
  ASSERT_EQ(drops(), 1);
  // The mine is already broken here. Health, the number of pickups and the sound log must all stay
  // as the first break left them.
  player.ApplyHit(mine, {-1.0f, 0.0f, 0.0f}, 1);
  EXPECT_FLOAT_EQ(player.health, 20.0f);
  EXPECT_EQ(drops(), 1);
  EXPECT_EQ(rig.sound.log, std::vector<std::string>{"play at 7"});
}

TEST(DestructableTest, TripWiresAndLaserFansReportOnce) {
  BreakRig rig;
  DestructableDef* wire = rig.AddDef("Wire", 2, 10.0f);
  DestructableDef* fan = rig.AddDef("Fan", 3, 10.0f);
  testing::internal::CaptureStderr();
  // Two objects of each kind are spawned and updated, so a report made once per object would
  // appear twice. Spawning and updating have separate texts, and each may appear only once.
  for (int i = 0; i < 2; ++i) {
    rig.Spawn(wire, {})->PostUpdate();
    rig.Spawn(fan, {})->PostUpdate();
  }
  const std::string out = testing::internal::GetCapturedStderr();
  for (const char* text : {"kind 2 (trip wire)", "kind 3 (laser fan)", "kind 2 update", "kind 3 update"}) {
    const std::size_t first = out.find(text);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(out.find(text, first + 1), std::string::npos) << text;
  }
}

TEST(DestructableTest, ClampControllersStopsLoopsAfterOnePlay) {
  ni::NiPointer<ni::NiNode> root = Named("Root", {Named("Child").Get()});
  ni::NiPointer<ni::NiMaterialProperty> material = ni::NiNew<ni::NiMaterialProperty>();
  root->GetAt(0)->AttachProperty(material.Get());
  struct Case {
    std::uint16_t flags, clamped;
  };
  // The two bits under 0x8 hold the cycle: loop is 0, reverse 0x2 and clamp 0x4. Only the loop
  // changes, from 0x8 to 0xC.
  const Case cases[] = {{0x8, 0xC}, {0xA, 0xA}, {0xC, 0xC}};  // loop, reverse, clamp (active)
  for (const Case& c : cases) {
    ni::NiPointer<ni::NiTimeController> own = ni::NiNew<ni::NiUVController>();
    ni::NiPointer<ni::NiTimeController> onMaterial = ni::NiNew<ni::NiUVController>();
    own->flags = onMaterial->flags = c.flags;
    // One controller sits on the child node and one on the material attached to it, so the walk
    // from the root must reach both children and their properties.
    own->SetTarget(root->GetAt(0));
    onMaterial->SetTarget(material.Get());
    ClampControllers(root.Get());
    EXPECT_EQ(own->flags, c.clamped) << c.flags;
    EXPECT_EQ(onMaterial->flags, c.clamped) << c.flags;
    // Both are taken off again so that the next case finds only its own controllers.
    root->GetAt(0)->RemoveController(own.Get());
    material->RemoveController(onMaterial.Get());
  }
}

// A crate broken under a character leaves its body no contact naming the freed box: broken
// later in the tick that set the contact (a hit sweep, a stomp), or while a script keeps the
// character frozen, its body out of the world where no pass clears its contacts.
TEST(DestructableTest, ACrateBrokenUnderACharacterLeavesItsBodyNoContact) {
  for (const bool frozen : {false, true}) {
    SCOPED_TRACE(frozen ? "frozen by a script" : "standing");
    BreakRig rig;
    rig.level.PhysicRef = std::make_shared<phys::Physic>();
    rig.level.PhysicRef->enabled = true;
    Destructable* crate = rig.Spawn(rig.AddDef("Crate", 0, 1.0f), {});
    ASSERT_TRUE(crate->box);
    test::HurtCharacter walker(&rig.level, &rig.characterDef);
    // The body Character::Init would make, set down a tenth into the crate's top.
    walker.body = std::make_unique<phys::CharBody>(1.0f, 2.0f, 1.0f, rig.level.PhysicRef.get());
    walker.body->owner = &walker;
    // The crate's top is at 1 and the body's half height is 2, so a centre at 2.9 puts its feet at
    // 0.9. The start is set to the same place, so the body has made no movement of its own before
    // the step.
    walker.body->SetPosition({0.0f, 2.9f, 0.0f});
    walker.body->worldCollisionStart = walker.body->position;
    rig.level.PhysicRef->AddTime(TickLength);
    rig.level.PhysicRef->Step();
    // Without this contact the rest of the test would prove nothing.
    ASSERT_EQ(walker.body->lastContact, crate->box.get());
    if (frozen) {
      walker.SetFrozen(true);
      // The update after SetFrozen is what takes the body out of the world. The physics step that
      // follows then passes it over, so the contact is still there when the crate breaks.
      walker.Update(TickLength, 0);
      ASSERT_FALSE(walker.body->active);
      rig.level.PhysicRef->AddTime(TickLength);
      rig.level.PhysicRef->Step();
    }
    crate->ApplyDamage(5.0f);
    ASSERT_FALSE(crate->box);
    // No physics step has run since the damage, so breaking the crate must itself have cleared the
    // contact.
    ASSERT_EQ(walker.body->lastContact, nullptr);
    walker.Update(TickLength, 1);  // phase 1: where the standing test reads the contact
  }
}

TEST(DestructableTest, ACratesPartsFlyAsDebris) {
  BreakRig rig;
  rig.level.PhysicRef = std::make_shared<phys::Physic>();
  // Debris belongs to a stage, not to the level, so one must exist for the parts to go to. The
  // crate itself is spawned on the level.
  Stage* stage = rig.level.CreateStage("StageA");
  auto part = std::make_unique<DebrisDef>("CratePart");
  part->Shape = 1;
  part->Size[0] = 1.0f;
  part->Size[1] = 0.5f;
  part->Size[2] = 2.0f;
  part->Model = Named("PartModel");
  rig.library.Add(std::move(part));
  DestructableDef* def = rig.AddDef("Crate", 0, 1.0f);
  // One name is listed for two parts, and both Part1 and Part2 become debris of that definition.
  def->PartDefNames = {"CratePart"};
  Destructable* crate = rig.Spawn(def, {});
  crate->ApplyDamage(5.0f);
  std::vector<Debris*> parts;
  for (GameObject* o = stage->NextObject(nullptr); o != nullptr; o = stage->NextObject(o)) {
    if (auto* debris = dynamic_cast<Debris*>(o)) parts.push_back(debris);
  }
  ASSERT_EQ(parts.size(), 2u) << "Part1 and Part2, not Leg";
  for (Debris* debris : parts) {
    ASSERT_TRUE(debris->box);
    // The speed is drawn between 5 and 9.95. The parts aren't turned, so their own z axis is the
    // world's, and the jitter mustn't turn the flight backwards.
    const ni::NiPoint3 v = debris->box->velocity;
    const float speed = std::sqrt(v.Dot(v));
    EXPECT_GE(speed, 5.0f - 1e-4f);
    EXPECT_LE(speed, 9.95f + 1e-4f);
    EXPECT_GT(v.z, 0.0f) << "along the part's z axis, jittered";
  }
}

}  // namespace
}  // namespace zov::game
