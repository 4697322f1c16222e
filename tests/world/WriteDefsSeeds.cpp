// Writes the seed corpus of the level-scene fuzz harness: a definitions scene with every
// reader's node, an effects scene, a level scene and a dialogue scene. Run with the corpus
// folder as argument.
#include <cstdio>
#include <string>

#include "tests/fixtures/DefsNifBuilder.h"
#include "tests/fixtures/TempDir.h"

namespace {

using zov::fixtures::DefsNifBuilder;
using zov::fixtures::NifWriter;

// Stores the characters of the text as the file's bytes, without a terminating zero, and returns
// the writer's number for the object so that a parent can list it.
std::uint32_t FileObject(NifWriter& writer, const std::string& name, const std::string& text) {
  NifWriter::AVObjectFields fields;
  fields.name = name;
  return writer.VKTFileObject(fields, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The texts mix full and sparse parameter lists, so that the readers meet empty fields, different
// separators and a missing text.
std::vector<std::uint8_t> Definitions() {
  DefsNifBuilder defs;
  // The same layout as in the StaticDef test: On, eight physics values, then the shape with its
  // code, centre and half extents.
  defs.Definition("StaticDef::Crate", "On,1,2,3,4,5,6,7,8,Box,3,0,1,0,2,2,2", {defs.MeshNode("CrateModel")});
  // 300 does not fit in a byte; the StaticDef test expects such a code to be reduced to 44.
  defs.Definition("StaticDef::Wall", "Polygon,300", {defs.MeshNode("WallModel")});
  defs.Definition("PickupDef::KrossoRuby", "10,spin",
                  {defs.MeshNode("Mesh", {defs.writer.AlphaProperty({}, 0xED)}, "ammoShape1"),
                   defs.IconNode(defs.Texture("coin.tga"))});
  defs.Definition("PowerupDef::Health", "50.5", {defs.MeshNode()});
  defs.Definition("ChargeDef::Orb", "2", {defs.MeshNode()});
  defs.Definition("AmmoDef::Rockets", "rocket,5", {defs.Node("Holder", {defs.MeshNode()})});
  defs.Definition("WeaponDef::Gun", "MachineGun=2.5", {defs.MeshNode()});
  // Empty fields stand between the commas here, and one field holds two part names joined by a
  // semicolon.
  defs.Definition("DestructableDef::Explosive_Barrel", "0,1,0,1,1,1,25,Explosion,PartA;PartB,,boom.wav,3,,1,2,,3",
                  {defs.writer.SwitchNode({}, {defs.MeshNode("Whole"), defs.MeshNode("Broken")})});
  defs.Definition("DebrisDef::Plank", "Sphere,2,4", {defs.MeshNode("PlankModel")});
  // Null is passed here in place of a parameter text.
  defs.Definition("CharacterDef::Grunt", nullptr);
  defs.Definition("MoveableDef::Cart", "Box,1,1,1,1");
  defs.Materials({"Metal", "wood", "Sewage waste"});
  defs.Instances("ff");
  return defs.Finish();
}

// The list names effect_spark, which has a node in this scene, and RespawnEffect and tail, which
// have none; the double semicolon makes an empty entry between them.
std::vector<std::uint8_t> Effects() {
  DefsNifBuilder scene;
  scene.AddTopLevel(scene.Node("effect_spark", {scene.MeshNode()}));
  for (const char* name : {"newshade.tga", "Scorch.TGA", "outline.tga"}) scene.AddTopLevel(scene.Texture(name));
  scene.AddTopLevel(FileObject(scene.writer, "EffectList.txt", "effect_spark;RespawnEffect;;tail"));
  return scene.Finish();
}

std::vector<std::uint8_t> Level() {
  DefsNifBuilder scene;
  // The room is written first because the group refers to it by number, once as a child and once
  // in its list of rooms. Sky is a child only.
  const std::uint32_t room = scene.writer.Room({}, {scene.MeshNode("Floor")});
  scene.AddTopLevel(scene.writer.RoomGroup({}, {room, scene.Node("Sky", {})}, {room}));
  scene.AddTopLevel(scene.Texture("wall.tga"));
  scene.AddTopLevel(FileObject(scene.writer, "inst_count.txt", "quibbets=12\r\ncollectables=40\r\n"));
  // Four letters stand in for a sound file; no sample data follows them.
  scene.AddTopLevel(FileObject(scene.writer, "cached.wav", "RIFF"));
  return scene.Finish();
}

// Three directories with one file each, whose contents are short words instead of real lip, sound
// or table data.
std::vector<std::uint8_t> Dialogue() {
  DefsNifBuilder scene;
  scene.AddTopLevel(scene.Node("LipsyncDir", {FileObject(scene.writer, "line1.lip", "keys")}));
  scene.AddTopLevel(scene.Node("SoundDir", {FileObject(scene.writer, "hello.wav", "RIFF")}));
  scene.AddTopLevel(scene.Node("DatabaseDir", {FileObject(scene.writer, "text.ldb", "not a table")}));
  return scene.Finish();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_defs_seeds <folder>\n");
    return 2;
  }
  // The four scenes are built in memory before the first file is written.
  const std::pair<const char*, std::vector<std::uint8_t>> seeds[] = {
      {"defs.nif", Definitions()}, {"effects.nif", Effects()}, {"level.nif", Level()}, {"dialogue.nif", Dialogue()}};
  for (const auto& [name, bytes] : seeds) {
    zov::fixtures::WriteFile(std::string(argv[1]) + "/" + name, std::vector<unsigned char>(bytes.begin(), bytes.end()));
  }
  return 0;
}
