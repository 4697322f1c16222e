/*
 * Loads the resources that explosions share and spawns explosions from them. The constructor
 * queues one stream request, and OnStreamStep uses LoadState to store each file as it arrives and
 * name the next. SpawnExplosion hands a new explosion the shared spark sets, its position and its
 * kind, then initialises it and may play the sound. Spawning does not wait for loading: while a
 * slot is empty, Explosion::AddMesh simply adds nothing.
 */
#include "effects/ExplosionDef.h"

#include <string>

#include "audio/GameSound.h"
#include "base/CaseInsensitiveCompare.h"
#include "effects/EmitterDef.h"
#include "effects/Explosion.h"
#include "scene/NiStream.h"
#include "scene/StreamRequest.h"
#include "scene/StreamService.h"
#include "world/LevelData.h"
#include "world/LevelServices.h"

namespace zov::game {

// The order is binding: file i fills slot i, Explosion uses its kind as the slot, and it takes the
// shock-wave ring from slot 4.
const char* const ExplosionDef::kMeshFileNames[kMeshFiles] = {
    "effects\\explosns\\Ground_Explosion.nif", "effects\\explosns\\Air_Explosion.nif",
    "effects\\explosns\\Big_Air_Explosion32.nif", "effects\\explosns\\Bomb_Explosion.nif",
    "effects\\explosns\\Explosion_shockwave.nif"};

namespace {

// The spark sets: name, velocity range, lifetime range, size, colour and twinkle.
struct SparkSetRow {
  const char* name;
  float velocityMin, velocityMax, size, lifetimeMin, lifetimeMax;
  int twinkle;
  float red, green, blue;
};
// Size stands before the lifetimes, so the fast set has size 0.33 and lives 0.2 to 0.6 s.
// Explosion writes its own velocity range before each burst, so changing the velocities here does
// not change those bursts.
constexpr SparkSetRow kSparkSets[3] = {
    {"FastParticles", 75.0f, 115.0f, 0.33f, 0.2f, 0.6f, 0, 1.0f, 1.0f, 0.4f},
    {"MediumParticles", 50.0f, 70.0f, 0.28f, 0.5f, 1.2f, 0, 1.0f, 0.7f, 0.0f},
    {"SlowParticles", 20.0f, 45.0f, 0.2f, 2.5f, 3.5f, 1, 0.8f, 0.4f, 0.0f},
};

// The levels whose explosions carry further.
bool HasWideExplosionSound(const std::string& level) {
  return EqualsIgnoreCase(level, "Level1-6") || EqualsIgnoreCase(level, "Level5-3") ||
         EqualsIgnoreCase(level, "Level1-3");
}

}  // namespace

ExplosionDef::ExplosionDef(const LevelServices* services) : Def("ExplosionDef") {
  // Without a current stream service no request is made and the mesh slots stay null.
  if (stream::Service* service = stream::CurrentService()) LoadRequest = service->Enqueue(this, "ExplosionDef", "-");
  if (services != nullptr && services->loadSound) Sound = services->loadSound("Sounds/Level1/Generic/Xplo-1.wav", 0);
  // Kept as a copy so that the destructor can release the sound without the services object.
  if (services != nullptr) ReleaseSound = services->unloadSound;
}

ExplosionDef::~ExplosionDef() {
  for (ni::NiPointer<ni::NiNode>& mesh : Meshes) mesh = nullptr;
  if (ReleaseSound) ReleaseSound(Sound);
  LoadRequest.reset();
}

// LoadState is the number of files asked for so far. The first call finds 0, stores nothing and
// names file 0; the second stores slot 0 and names file 1; the sixth stores slot 4 and finishes. A
// step without a stream leaves its slot null and still moves on.
bool ExplosionDef::OnStreamStep(stream::Request& request) {
  if (ni::NiStream* stream = request.GetStream(); stream != nullptr && LoadState > 0 && LoadState <= kMeshFiles) {
    ni::NiNode* node = nullptr;
    if (!stream->GetTopLevelLinkIds().empty()) {
      node = dynamic_cast<ni::NiNode*>(stream->ResolveLinkID(stream->GetTopLevelLinkIds().front()));
    }
    const int slot = LoadState - 1;
    Meshes[slot] = node;
    if (node != nullptr) {
      // The template itself must not be drawn; AddMesh clears this flag on each clone.
      node->flags |= ni::NiAVObject::kAppCulled;
      node->name = "ExpDef::Mesh" + std::to_string(slot);
    }
  }
  if (LoadState >= 0 && LoadState < kMeshFiles) {
    request.SetPath(kMeshFileNames[LoadState]);
    ++LoadState;
    return true;
  }
  if (LoadState == kMeshFiles) {
    // Kinds 5 to 10 have no file of their own and share the mesh of slot 0, so this must wait
    // until the files are done. If slot 0 is null, they are null too.
    for (int slot = kMeshFiles; slot < kMeshSlots; ++slot) Meshes[slot] = Meshes[0];
    // This value matches none of the tests above, so a further call changes nothing and returns
    // false.
    LoadState = kMeshSlots;
    LoadRequest.reset();
  }
  return false;
}

// The set must be 0, 1 or 2, as the index is not checked. A null result is not remembered as a
// failure: the next call tries again.
SpriteEmitterDef* ExplosionDef::GetSparkSet(LevelData& level, int set) {
  if (SparkSets[set] == nullptr) {
    const SparkSetRow& sparks = kSparkSets[set];
    SparkSets[set] = level.CreateSparkDef(sparks.name, sparks.velocityMin, sparks.velocityMax, sparks.size, sparks.lifetimeMin,
                                          sparks.lifetimeMax, sparks.twinkle, sparks.red, sparks.green, sparks.blue);
  }
  return SparkSets[set];
}

Explosion* ExplosionDef::SpawnExplosion(LevelData& level, Owner* owner, const ni::NiPoint3& position, int kind,
                                        const char* name, bool playSound) {
  auto* explosion = new Explosion(&level, this);
  // Every explosion used to add three spark definitions of its own to the library, which
  // then grew for the whole level. The sets are made once and shared: each explosion
  // writes its kind's live values before its spawn, which restores the presets.
  explosion->FastSparks = GetSparkSet(level, 0);
  explosion->MediumSparks = GetSparkSet(level, 1);
  explosion->SlowSparks = GetSparkSet(level, 2);
  explosion->SetOwner(owner);
  explosion->SetName(name);
  explosion->SetTranslate(position);
  explosion->Kind = kind;
  // Init reads the kind, the spark sets and the node's position, so it has to follow all the
  // assignments above.
  explosion->Init();

  if (playSound && level.Sound != nullptr) {
    const sound::GameSound::VoiceId voice = level.Sound->PlaySoundAt(Sound, position, false);
    // Kind 7 is tested first, so in the wide-sound levels it is made quieter but does not get the
    // larger radius.
    if (kind == 7) {
      level.Sound->SetVolume(voice, 0.25f);
    } else if (HasWideExplosionSound(level.Name)) {
      level.Sound->SetRadius(voice, 500.0f);
    }
  }
  return explosion;
}

}  // namespace zov::game
