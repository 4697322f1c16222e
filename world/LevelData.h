#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scene/NiMath.h"
#include "scene/NiPointer.h"
#include "world/DialoguePresenter.h"
#include "world/LevelServices.h"
#include "world/Owner.h"
#include "world/ProgressTextSlot.h"
#include "world/StageRecords.h"

namespace zov::input {
class PadSet;
}
namespace zov::ni {
class NiAVObject;
class NiCamera;
class NiNode;
class NiObject;
class NiObjectNET;
class NiRenderer;
class NiRoom;
class NiRoomGroup;
class NiSourceTexture;
class NiStream;
class NiTextureEffect;
class NiVKTFileObject;
}  // namespace zov::ni
namespace zov::phys {
class CollisionBox;
class Physic;
}
namespace zov::script {
class Program;
struct NativeContext;
}
namespace zov::sound {
class GameSound;
}
namespace zov::game::app {
class TextDatabase;
class TextTable;
}  // namespace zov::game::app

namespace zov::game {

class AiAgent;
class AiGroup;
class Camera;
class Character;
class Def;
class DefLibrary;
class Destructable;
class GenericNpc;
class Hud;
class HudTimer;
class LevelAnimations;
class LightManager;
class Player;
class ScriptTriggers;
class SimpleNpc;
class SoundEventTable;
class SpriteEmitterDef;
class FlareDef;
class LaserDef;
class RailDef;
class Stage;
class Trigger;
class TriggerManager;
struct Intermission;

// The running level: the container every object reaches through its Level pointer. It owns
// the scene roots, the level's services, the stages, the objects spawned outside stages and
// the tables read from the level's files, and is the Owner (mask 1) of its own objects.
// Members of services that later code makes start null.
class LevelData : public Owner {
 public:
  LevelData();
  // Tears the level down in a fixed order (characters before stages, stages before the
  // level's own objects, character Defs before the others, the script last but the
  // sounds), then the members in reverse order.
  ~LevelData() override;

  void Detach(GameObject* obj) override;
  bool IsKind(int flags) const override;
  ni::NiNode* GetAttachNode(GameObject* obj) override;

  // --- Stages ---
  Stage* CreateStage(const std::string& name);
  void RemoveStage(Stage* stage);
  bool HasStage(const Stage* stage) const;
  // Never matches a stage with an empty name.
  Stage* FindStage(const std::string& name) const;
  // The first stage, in list order, whose rooms include the room; null for none or null.
  Stage* StageHoldingRoom(const ni::NiRoom* room) const;
  // Whether a bound respawn point lies in a room of the stage (tried 2 units higher when no
  // room holds the point itself).
  bool StageHasRespawnPoint(Stage* stage) const;

  // --- Lookups ---
  AiNet* FindAiNet(const char* name) const;
  // Exact name, below EffectTemplates.
  ni::NiAVObject* FindEffectNode(const char* name) const;
  // Ignoring ASCII case.
  ni::NiSourceTexture* FindTexture(const char* name) const;
  sound::GameSound* GetSound() const { return Sound; }
  // A new rigid box with these half extents and mass in the level's physics world.
  std::unique_ptr<phys::CollisionBox> CreateCollisionBox(float hx, float hy, float hz, float mass);
  // The first object of the stages, in stage order, named exactly `name` whose Def is a
  // character's; null when none.
  GameObject* FindStageCharacter(const char* name) const;
  // The character whose node is the object or one of its ancestors.
  GameObject* FindObjectByNode(ni::NiAVObject* node) const;

  // --- Noises ---
  // A noise of `strength` at the point for the level's AI agents.
  void AlertAiAgents(const ni::NiPoint3& point, float strength);

  // --- Scans of loaded scenes ---
  // Top-level nodes become effect templates, textures join Textures; returns the names of
  // the "EffectList.txt" object.
  std::vector<std::string> ScanEffectScene(ni::NiStream& stream);
  // Loads every top-level file object as a sound; the ids are not kept.
  void ScanSoundCache(ni::NiStream& stream, const FileObjectSoundLoader& loadSoundFromFileObject);
  // The room group, the textures and the counts of "inst_count.txt".
  void ScanLevelScene(ni::NiStream& stream);
  // A defs.nif object no Def reader took: "Materials" and "Instances::<hex>". True when used.
  bool ReadLevelNode(ni::NiObject* object, const SoundLoader& loadLevelSound);
  void ReadMaterials(ni::NiObjectNET* node, const SoundLoader& loadLevelSound);
  void ApplyDamageTypeTable();
  // The lip-sync files, speech sounds and text tables of a three-object dialogue scene.
  void ScanDialogueScene(ni::NiStream& stream, const FileObjectSoundLoader& loadSoundFromFileObject,
                         app::TextDatabase* text);
  void AddTextDatabase(ni::NiVKTFileObject& file, app::TextDatabase* text);

  // --- Text tables ---
  // The level table of that name (upper-cased); null for names over 127 characters.
  app::TextTable* FindTextDb(const char* name) const;
  // Among the level tables holding the key: the one whose name falls in the lowest of 37
  // hash buckets, the most recently listed within a bucket.
  app::TextTable* FindTextDbWithKey(const app::TextDatabase* text, const char* key) const;

  // --- Explosions (made by the effects code) ---
  // The explosion of a kind at the named place; nothing without the level's explosion
  // definition or trigger table.
  void CreateExplosionAt(const char* name, int kind);
  // Kind 1 at the named place, or at the target point of the character it names.
  void CreateAirExplosion(const char* name);
  // A spark set of the explosions in the level's library; null without a library.
  SpriteEmitterDef* CreateSparkDef(const char* name, float velocityMin, float velocityMax, float size,
                                   float lifetimeMin, float lifetimeMax, int twinkle, float red, float green,
                                   float blue);

  // --- Shot definitions and hit effects (made by the effects code) ---
  // A new laser def of that name in the library with the standard values, its spark
  // emitter added beside it; null without a library.
  LaserDef* AddLaserDef(const char* name);
  // The same with a rail def.
  RailDef* AddRailDef(const char* name);
  // A muzzle flare def showing the named effect node (which may be missing).
  FlareDef* AddFlareDef(const char* name, const char* effectNode);
  // A particle def "Particles" with the texture, particle size and life pair (a, b).
  SpriteEmitterDef* AddParticlesDef(const char* texture, float size, float a, float b);
  // The named splash def at the point, drawn back a little along the direction, at twice
  // its size; nothing unless the name is a splash def.
  void SpawnSplash(const char* defName, const ni::NiPoint3& point, const ni::NiPoint3& direction);

  // --- Counters ---
  void AddEnemyId(int id);
  void AddKilledId(int id);
  // Every 25th collectable earns a life, at most one per call.
  void AddCollectables(int n);
  // The state byte of pickup (a, b); a new key is stored with 0.
  std::uint8_t GetPickupState(int a, int b);
  void SetPickupState(int a, int b, std::uint8_t state);

  std::string Name;  // "Level1-1" and the like; compared ignoring ASCII case
  std::uint32_t InstanceCount = 0;
  std::vector<std::uint32_t> InstanceFlags;  // per instance id; bit 0: spawned
  std::int32_t DamageTypeIds[13] = {};       // special contact-flag values of the surfaces
  std::uint32_t MaterialIds[4] = {};         // material index of each surface class
  ni::NiPointer<ni::NiNode> EffectTemplates;
  std::vector<ni::NiPointer<ni::NiSourceTexture>> Textures;
  ni::NiPointer<ni::NiNode> SceneRoot;
  ni::NiPointer<ni::NiNode> DynamicNode;  // the level's own objects hang here
  ni::NiPointer<ni::NiCamera> SceneCamera;
  ni::NiRenderer* Renderer = nullptr;
  std::shared_ptr<Camera> CameraRef;
  std::shared_ptr<SoundEventTable> SoundEvents;
  sound::GameSound* Sound = nullptr;
  script::Program* Script = nullptr;  // owned; a game-heap record
  // What the level's script natives keep between calls; the program's threads hand it to them.
  std::unique_ptr<script::NativeContext> Natives;
  std::shared_ptr<ScriptTriggers> ScriptTriggersRef;
  float MaterialDamage = 10.0f;
  std::vector<Trigger*> RespawnPoints;
  Stage* RespawnStage = nullptr;
  Stage* PreviousRespawnStage = nullptr;
  std::function<void()> StreamStagesCallback;
  std::function<void(const char* next)> ChangeLevelCallback;
  std::function<void(const char* context)> SwitchContextCallback;
  std::function<void(const char* next, int seconds)> LevelFinishedCallback;
  std::function<void(const char* level)> PendingLevelCallback;
  ProgressTextSlot OwnProgressText;
  ProgressTextSlot* ProgressText = &OwnProgressText;
  float StreamDelay = 0.0f;
  Def* PickupFlareDef = nullptr;
  bool OcclusionDirty = false;
  // The Session's passes over the owners' lists, one a tick and one a frame: an object runs
  // once in a pass whichever owner it joins during it (GameObject::TakesTickTurn). Each pass
  // has a number of its own (NextPass); 0 between passes, where every walk runs all it meets.
  std::uint32_t TickPass = 0;
  std::uint32_t FramePass = 0;
  std::uint32_t PassCount = 0;
  std::uint32_t NextPass() {
    if (++PassCount == 0) ++PassCount;
    return PassCount;
  }
  ni::NiPoint3 OcclusionDirection;
  float OcclusionDistance = 1.0f;
  bool OcclusionActive = false;
  std::int32_t Collectables = 0;
  std::int32_t Lives = 5;
  bool CollectablesLocked = false;
  Intermission* IntermissionRef = nullptr;
  Destructable* Destructables = nullptr;  // head of the destructables' own list
  std::vector<GenericNpc*> GenericNpcs;
  std::vector<SimpleNpc*> SimpleNpcs;
  std::vector<AiAgent*> AiAgents;
  std::vector<std::shared_ptr<AiNet>> AiNets;
  std::vector<std::shared_ptr<AiGroup>> AiGroups;
  bool AiActive = true;
  Def* JunkbotDef = nullptr;
  // The characters agents may choose as targets, in order (each player's agent enters its
  // player), and whether agents leave the Player alone (grabbed or driven by a script).
  std::vector<Character*> AiTargets;
  bool PlayerHidden = false;
  bool PlayerLocked = false;
  bool PausingEnabled = true;
  std::vector<EdgeSet> EdgeSets;
  // The stages whose AI nets and edge sets are in AiNets and EdgeSets. A stage streamed out
  // and back in adds none again: agents still hold its nets, and scripts may have switched
  // its edges off.
  std::vector<std::string> StagesWithAiRecords;
  std::vector<std::int16_t> EnemyIds;
  std::int32_t EnemyCount = 0;
  std::vector<std::int16_t> KilledIds;
  std::int32_t KilledCount = 0;
  std::map<std::string, std::uint8_t> PickupStates;
  // The quick save's checkpoint: snapshots of the id lists and the text.
  std::vector<std::int16_t> QuickSaveEnemyIds;
  std::vector<std::int16_t> QuickSaveKilledIds;
  // How many Quibbets had been collected at the quick save: those collected after it stay
  // collected through a quick load, and so stay counted.
  std::size_t QuickSaveCollectedQuibbets = 0;
  // How many collectable drops had been taken at the quick save (see CollectedDrops).
  std::size_t QuickSaveCollectedDrops = 0;
  std::optional<std::string> QuickSaveText;
  bool HasQuickSave = false;
  std::shared_ptr<LightManager> LightManagerRef;
  ni::NiColor AmbientColor{0.0f, 0.0f, 0.0f};
  std::shared_ptr<phys::Physic> PhysicRef;
  ni::NiPointer<ni::NiTextureEffect> ShadeEffect;
  std::unique_ptr<GameObject> MarkEffect;
  std::vector<Character*> Characters;  // each character adds and removes itself
  std::vector<game::Player*> Players;
  game::Player* Player = nullptr;
  SoundLoader LoadSound;
  std::shared_ptr<TriggerManager> TriggerManagerRef;
  std::vector<ni::NiPointer<ni::NiObject>> LiquidShares;
  ni::NiPointer<ni::NiRoomGroup> Rooms;
  ni::NiPointer<ni::NiAVObject> Backdrop;
  ni::NiPointer<ni::NiAVObject> CameraPath;
  bool StaticBackdrop = false;
  std::uint32_t QuibbetTotal = 0;
  std::uint32_t CollectableTotal = 0;
  std::int32_t QuibbetsFound = 0;
  // The instance ids of the Quibbets collected, in the order they went; each counts once.
  std::vector<std::uint32_t> CollectedQuibbets;
  // The values of the collectables taken from drops (a broken object's, a script's throw), in
  // the order they went; each drop's pickup state marks it taken, so that it comes and counts
  // once.
  std::vector<std::int32_t> CollectedDrops;
  std::shared_ptr<HudTimer> TimerRef;
  std::shared_ptr<Hud> HudRef;
  std::shared_ptr<DialoguePresenter> DialogueRef;
  LevelAnimations* Animations = nullptr;
  LevelServices* Services = nullptr;
  std::vector<std::shared_ptr<Stage>> Stages;
  Stage* CurrentStage = nullptr;
  DefLibrary* Defs = nullptr;
  std::vector<std::pair<std::string, ni::NiPointer<ni::NiVKTFileObject>>> LipSyncFiles;  // newest first
  std::map<std::string, std::uint32_t> SoundDirIds;
  std::vector<std::string> SoundDirNames;
  std::map<std::string, app::TextTable*> TextDatabases;  // by upper-case name
  std::vector<std::string> TextDatabaseNames;
  app::TextDatabase* Text = nullptr;
  input::PadSet* Pads = nullptr;
  std::function<bool(const std::string&)> FileExists;
  std::function<double(unsigned)> SoundLength;

  // --- Checkpoints and respawn target (level-flow natives) ---
  // Records the player's state in QuickSaveText; nothing happens without a player.
  void QuickSave();
  // Resets the player and, with a checkpoint, rebuilds its state from QuickSaveText.
  void QuickLoad();
  // The destination takes the source's ids; `count` becomes the number of non-zero ones.
  static void CopyIdList(const std::vector<std::int16_t>& source, std::vector<std::int16_t>& destination,
                         std::int32_t& count);
  // The entry the respawn stage was last chosen from.
  Trigger* RespawnTarget = nullptr;
  std::int32_t QuickSaveEnemyCount = 0;
  std::int32_t QuickSaveKilledCount = 0;
};

}  // namespace zov::game
