// char.cfg as a definition reads it: the values, the anim lines against an archive of
// sequences, and the blocks.
#include <cstddef>
#include <cstdint>

#include "characters/GenericNPCDef.h"
#include "gamedata/KeyValueList.h"
#include "gamedata/XbeImage.h"
#include "scene/NiStream.h"
#include "tests/fixtures/CharacterArchiveBuilder.h"
#include "tests/fixtures/XbeBuilder.h"
#include "world/LevelServices.h"

namespace {

// An archive of a model and six sequences: what the anim lines' positions point into.
zov::ni::NiStream& Archive() {
  static zov::ni::NiStream stream;
  static const bool loaded = [] {
    std::string error;
    zov::platform::LoadXbeImage(zov::fixtures::XbeBuilder().PlaceAnimationNames().Build(), &error);
    zov::fixtures::CharacterArchiveBuilder archive;
    for (unsigned i : {0u, 13u, 14u, 47u, 52u, 77u}) {
      zov::fixtures::CharacterArchiveBuilder::Sequence s;
      s.name = zov::fixtures::XbeBuilder::AnimationName(i);
      archive.Add(s);
    }
    static const std::vector<std::uint8_t> bytes = archive.Build();
    return stream.Load(bytes.data(), bytes.size());
  }();
  (void)loaded;
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zov::ni::NiStream& stream = Archive();
  zov::game::KeyValueList list;
  list.Parse(data, size);
  zov::game::GenericNPCDef def("fuzz");
  zov::game::LevelServices services;
  services.findSoundEvent = [](const std::string& name) { return static_cast<int>(name.size()); };
  def.ReadConfig(list, &stream, services);
  return 0;
}
