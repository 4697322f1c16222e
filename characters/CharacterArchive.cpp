// The character archive "Chars\<name>.ucf": its request through the stream queue, the
// sorting of its objects, the animation entries and the preparation of the character node.
#include <cstdio>
#include <cstring>

#include "base/CaseInsensitiveCompare.h"
#include "characters/CharacterDef.h"
#include "scene/NiCamera.h"
#include "scene/NiExtraData.h"
#include "scene/NiNode.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiStream.h"
#include "scene/NiTextureEffect.h"
#include "scene/NiTimeController.h"
#include "scene/NiVKTObjects.h"
#include "scene/StreamService.h"
#include "world/DefScene.h"
#include "world/GameObject.h"
#include "world/LevelServices.h"

namespace zov::game {
namespace {

// Looks only at the object's own list, not at properties it inherits from its parents. The pointer
// returned is not owned.
template <class T>
T* FindOwnProperty(ni::NiAVObject* object) {
  for (const ni::NiPointer<ni::NiProperty>& property : object->properties) {
    if (auto* found = dynamic_cast<T*>(property.Get())) return found;
  }
  return nullptr;
}

template <class T>
void RemoveOwnProperty(ni::NiAVObject* object) {
  auto& list = object->properties;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (dynamic_cast<T*>(it->Get()) != nullptr) {
      // Only the first match goes, and the function has to leave here, as erasing makes the
      // iterator invalid.
      list.erase(it);
      return;
    }
  }
}

// The material itself is changed, so every object sharing it is affected. The raised revision
// marks the change.
void EmissiveFromDiffuse(ni::NiAVObject* object) {
  if (auto* material = FindOwnProperty<ni::NiMaterialProperty>(object)) {
    material->emissive = material->diffuse;
    ++material->revision;
  }
}

}  // namespace

// Puts the archive in the queue unless a request is pending, no path is left or the archive has
// been delivered. Spawning characters may therefore call it repeatedly.
void CharacterDef::RequestLoad() {
  // A delivered archive is never asked for again, even when it brought no model: asking
  // again would append its sequences once more with every spawn.
  // A request whose file was missing is given up and asked again.
  if (request && request->GetState() == stream::Request::kMissing) request.reset();
  if (request || archivePath.empty() || archiveDelivered) return;
  NoModel = true;
  if (stream::Service* service = stream::CurrentService()) {
    request = service->Enqueue(this, "CharacterDef", Name);
  }
}

// Handles both ends of the request: a new one is given its path and true is returned; a completed
// one hands over its stream, is dropped and returns false.
bool CharacterDef::StepArchiveRequest(stream::Request& step) {
  if (step.GetState() == stream::Request::kNew) {
    if (Model) {
      for (const ni::NiPointer<ni::NiAVObject>& child : Model->GetChildren()) {
        if (child && child->name == archivePath) {
          request.reset();
          return false;
        }
      }
    }
    step.SetPath(archivePath);
    return true;
  }
  if (ni::NiStream* stream = step.GetStream()) {
    const LevelServices none;
    OnArchiveLoaded(*stream, loadOptions != nullptr ? *loadOptions : none);
  }
  // `step` may be the object that `request` holds, so it must not be touched after this. If no
  // stream came, archiveDelivered is still false and RequestLoad can ask again.
  request.reset();
  return false;
}

// Sorts the archive's top-level objects into the definition, prepares the model's properties and
// finally initialises the characters that were waiting for it.
void CharacterDef::OnArchiveLoaded(ni::NiStream& stream, const LevelServices& options) {
  archiveDelivered = true;
  std::vector<ni::NiObject*> objects;
  for (std::uint32_t id : stream.GetTopLevelLinkIds()) objects.push_back(stream.ResolveLinkID(id));

  int modelCount = 0;
  bool foundFiles = false;
  for (ni::NiObject* object : objects) {
    if (object == nullptr || dynamic_cast<ni::NiCamera*>(object) != nullptr) continue;
    if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
      GetNode()->AttachChild(node, true);
      char name[1024];
      // The nodes are numbered in the order found, so the first ends in ":0" and the second in
      // ":1".
      std::snprintf(name, sizeof name, "%s:%d", archivePath.c_str(), modelCount++);
      node->name = name;
      // The call stands left of the || so that it runs for every object; the other way round,
      // sorting would stop after the first file found.
      foundFiles = SortArchiveObject(node, stream, options) || foundFiles;
    } else if (auto* effect = dynamic_cast<ni::NiTextureEffect*>(object)) {
      GetNode()->AttachChild(effect, true);
      textureEffect = effect;
    } else if (dynamic_cast<ni::NiVKTFileObject*>(object) != nullptr) {
      foundFiles = SortArchiveObject(object, stream, options) || foundFiles;
    }
  }

  // Sequences are entered here only when the archive has no file object, such as a char.cfg.
  if (!foundFiles) {
    for (ni::NiObject* object : objects) {
      auto* sequence = dynamic_cast<ni::NiSequence*>(object);
      if (sequence == nullptr) continue;
      // One entry per name: a name listed twice would give two entries for one animation.
      if (FindAnimation(sequence->name.c_str()) == nullptr) AddAnimation(sequence, options);
    }
  }

  // Without a model the path stays and the waiting characters are not initialised.
  if (!Model) return;
  ni::NiNode* node = Model.Get();
  node->name = "CharacterDef::" + Name;
  TakeTextureEffects(node);
  // TakeTextureEffects used the member to hold what it detached; no effect is kept beyond this
  // point.
  textureEffect = nullptr;
  SetVertexColorTree(node);
  // Must follow SetVertexColorTree, which treats the whole tree: the direct children get back a
  // depth property and have their vertex colour source set from 1 to 0. The list is copied so that
  // the walk does not depend on the node's own.
  for (const ni::NiPointer<ni::NiAVObject>& child : std::vector<ni::NiPointer<ni::NiAVObject>>(node->GetChildren())) {
    if (child) SetUnlitNodeProperties(child.Get());
  }
  PrepareDefScene(this, node);
  node->UpdateProperties();
  node->UpdateEffects();
  node->UpdateDownward(0.0f, true);
  // An empty path is one of the things that make RequestLoad return at once.
  archivePath.clear();
  // The characters spawned while the archive was on its way.
  for (GameObject* waiting = FirstInstance; waiting != nullptr;) {
    // Read before Init, so the walk does not depend on what Init does to the links.
    GameObject* next = waiting->NextInstance;
    waiting->Init();
    waiting = next;
  }
}

// Walks a subtree and files each file object by its name. The result tells whether there was at
// least one, also when its name was of no use.
bool CharacterDef::SortArchiveObject(ni::NiObject* object, ni::NiStream& stream, const LevelServices& options) {
  if (auto* file = dynamic_cast<ni::NiVKTFileObject*>(object)) {
    const std::string& name = file->name;
    // Matches anywhere in the name and is tested first, so "lipsync" wins over the exact names
    // below.
    if (name.find("lipsync") != std::string::npos) {
      lipSyncData = file;
    } else if (name == "char.cfg" || name.empty()) {
      LoadConfig(*file, &stream, options);
    } else if (name == "IngameEvent") {
      ingameEventFile = file;
    } else if (name == "HUD_Head") {
      hudHead = file;
    } else {
      // Any other file is tried as a key file, but only the two names below are kept; the rest is
      // released with the pointer.
      ni::NiPointer<LipSyncKeyFile> keys = ni::NiNew<LipSyncKeyFile>();
      if (keys->Load(file->file)) {
        if (EqualsIgnoreCase(name, "single_blink.key")) {
          keyFiles[0] = keys;
        } else if (EqualsIgnoreCase(name, "electric.key")) {
          keyFiles[2] = keys;
        }
      }
    }
    return true;
  }
  if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
    bool found = false;
    // A copy: detaching empties slots of the list being walked.
    const std::vector<ni::NiPointer<ni::NiAVObject>> children = node->GetChildren();
    for (const ni::NiPointer<ni::NiAVObject>& child : children) {
      if (!child) continue;
      found = SortArchiveObject(child.Get(), stream, options) || found;
      // File objects are taken out of the model once sorted. The copied list still holds the
      // child, so it is valid during the call.
      if (dynamic_cast<ni::NiVKTFileObject*>(child.Get()) != nullptr) node->DetachChild(child.Get());
    }
    return found;
  }
  return false;
}

// Enters a sequence and links it with every entry already there. Null adds nothing and returns
// null.
CharacterAnimation* CharacterDef::AddAnimation(ni::NiSequence* sequence, const LevelServices& options) {
  if (sequence == nullptr) return nullptr;
  auto entry = std::make_unique<CharacterAnimation>();
  entry->sequence = sequence;
  // An index outside the entries means no reference controller; the entry then keeps its default
  // frequency of 1.
  if (sequence->referenceIndex < sequence->entries.size()) {
    if (auto* reference = dynamic_cast<ni::NiTimeController*>(sequence->entries[sequence->referenceIndex].controller.Get())) {
      entry->frequency = reference->frequency;
    }
  }
  AddTextKeyEvents(*entry, options);
  entry->transitions.reserve(animations.size());
  for (const std::unique_ptr<CharacterAnimation>& existing : animations) {
    // Links run both ways: with two entries present, a third gets two transitions and each old one
    // gains one. The targets stay valid when `animations` grows, because the entries live behind
    // unique_ptr and only the pointers move.
    existing->transitions.push_back({entry.get(), {}, false, 0.0625f, 1});
    entry->transitions.push_back({existing.get(), {}, false, 0.0625f, 1});
  }
  animations.push_back(std::move(entry));
  return animations.back().get();
}

void CharacterDef::AddTextKeyEvents(CharacterAnimation& entry, const LevelServices& options) {
  const ni::NiTextKeyExtraData* keys = entry.sequence ? entry.sequence->textKeys.Get() : nullptr;
  if (keys == nullptr) return;
  for (const ni::NiTextKeyExtraData::TextKey& key : keys->keys) {
    // The first six characters are a prefix that is cut off unchecked, so shorter texts name
    // nothing. For a definition "guard" the text "sound:step" is looked up as "guard:step".
    if (key.text.size() <= 6) continue;
    char name[256];
    std::snprintf(name, sizeof name, "%s:%s", Name.c_str(), key.text.c_str() + 6);
    AnimationEvent event;
    event.text = key.text;
    // Without a lookup function the index is 0, not the -1 that stands for unresolved.
    event.eventId = options.findSoundEvent ? options.findSoundEvent(name) : 0;
    event.time = key.time;
    entry.events.push_back(std::move(event));
  }
}

// Detaches the texture effects from the whole subtree. The children are copied first, which allows
// detaching during the walk and keeps each effect alive meanwhile; textureEffect ends up as the
// last one found.
void CharacterDef::TakeTextureEffects(ni::NiNode* node) {
  const std::vector<ni::NiPointer<ni::NiAVObject>> children = node->GetChildren();
  for (const ni::NiPointer<ni::NiAVObject>& child : children) {
    if (auto* effect = dynamic_cast<ni::NiTextureEffect*>(child.Get())) {
      textureEffect = effect;
      effect->RemoveAllAffectedNodes();
      node->DetachChild(effect);
    } else if (auto* inner = dynamic_cast<ni::NiNode*>(child.Get())) {
      TakeTextureEffects(inner);
    }
  }
}

// Resets an object and everything below it to one set of properties: emissive taken from diffuse,
// no depth or shade property of its own, vertex colour source 1.
void SetVertexColorTree(ni::NiAVObject* object) {
  if (object == nullptr) return;
  EmissiveFromDiffuse(object);
  RemoveOwnProperty<ni::NiZBufferProperty>(object);
  RemoveOwnProperty<ni::NiShadeProperty>(object);
  if (auto* colors = FindOwnProperty<ni::NiVertexColorProperty>(object)) {
    colors->sourceMode = 1;
  } else {
    ni::NiPointer<ni::NiVertexColorProperty> made = ni::NiNew<ni::NiVertexColorProperty>();
    made->sourceMode = 1;
    made->lightingMode = 0;
    object->AttachProperty(made.Get());
  }
  object->UpdateProperties();
  if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
    node->RemoveAllEffects();
    // The node itself has been treated by now; only its children are left as they are.
    if (node->name == "QDOutline") return;
    const std::vector<ni::NiPointer<ni::NiAVObject>> children = node->GetChildren();
    for (const ni::NiPointer<ni::NiAVObject>& child : children) {
      if (child) SetVertexColorTree(child.Get());
    }
  }
}

// Affects this object alone, not its children, which get the settings through the later property
// update.
void SetUnlitNodeProperties(ni::NiAVObject* object) {
  if (object == nullptr) return;
  EmissiveFromDiffuse(object);
  if (auto* depth = FindOwnProperty<ni::NiZBufferProperty>(object)) {
    // Sets the two lowest bits and keeps the rest, so an existing test function is not changed.
    depth->flags |= 3;
  } else {
    ni::NiPointer<ni::NiZBufferProperty> made = ni::NiNew<ni::NiZBufferProperty>();
    made->flags = 3;
    made->testFunction = 3;
    object->AttachProperty(made.Get());
  }
  // Clears bit 0 only; where there is no shade property none is made.
  if (auto* shade = FindOwnProperty<ni::NiShadeProperty>(object)) shade->flags &= static_cast<std::uint16_t>(~1u);
  if (auto* colors = FindOwnProperty<ni::NiVertexColorProperty>(object)) {
    colors->sourceMode = 0;
  } else {
    ni::NiPointer<ni::NiVertexColorProperty> made = ni::NiNew<ni::NiVertexColorProperty>();
    made->sourceMode = 0;
    made->lightingMode = 0;
    object->AttachProperty(made.Get());
  }
  // Comes last so that the changed and newly attached properties are all taken in.
  object->UpdateProperties();
}

}  // namespace zov::game
