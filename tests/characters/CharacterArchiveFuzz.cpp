// A character archive delivered to a definition, a character's model made from it and a
// few animation steps: playing each entry, a mix, root motion, releasing and re-making the
// model.
#include <cstddef>
#include <cstdint>

#include "characters/Character.h"
#include "characters/PlayerDef.h"
#include "gamedata/XbeImage.h"
#include "scene/NiStream.h"
#include "tests/fixtures/XbeBuilder.h"
#include "world/LevelData.h"
#include "world/LevelServices.h"

namespace {

class FuzzCharacter : public zov::game::Character {
 public:
  using Character::Character;
};

void Step(FuzzCharacter& c) {
  c.clock += zov::game::TickLength;
  c.Node->UpdateDownward(c.clock, true);
  c.AdvanceAnimation();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so the animation names are loaded on the first input only and stay for all later ones.
  static const bool names = [] {
    std::string error;
    return zov::platform::LoadXbeImage(zov::fixtures::XbeBuilder().PlaceAnimationNames().Build(), &error);
  }();
  (void)names;
  zov::ni::NiStream stream;
  // Bytes that are no readable stream end here; the rest of the run needs the objects in it.
  if (!stream.Load(data, size)) return 0;
  zov::game::LevelData level;
  zov::game::PlayerDef def("vek");
  zov::game::LevelServices services;
  services.findSoundEvent = [](const std::string&) { return 1; };
  def.OnArchiveLoaded(stream, services);
  {
    // The inner block destroys both characters while their definition and level still exist.
    FuzzCharacter first(&level, &def);
    FuzzCharacter second(&level, &def);
    first.Init();
    second.Init();
    // Only the second character gets this call on top of Init, so the two go through the steps
    // below from different starts.
    second.CreateModel();
    for (FuzzCharacter* c : {&first, &second}) {
      std::size_t played = 0;
      for (zov::ni::NiSequence* sequence : c->sequences) {
        // Six plays bound the time per input and still cover all four pairs of the two varying
        // flags: even plays clamp, and every third one forces.
        if (++played > 6) break;
        c->PlayAnimation(sequence, played % 2 == 0, true, played % 3 == 0, 0.0f);
        Step(*c);
        Step(*c);
      }
      if (c->sequences.size() >= 2) {
        c->CrossFadeAnimation(c->sequences[0], c->sequences[1], 0.3f);
        Step(*c);
        // The weight jumps by 0.6, a large change that restarts the mix instead of just adjusting
        // it.
        c->CrossFadeAnimation(c->sequences[0], c->sequences[1], 0.9f);
        Step(*c);
        c->StartAnimation(c->sequences[1], true);
        c->PlayOverlay(c->sequences[0], false);
        Step(*c);
        c->SeekAnimationToKey("hit", 0.1f);
        Step(*c);
        c->StopOverlay();
      }
      c->BeginRootMotion();
      Step(*c);
      // Drops the model while root motion has been begun and sequences are in use, then steps once
      // more on the new one.
      c->ReleaseModel();
      c->CreateModel();
      Step(*c);
    }
  }
  return 0;
}
