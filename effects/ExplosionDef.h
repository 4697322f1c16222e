#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "scene/NiNode.h"
#include "scene/NiPointer.h"
#include "scene/StreamClient.h"
#include "world/Def.h"

namespace zov::stream {
class Request;
}

namespace zov::game {

class Explosion;
class SpriteEmitterDef;
struct LevelServices;

// The level's one explosion definition: the meshes of the explosion kinds, loaded once
// from five scene files, the explosion sound, and the three spark sets every explosion
// with sparks spawns.
class ExplosionDef : public Def, public stream::Client {
 public:
  static constexpr int kMeshSlots = 11;
  static constexpr int kMeshFiles = 5;

  // Starts loading the meshes when a stream service is current, and loads the sound.
  explicit ExplosionDef(const LevelServices* services);
  ~ExplosionDef() override;

  std::string_view GetTypeName() const override { return "ExplosionDef"; }
  bool IsKind(int flags) const override { return MaskHolds(DefKind::Effect, flags); }
  const char* GetCategory() const override { return "EffectDef"; }

  // Stores the mesh that arrived and names the next file; false once all have been asked.
  bool OnStreamStep(stream::Request& request) override;

  // A new explosion of the kind at the position, held by the owner. Kinds outside 0 to 10
  // make an explosion without a mesh that otherwise acts as the large ground kinds.
  Explosion* SpawnExplosion(LevelData& level, Owner* owner, const ni::NiPoint3& position, int kind, const char* name,
                            bool playSound);

  // The level's three spark sets, made in its library on first use and shared by every
  // explosion after that; null without a library.
  SpriteEmitterDef* GetSparkSet(LevelData& level, int set);

  static const char* const kMeshFileNames[kMeshFiles];

  std::shared_ptr<stream::Request> LoadRequest;
  ni::NiPointer<ni::NiNode> Meshes[kMeshSlots];
  std::int32_t LoadState = 0;
  std::uint32_t Sound = 0;
  std::function<void(unsigned)> ReleaseSound;
  SpriteEmitterDef* SparkSets[3] = {nullptr, nullptr, nullptr};  // owned by the library
};

}  // namespace zov::game
