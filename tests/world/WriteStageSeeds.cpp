// Writes the seed corpus of the stage fuzz harness: TestLv's StageA with AI nets, a chain
// stage, and a stage of every other record (edges, ladders, triggers, links, markers,
// emitter and bad instance names). Run with the corpus folder as argument.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/fixtures/NifWriter.h"
#include "tests/fixtures/TestLevel.h"

namespace {

using zov::fixtures::NifWriter;

// Fields with nothing but a name set; callers add extra data to the result before they pass it on.
NifWriter::AVObjectFields Named(const std::string& name) {
  NifWriter::AVObjectFields fields;
  fields.name = name;
  return fields;
}

// Copies the floats bit for bit, four bytes each, in the byte order of the machine that runs the
// tool.
std::vector<std::uint8_t> Floats(std::initializer_list<float> values) {
  std::vector<std::uint8_t> bytes(values.size() * 4);
  std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

// Builds from the leaves up, since a node takes its children by the numbers the writer has already
// given out. What goes into top becomes a top-level object of the file.
std::vector<std::uint8_t> RecordStage() {
  NifWriter w;
  std::vector<std::uint32_t> top;
  NifWriter::AVObjectFields edges = Named("Edges");
  edges.extraData = w.ExtraData(Floats({2, 0, 0, 3, 1, 0, 0, 0, 0, 10, 0, 0, 5, 0, 0, 6, 0, 1}));
  top.push_back(w.Node(edges, {}));
  // The first float is a placeholder of four bytes, overwritten below by the integer tag. Passing
  // the tag through Floats would store the bits of a float with that value instead.
  std::vector<std::uint8_t> tagged = Floats({0, 1.5f, 6, 0});
  const std::uint32_t tag = 0x235623;
  std::memcpy(tagged.data(), &tag, 4);
  NifWriter::AVObjectFields ladder = Named("Ladder1");
  ladder.extraData = w.ExtraData(tagged);
  top.push_back(w.Node(Named("Ladders"), {w.Node(ladder, {})}));
  top.push_back(w.Node(Named("Triggers"), {w.Node(Named("Box::door"), {})}));
  top.push_back(w.Node(Named("LinkStart:StageA"), {}));
  NifWriter::GeometryDataFields data;
  data.vertices = {0, 0, 0, 1, 0, 0, 0, 0, 1};
  // One triangle's data is written once and shared by the water, cord and pillar shapes.
  const std::uint32_t shapeData = w.TriShapeData(data, {0, 1, 2});
  NifWriter::AVObjectFields water = Named("Water");
  water.extraData = w.StringExtraData("NiData_Water=0.5,2");
  const std::uint32_t waterShape = w.TriShape(water, shapeData);
  NifWriter::AVObjectFields sparks = Named("Sparks");
  sparks.extraData = w.StringExtraData("NiData_ElectricSparks");
  const std::uint32_t sparkNode = w.Node(sparks, {w.TriShape(Named("Cord"), shapeData)});
  NifWriter::AVObjectFields fade = Named("Pillar");
  fade.extraData = w.StringExtraData("NiData_CamFade");
  const std::uint32_t fadeShape = w.TriShape(fade, shapeData);
  top.push_back(w.Room(Named("RoomA"), {waterShape, sparkNode, fadeShape}));
  // Instance names in several forms: a complete one, one that ends after a single colon, one whose
  // number "zz" is not hexadecimal, and one with the largest four-digit number.
  const std::uint32_t a = w.VKTNode(Named("emitterup_effect_Steam|0003::steam"));
  const std::uint32_t b = w.VKTNode(Named("Coin|0002:"));
  const std::uint32_t c = w.VKTNode(Named("Coin|zz::bad"));
  const std::uint32_t d = w.VKTNode(Named("Crate|ffff::far"));
  top.push_back(w.Node(Named("Instances"), {a, b, c, d}));
  // Start is a VKT node and Plain an ordinary one, so the list holds both types.
  top.push_back(w.Node(Named("Waypoints"), {w.VKTNode(Named("Start")), w.Node(Named("Plain"), {})}));
  return w.Finish(top);
}

// Replaces the file at the path with the raw bytes. False when it could not be opened or the write
// failed, since both leave the stream in a failed state.
bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_stage_seeds <corpus folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  zov::fixtures::TestLevelOptions options;
  // Two net nodes that link to each other by index: Main to 1, Side to 0, with -1 ahead of it in
  // Side's list.
  options.aiNets["StageA"] = {{"Main", zov::fixtures::AiNetNodeRecord(0, 0, 0, {1})},
                             {"Side", zov::fixtures::AiNetNodeRecord(1, 2, 3, {-1, 0})}};
  options.chainedStages = {"StageB"};
  const zov::fixtures::TestLevelFiles level = zov::fixtures::WriteTestLevel(options);
  // The level must contain both stages, as the results of Find are dereferenced at once. StageB is
  // there because chainedStages names it.
  bool ok = Write(dir + "/stage_a.nif", *level.Find("Levels\\TestLv\\StageA.nif"));
  // Write stands before "&& ok", so a failed file does not keep the later ones from being written,
  // yet the exit code still reports it.
  ok = Write(dir + "/stage_b.nif", *level.Find("Levels\\TestLv\\StageB.nif")) && ok;
  ok = Write(dir + "/records.nif", RecordStage()) && ok;
  return ok ? 0 : 1;
}
