#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "characters/CharacterAnimation.h"
#include "hud/IngameEventTable.h"
#include "hud/LipSyncKeyFile.h"
#include "scene/NiNode.h"
#include "scene/NiPointer.h"
#include "scene/NiSequence.h"
#include "scene/NiTextureEffect.h"
#include "scene/NiVKTObjects.h"
#include "scene/StreamClient.h"
#include "world/Def.h"

namespace zov::ni {
class NiStream;
}
namespace zov::stream {
class Request;
}

namespace zov::game {

class KeyValueList;
struct LevelServices;

// The definition of one kind of character (kind mask 1): the tuning of its char.cfg, the
// animation entries, model variants and files of its archive "Chars\<name>.ucf", which
// arrives through the stream queue; characters spawned before it wait in FirstInstance.
class CharacterDef : public ObjectDef, public stream::Client {
 public:
  struct SoundEvent {
    std::uint32_t sound = 0;
    std::int32_t eventId = 0;
  };

  explicit CharacterDef(const std::string& name);
  ~CharacterDef() override { Release(); }

  std::string_view GetTypeName() const override { return "CharacterDef"; }
  bool IsKind(int flags) const override { return MaskHolds(DefKind::Character, flags); }
  const char* GetCategory() const override { return "StreamDefinition"; }
  // While the request waits: names the archive, or drops the request when the node
  // already holds a model of that path. On delivery: reads the archive.
  bool OnStreamStep(stream::Request& request) override { return StepArchiveRequest(request); }

  // The character node; an empty NiNode named "grunt" is made when there is none.
  ni::NiNode* GetNode();
  // The first entry whose sequence name equals the name exactly; null for null or "".
  CharacterAnimation* FindAnimation(const char* sequenceName) const;
  // The first entry named as animation `xbeIndex` of the executable's table; null above 247.
  CharacterAnimation* FindAnimationByIndex(std::uint32_t xbeIndex) const;
  // The first animation entry whose sequence has exactly the sequence's name, or null.
  CharacterAnimation* FindAnimationEntry(const ni::NiSequence* sequence) const {
    if (sequence == nullptr) return nullptr;
    for (const std::unique_ptr<CharacterAnimation>& entry : animations) {
      if (entry->sequence && entry->sequence->name == sequence->name) return entry.get();
    }
    return nullptr;
  }
  // `start` plus the number of indices in [first, first + length), at most 247, that
  // have an entry.
  std::int32_t CountAnimationVariants(std::uint32_t first, std::uint32_t length, std::int32_t start) const;
  // A clone of child `variant` of the node, taken from the pool when one is free.
  ni::NiPointer<ni::NiAVObject> InstantiateModel(std::uint32_t variant);
  void AddSoundEvent(std::uint32_t sound, std::int32_t eventId) { soundEvents.push_back({sound, eventId}); }

  // --- The archive ---
  // Queues the archive on the current stream service unless it is pending or loaded.
  void RequestLoad();
  bool StepArchiveRequest(stream::Request& request);
  void OnArchiveLoaded(ni::NiStream& stream, const LevelServices& options);
  // True when the object is a file object, or a node under which one was found.
  bool SortArchiveObject(ni::NiObject* object, ni::NiStream& stream, const LevelServices& options);
  CharacterAnimation* AddAnimation(ni::NiSequence* sequence, const LevelServices& options);
  void AddTextKeyEvents(CharacterAnimation& entry, const LevelServices& options);
  void TakeTextureEffects(ni::NiNode* node);

  // --- char.cfg ---
  bool LoadConfig(const ni::NiVKTFileObject& file, ni::NiStream* stream, const LevelServices& options);
  bool ReadConfig(const KeyValueList& list, ni::NiStream* stream, const LevelServices& options);
  // The variant counts from the entries, then the "krosso" idle rule.
  void ComputeVariantCounts();

  std::shared_ptr<stream::Request> request;
  const LevelServices* loadOptions = nullptr;  // not owned; names the text-key sound events
  float maxHealth = 100.0f;
  float jumpSpeed = 45.0f;
  float jumpWalkSpeed = 45.0f;
  float jumpRunSpeed = 45.0f;
  float sneakSpeed = 5.0f;
  float walkSpeed = 10.0f;
  float runSpeed = 15.0f;
  float runJumpSpeed = 0.0f;
  float ladderClimbSpeed = 0.0f;
  float ledgeSlideSpeed = 0.0f;
  float rotSpeed = 4.0f;
  float aimSpeed = 1.0f;
  float boundWidth = 1.5f;
  float boundHeight = 4.5f;
  float boundDepth = 1.5f;
  float boundCenter = 4.5f;
  float fpsHeight = 4.0f;
  float ledgeGrabDistance = 1.0f;
  float ledgeGrabHeight = 1.0f;
  float stepHeight = 1.8f;
  float cameraHeight = 6.5f;
  float lookAtHeight = 3.5f;
  float cameraDistance = 15.0f;
  float cameraLookAhead = 0.0f;
  std::vector<std::unique_ptr<CharacterAnimation>> animations;  // in the order added
  std::int32_t idleCount = 1;      // names 0-8
  std::int32_t fidgetCount = 0;    // names 9-12
  std::int32_t deathCount = 1;     // names 77-81
  std::int32_t group71Count = 0;   // names 71-73
  std::int32_t control = 0;        // a character's type starts from it
  std::int32_t group47Count = 1;   // names 47-51
  std::int32_t group52Count = 1;   // one plus the count of names 52-56
  std::int32_t group59Count = 0;   // names 59-60
  std::int32_t group61Count = 0;   // names 61-62
  std::string archivePath;         // "Chars\<name>.ucf"; empty once loaded
  ni::NiPointer<ni::NiVKTFileObject> lipSyncData;      // taken by the first character's Init
  ni::NiPointer<ni::NiVKTFileObject> ingameEventFile;  // taken by the first character's Init
  IngameEventTable ingameEvents;
  ni::NiPointer<ni::NiVKTFileObject> hudHead;
  std::map<std::uint32_t, ni::NiPointer<LipSyncKeyFile>> keyFiles;  // 0 blink, 2 electric
  std::vector<SoundEvent> soundEvents;
  ni::NiPointer<ni::NiTextureEffect> textureEffect;  // null once the archive has loaded
  std::vector<ni::NiPointer<ni::NiAVObject>> instances;  // the pool of model clones
  bool archiveDelivered = false;  // a stream arrived; the archive is not asked for again

 private:
  // Deletes the characters still alive, then releases what the Def holds, last field first.
  void Release();
};

// Readies a subtree for vertex-colour lighting: emission from the diffuse colour, no depth
// or shade property, vertex colours as emissive; dynamic effects unlinked. "QDOutline"
// subtrees are left as they are.
void SetVertexColorTree(ni::NiAVObject* object);
// Readies one object to draw unlit: depth test and write on, flat shading, vertex colours
// ignored.
void SetUnlitNodeProperties(ni::NiAVObject* object);

}  // namespace zov::game
