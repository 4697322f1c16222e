// The set-up of a stage file: its records, links, waypoints, ladders and lights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "LevelLoadTestKit.h"
#include "WorldTestKit.h"
#include "scene/NiExtraData.h"
#include "scene/NiNode.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "tests/fixtures/NifWriter.h"
#include "world/DefLibrary.h"
#include "world/LevelAnimations.h"
#include "world/LightManager.h"
#include "world/LMSource.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

using fixtures::NifWriter;
using test::LoadedNif;

// Position defaults to the origin, so callers give coordinates just where a test reads them back.
NifWriter::AVObjectFields Named(const std::string& name, float x = 0.0f, float y = 0.0f, float z = 0.0f) {
  NifWriter::AVObjectFields fields;
  fields.name = name;
  fields.translation[0] = x;
  fields.translation[1] = y;
  fields.translation[2] = z;
  return fields;
}

// Packs the floats bit for bit, four bytes each, with no header or padding. Blob sizes therefore
// follow from the count: nine values make 36 bytes, which is one 24-byte edge record and half of
// another.
std::vector<std::uint8_t> FloatBytes(std::initializer_list<float> values) {
  std::vector<std::uint8_t> bytes(values.size() * 4);
  std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

// Builds the 16-byte blob that ReadTaggedPoint accepts: a four-byte tag, then three floats. The
// leading 0 in the list just reserves room for the tag.
std::vector<std::uint8_t> Tagged(float a, float b, float c) {
  std::vector<std::uint8_t> bytes = FloatBytes({0, a, b, c});
  const std::uint32_t tag = 0x235623;
  // The tag goes in as integer bits over the first float. Passing it through the float list would
  // convert its value and store different bytes.
  std::memcpy(bytes.data(), &tag, 4);
  return bytes;
}

// A level with an animation set, onto which stage files are set up one after another.
struct StageBench {
  // Loads the file, makes a stage of that name and runs its set-up against the shared level and
  // animation set. The check on the load is an EXPECT because gtest's fatal assertions can't be
  // used in a function that returns a value, so set-up still runs after a failed load.
  Stage* SetUp(const std::string& name, const std::vector<std::uint8_t>& file) {
    files.push_back(std::make_unique<LoadedNif>(file));
    EXPECT_TRUE(files.back()->ok);
    Stage* stage = level.CreateStage(name);
    stage->SetupScene(files.back()->stream, &animations);
    return stage;
  }
  LevelData level;
  LevelAnimations animations;
  // Each loaded file stays here until the bench ends, so tests can look at its objects after
  // set-up. As the last member it is destroyed first, before the animations and the level.
  std::vector<std::unique_ptr<LoadedNif>> files;
};

// Each net read goes to the front of the level's list. The file holds Main and then the long-named
// net, so after one stage the long name is at 0 and Main at 1.
TEST(StageSceneTest, AiNetsKeepTheirLinkSlotsAndTheLastStageComesFirst) {
  StageBench bench;
  auto stageWithNets = [](const std::vector<std::vector<std::uint8_t>>& blobs) {
    NifWriter w;
    std::vector<std::uint32_t> nets;
    for (std::size_t i = 0; i < blobs.size(); ++i) {
      // The first blob belongs to Main and later ones get a name longer than a net keeps, which
      // lets one helper serve both the order check and the name check.
      NifWriter::AVObjectFields net = Named(i == 0 ? "Main" : "AVeryLongNetNameOfTwentySix");
      net.extraData = w.ExtraData(blobs[i]);
      nets.push_back(w.Node(net, {}));
    }
    return w.Finish({w.Node(Named("AINets"), nets)});
  };
  std::vector<std::uint8_t> twoNodes = fixtures::AiNetNodeRecord(1, 2, 3, {-1, 5, -1, -1, -1, -1, -1, 7});
  const std::vector<std::uint8_t> second = fixtures::AiNetNodeRecord(4, 5, 6, {0});
  twoNodes.insert(twoNodes.end(), second.begin(), second.end());
  twoNodes.insert(twoNodes.end(), 4, 0xAB);  // 60 bytes: the last 4 are no record
  bench.SetUp("A", stageWithNets({twoNodes, fixtures::AiNetNodeRecord(0, 0, 0, {})}));
  ASSERT_EQ(bench.level.AiNets.size(), 2u);
  const AiNet& main = *bench.level.AiNets[1];
  // Net names are cut to 15 characters.
  EXPECT_EQ(bench.level.AiNets[0]->Name, "AVeryLongNetNam");
  EXPECT_EQ(bench.level.AiNets[0]->Name.size(), 15u);
  ASSERT_EQ(main.Nodes.size(), 2u);
  const AiNetNode& node = main.Nodes[0];
  // LinkCount is the number of used slots, not the end of the used range. Slots 1 and 7 hold links
  // here and the rest hold -1, so the count is 2 while the last link sits at index 7. A loop that
  // stopped at LinkCount would miss both.
  EXPECT_EQ(node.LinkCount, 2u);
  EXPECT_EQ(node.Links[0].Link, -1);
  EXPECT_EQ(node.Links[1].Link, 5);
  EXPECT_EQ(node.Links[7].Link, 7);
  // A link that was just read has the length -1, even in a used slot.
  EXPECT_EQ(node.Links[1].Length, -1.0f);
  EXPECT_EQ(node.Position.z, 3.0f);
  EXPECT_EQ(main.Nodes[1].Position.x, 4.0f);

  // A second stage with a net of the same name: its net is found first.
  bench.SetUp("B", stageWithNets({fixtures::AiNetNodeRecord(9, 9, 9, {})}));
  ASSERT_EQ(bench.level.AiNets.size(), 3u);
  EXPECT_EQ(bench.level.AiNets[0]->Name, "Main");
  // The lookup ignores case and takes the first match from the front. Stage A's Main, whose first
  // node has x = 1, is still in the list at index 2, but B's with x = 9 hides it.
  EXPECT_EQ(bench.level.FindAiNet("main")->Nodes[0].Position.x, 9.0f);
}

// Calls the stage's readers directly on nodes built by hand, because here byteCount has to
// disagree with the bytes really present. The readers must be bound by the smaller of the two.
TEST(StageSceneTest, BlobsYieldOnlyTheRecordsTheyHold) {
  // A size field that claims more bytes than the blob holds.
  StageBench bench;
  Stage* stage = bench.level.CreateStage("A");
  ni::NiPointer<ni::NiNode> nets = ni::NiNew<ni::NiNode>();
  ni::NiPointer<ni::NiNode> net = ni::NiNew<ni::NiNode>();
  net->name = "Main";
  ni::NiPointer<ni::NiExtraData> blob = ni::NiNew<ni::NiExtraData>();
  blob->bytes = fixtures::AiNetNodeRecord(1, 2, 3, {});
  // Claims 280 bytes, ten records of 28, over a blob that holds one. Trusting the field would read
  // nine records past the end of the vector.
  blob->byteCount = 28 * 10;
  net->extraData = blob;
  nets->AttachChild(net.Get());
  stage->ReadAiNets(nets.Get());
  ASSERT_EQ(bench.level.AiNets.size(), 1u);
  EXPECT_EQ(bench.level.AiNets[0]->Nodes.size(), 1u);

  ni::NiPointer<ni::NiNode> edges = ni::NiNew<ni::NiNode>();
  ni::NiPointer<ni::NiExtraData> edgeBlob = ni::NiNew<ni::NiExtraData>();
  edgeBlob->bytes = FloatBytes({0, 0, 0, 1, 0, 0, 5, 0, 0});  // one record and a half
  // Claims 120 bytes, five records of 24, over 36 real ones. The whole record counts and the half
  // is dropped.
  edgeBlob->byteCount = 24 * 5;
  // Edges hang on the node itself, while nets are read from the blobs of its children.
  edges->extraData = edgeBlob;
  stage->ReadEdges(edges.Get());
  ASSERT_EQ(bench.level.EdgeSets.size(), 1u);
  EXPECT_EQ(bench.level.EdgeSets[0].Edges.size(), 1u);
}

// Sorting by MinX gives the MaxX values 10, 3, 6. Each edge then takes the largest MaxX up to and
// including its own, so they become 10, 10, 10. The stored MaxX is thus a bound over the list so
// far, not the edge's own right end.
TEST(StageSceneTest, EdgesAreSortedWithARunningMaximum) {
  StageBench bench;
  NifWriter w;
  NifWriter::AVObjectFields edges = Named("edges");
  // MinX 5, 0, 2 with MaxX 6, 10, 3 (each written with its ends either way round).
  edges.extraData = w.ExtraData(FloatBytes({6, 0, 0, 5, 1, 1, 0, 0, 0, 10, 0, 0, 2, 0, 0, 3, 0, 0}));
  bench.SetUp("A", w.Finish({w.Node(edges, {})}));
  ASSERT_EQ(bench.level.EdgeSets.size(), 1u);
  const std::vector<Edge>& list = bench.level.EdgeSets[0].Edges;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].MinX, 0.0f);
  EXPECT_EQ(list[1].MinX, 2.0f);
  EXPECT_EQ(list[2].MinX, 5.0f);
  for (const Edge& edge : list) {
    EXPECT_EQ(edge.MaxX, 10.0f);
    EXPECT_TRUE(edge.Valid);
  }
  EXPECT_EQ(list[2].P0.x, 6.0f);  // the ends stay as written

  // Too small for one record: an empty set, still kept.
  NifWriter small;
  NifWriter::AVObjectFields tiny = Named("Edges");
  tiny.extraData = small.ExtraData(FloatBytes({1, 2, 3}));
  bench.SetUp("B", small.Finish({small.Node(tiny, {})}));
  ASSERT_EQ(bench.level.EdgeSets.size(), 2u);
  // Twelve bytes are half a record. Index 0 is stage B's set, since a new set goes in front of the
  // older ones, and the capital in its node name makes no difference.
  EXPECT_TRUE(bench.level.EdgeSets[0].Edges.empty());
}

// The node's name carries the link: a prefix, a colon and the neighbour's stage name. The prefix
// and the word NULL are matched with case, so "LinkEnd:null" names a stage called null and
// "linkend:StageB" is no link. The side that isn't named stays empty.
TEST(StageSceneTest, LinksNameTheNeighbours) {
  struct Case {
    const char* object;
    const char* linkStart;
    const char* linkEnd;
  };
  const Case cases[] = {
      {"LinkEnd:NULL", "", ""},          {"LinkEnd:null", "", "null"},  {"LinkEnd:StageB", "", "StageB"},
      {"LinkStart:StageZ", "StageZ", ""}, {"LinkStart:NULL", "", ""},    {"linkend:StageB", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    StageBench bench;
    NifWriter w;
    Stage* stage = bench.SetUp("A", w.Finish({w.Node(Named(c.object), {})}));
    EXPECT_EQ(stage->LinkStart, c.linkStart);
    EXPECT_EQ(stage->LinkEnd, c.linkEnd);
  }
}

// Waypoints are read up to the first child of the wrong node type. With the children a, b, plain,
// c the reading ends after b, and Late is lost although its own type is right. Ladders have no
// such stop: each child becomes one, with or without a blob.
TEST(StageSceneTest, WaypointsStopAtTheFirstPlainNodeAndLaddersAtTheEnd) {
  StageBench bench;
  NifWriter w;
  NifWriter::AVObjectFields turned = Named("Start", 1, 2, 3);
  // Heading 0.5: rows (cos h, 0, -sin h), (0, 1, 0), (sin h, 0, cos h).
  const float h = 0.5f;
  const float rotation[9] = {std::cos(h), 0, -std::sin(h), 0, 1, 0, std::sin(h), 0, std::cos(h)};
  std::memcpy(turned.rotation, rotation, sizeof rotation);
  const std::uint32_t a = w.VKTNode(turned);
  const std::uint32_t b = w.VKTNode(Named("A_Very_Long_Waypoint_Name"));
  const std::uint32_t plain = w.Node(Named("Plain"), {});
  const std::uint32_t c = w.VKTNode(Named("Late"));
  NifWriter::AVObjectFields ladder = Named("Ladder", 7, 0, 0);
  ladder.extraData = w.ExtraData(Tagged(0.5f, 12.0f, 3.0f));
  const std::uint32_t l1 = w.Node(ladder, {});
  const std::uint32_t l2 = w.Node(Named("Bare"), {});
  Stage* stage = bench.SetUp(
      "A", w.Finish({w.Node(Named("Waypoints"), {a, b, plain, c}), w.Node(Named("Ladders"), {l1, l2})}));
  ASSERT_EQ(stage->Waypoints.size(), 2u);
  EXPECT_EQ(stage->Waypoints[0].Position.y, 2.0f);
  EXPECT_NEAR(stage->Waypoints[0].Heading, h, 1e-3f);
  EXPECT_EQ(stage->Waypoints[1].Name, "A_Very_Long_Way");
  // The stored name is cut to 15 characters but the name searched for is not, so the full name
  // from the file finds nothing.
  EXPECT_EQ(stage->FindWaypoint("A_Very_Long_Waypoint_Name"), nullptr);
  // The lookup ignores case, so a null here means that Late was never read, not that its spelling
  // differs.
  EXPECT_EQ(stage->FindWaypoint("late"), nullptr);
  ASSERT_EQ(stage->Ladders.size(), 2u);
  EXPECT_EQ(stage->Ladders[0].Position.x, 7.0f);
  // Extra takes the three values of the ladder's tagged blob in order. The ladder without a blob
  // gets zeros and still counts as valid.
  EXPECT_EQ(stage->Ladders[0].Extra[0], 0.5f);
  EXPECT_EQ(stage->Ladders[0].Extra[1], 12.0f);
  EXPECT_EQ(stage->Ladders[1].Extra[1], 0.0f);
  EXPECT_TRUE(stage->Ladders[1].Valid);
}

// The text before the colon picks the source's type. The colour comes from the string, with absent
// parts left at 0: "0.5" gives (0.5, 0, 0), and no string gives black. Torch ends up as type 0.
TEST(StageSceneTest, LightNodesBecomeSourcesOfTheirKind) {
  struct Case {
    const char* node;
    const char* colour;  // null: no string
    int type;
    const char* kept;
    float r, g, b;
  };
  const Case cases[] = {
      {"lava:pool", "1,0.5,0.25", 5, "lava", 1, 0.5f, 0.25f}, {"SLIME:a", "0.5", 6, "SLIME", 0.5f, 0, 0},
      {"Alien_Goo:b", nullptr, 7, "Alien_Goo", 0, 0, 0},    {"LAMP:c", "1,1,1", 1, "LAMP", 1, 1, 1},
      {"Torch:d", "1,1,1", 0, "Torch", 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    StageBench bench;
    // Sources are found through the manager's list, so the manager is in place before the stage is
    // set up.
    bench.level.LightManagerRef = std::make_shared<LightManager>();
    NifWriter w;
    NifWriter::AVObjectFields light = Named(c.node, 1, 2, 3);
    const std::uint32_t range = w.ExtraData(Tagged(12.0f, 0, 0));
    // A node has one chain of extra data, so the string is linked in front of the range blob.
    // Without a colour the blob heads the chain, and the range must be found in both cases.
    light.extraData = c.colour != nullptr ? w.StringExtraData(c.colour, range) : range;
    const std::uint32_t lightNode = w.VKTNode(light);
    const std::uint32_t noColon = w.VKTNode(Named("LAMP"));
    bench.SetUp("A", w.Finish({w.Node(Named("Lights"), {lightNode, noColon})}));
    LMSource* source = bench.level.LightManagerRef->FirstSource;
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->NextSource, nullptr);  // the node without ':' made none
    EXPECT_EQ(source->Type, c.type);
    EXPECT_EQ(source->Range, 12.0f);
    EXPECT_EQ(source->Colour.r, c.r);
    EXPECT_EQ(source->Colour.g, c.g);
    EXPECT_EQ(source->Colour.b, c.b);
    EXPECT_EQ(source->local.translation.z, 3.0f);
    EXPECT_EQ(bench.files.back()->stream.GetObjects().size() > 0, true);
    auto* node = dynamic_cast<ni::NiNode*>(bench.files.back()->Top(0));
    ASSERT_NE(node, nullptr);
    // Set-up also changes the scene node's name, cutting it at the colon: "lava:pool" becomes
    // "lava".
    EXPECT_EQ(node->GetChildren()[0]->name, c.kept);
  }
}

// The sparks a marked cord makes: a level object, as the effect's Def spawns it.
class SparksDef : public Def {
 public:
  SparksDef() : Def("effect_PowerCordSparks") {}
  std::string_view GetTypeName() const override { return "SparksDef"; }
  // The effect starts out owned by the level. The stage takes it over during set-up, which is what
  // the sparksOf counts below rely on.
  GameObject* SpawnEffect(LevelData& level, const ni::NiPoint3& at, const ni::NiPoint3&) override {
    auto* sparks = new test::TestObject(&level, this, "sparks");
    sparks->SetOwner(&level);
    sparks->SetTranslate(at);
    return sparks;
  }
};

// Two stages fill one level room, each with a fixture (a cord that sparks) and a lamp, and an
// object of the level stands in it. What one stage's load or unload changes in the room is
// its own: the other's fixture, sparks and lamp and the level's object stay, through two
// rounds of the second stage going (as streaming removes it) and coming back, then the
// first's going; the object's deletion takes it out. Each load makes the sparks of its own
// cord alone.
TEST(StageSceneTest, AStageSharingARoomTakesOnlyItsOwnFromIt) {
  DefLibrary defs;  // outlives the level, whose stages' end deletes the sparks
  Def* sparksDef = defs.Add(std::make_unique<SparksDef>());
  StageBench bench;
  LevelData& level = bench.level;
  level.Defs = &defs;
  level.LightManagerRef = std::make_shared<LightManager>();
  level.Rooms = ni::NiNew<ni::NiRoomGroup>();
  ni::NiPointer<ni::NiRoom> room = ni::NiNew<ni::NiRoom>();
  room->name = "RoomA";
  // The room is entered in the group's own list as well as attached as a child; attaching alone is
  // not taken to fill that list.
  level.Rooms->rooms.push_back(room);
  level.Rooms->AttachChild(room.Get());
  level.SceneRoot->AttachChild(level.Rooms.Get());
  // Both stage files name their room RoomA, like the level's room, and that shared name brings
  // their contents together in it. The stage's letter goes into the fixture's name so that each
  // file's fixture can be told apart.
  auto stageFile = [](const std::string& stage) {
    NifWriter w;
    NifWriter::AVObjectFields cord = Named("Fix" + stage);
    cord.extraData = w.StringExtraData("NiData_ElectricSparks");
    const std::uint32_t fixture = w.Node(cord, {});
    NifWriter::AVObjectFields lamp = Named("LAMP:lamp" + stage, 1, 2, 3);
    lamp.extraData = w.StringExtraData("1,1,1", w.ExtraData(Tagged(12.0f, 0, 0)));
    const std::uint32_t lights = w.Node(Named("Lights"), {w.VKTNode(lamp)});
    return w.Finish({w.Room(Named("RoomA"), {fixture}), lights});
  };
  // The room's children: fixtures by name, lamps as "lamp" and the level's object by its tag.
  auto children = [&room] {
    // A multiset, because two stages bring children with equal names. A plain set would show one
    // "lamp" whether one or two were there. It also leaves the order of the children out of the
    // comparison.
    std::multiset<std::string> names;
    for (const ni::NiPointer<ni::NiAVObject>& child : room->GetChildren()) {
      if (!child) continue;
      names.insert(dynamic_cast<LMSource*>(child.Get()) != nullptr ? "lamp" : child->name);
    }
    return names;
  };
  // Counts the manager's list instead of the room's children, so a lamp taken out of the room but
  // still registered would show.
  auto sources = [&level] {
    int n = 0;
    for (LMSource* s = level.LightManagerRef->FirstSource; s != nullptr; s = s->NextSource) ++n;
    return n;
  };
  bench.SetUp("A", stageFile("A"));
  Stage* b = bench.SetUp("B", stageFile("B"));
  test::TestDef def("Thing");
  auto* thing = new test::TestObject(&level, &def, "thing");
  thing->SetOwner(&level);
  thing->SetTranslate({1.0f, 0.0f, 1.0f});  // its room check hangs it in the room
  ASSERT_EQ(thing->Node->GetParent(), room.Get());
  EXPECT_EQ(children(), (std::multiset<std::string>{"FixA", "FixB", "lamp", "lamp", "sparks", "sparks", "thing"}));
  // The sparks of each cord, held by the stage that brought it.
  auto sparksOf = [&level, sparksDef](const char* stage) {
    const Stage* held = level.FindStage(stage);
    int n = 0;
    for (GameObject* o = sparksDef->FirstInstance; o != nullptr; o = o->NextInstance) n += o->OwnerRef == held;
    // Answers -1 for an unknown stage. Otherwise held would be null and sparks without an owner
    // would count as that stage's.
    return held == nullptr ? -1 : n;
  };
  EXPECT_EQ(sparksOf("A"), 1);
  EXPECT_EQ(sparksOf("B"), 1);

  // The second round repeats the removal on a stage that was itself a reload, so anything left
  // over from the first round shows up as an extra child, source or spark.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    level.RemoveStage(b);
    EXPECT_EQ(children(), (std::multiset<std::string>{"FixA", "lamp", "sparks", "thing"}));
    EXPECT_EQ(sources(), 1);
    // Removal ends the stage b pointed to, so b has to take the new one before it is used again.
    b = bench.SetUp("B", stageFile("B"));
    EXPECT_EQ(children(), (std::multiset<std::string>{"FixA", "FixB", "lamp", "lamp", "sparks", "sparks", "thing"}));
    EXPECT_EQ(sources(), 2);
    EXPECT_EQ(sparksOf("A"), 1);
    EXPECT_EQ(sparksOf("B"), 1);
  }
  // Now the stage that was loaded first goes while the later one stays, the opposite order to the
  // rounds above.
  level.RemoveStage(level.FindStage("A"));
  EXPECT_EQ(children(), (std::multiset<std::string>{"FixB", "lamp", "sparks", "thing"}));
  EXPECT_EQ(sources(), 1);
  // The def was declared after the bench and is destroyed before it, so its object must not be
  // left for the level to clean up.
  delete thing;
  EXPECT_EQ(children(), (std::multiset<std::string>{"FixB", "lamp", "sparks"}));
  level.RemoveStage(b);
  EXPECT_EQ(children(), std::multiset<std::string>{});
  EXPECT_EQ(sources(), 0);
  EXPECT_EQ(sparksDef->FirstInstance, nullptr);
}

// The three results start at 9 so that one left unwritten would fail. Headings of 3 and -3 have
// the same cosine and differ just in the sign of the sine, so both must be used to get the right
// half-turn back.
TEST(StageSceneTest, HeadingsComeBackFromTheirRotation) {
  for (float h : {0.0f, 0.5f, -1.2f, 3.0f, -3.0f}) {
    float heading = 9.0f, pitch = 9.0f, roll = 9.0f;
    EXPECT_TRUE(MatrixToAngles(HeadingRotation(h), heading, pitch, roll));
    EXPECT_NEAR(heading, h, 2e-3f) << h;
    EXPECT_NEAR(pitch, 0.0f, 1e-6f);
    EXPECT_NEAR(roll, 0.0f, 2e-3f);
  }
  // Looking straight along y: the poles give no roll and answer false.
  ni::NiMatrix3 pole;
  pole.m[1][2] = 1.0f;
  float heading = 0.0f, pitch = 0.0f, roll = 5.0f;
  EXPECT_FALSE(MatrixToAngles(pole, heading, pitch, roll));
  EXPECT_NEAR(pitch, 1.5707963f, 1e-6f);
  EXPECT_EQ(roll, 0.0f);
  // Entry [1][2] acts as the sine of the pitch. A value of -2 lies outside a sine's range and must
  // be held to -1, giving minus a quarter turn instead of not-a-number.
  pole.m[1][2] = -2.0f;
  EXPECT_FALSE(MatrixToAngles(pole, heading, pitch, roll));
  EXPECT_NEAR(pitch, -1.5707963f, 1e-6f);
}

// The chain is built from its end, each blob naming the next. Reading meets the string, then 20
// bytes that start with 0, then 16 bytes that start with the bits of 5.0, and must pass over all
// three to reach the good blob.
TEST(StageSceneTest, TaggedPointsNeedTheTagAndSixteenBytes) {
  NifWriter w;
  NifWriter::AVObjectFields fields = Named("Thing");
  const std::uint32_t good = w.ExtraData(Tagged(1, 2, 3));
  const std::uint32_t wrongTag = w.ExtraData(FloatBytes({5, 5, 5, 5}), good);
  const std::uint32_t longer = w.ExtraData(FloatBytes({0, 7, 7, 7, 7}), wrongTag);
  fields.extraData = w.StringExtraData("text", longer);
  LoadedNif file(w.Finish({w.Node(fields, {})}));
  ASSERT_TRUE(file.ok);
  const ni::NiPoint3 point = ReadTaggedPoint(dynamic_cast<ni::NiObjectNET*>(file.Top(0)));
  EXPECT_EQ(point.x, 1.0f);
  EXPECT_EQ(point.y, 2.0f);
  EXPECT_EQ(point.z, 3.0f);
  // A null object gives a zero point.
  EXPECT_EQ(ReadTaggedPoint(nullptr).x, 0.0f);
}

}  // namespace
}  // namespace zov::game
