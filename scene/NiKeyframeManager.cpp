/*
 * Plays, blends, morphs and mixes named sequences on a scene subtree. Sequences sit in a hash
 * table by name; AddSequence matches their entries to scene objects, and starting an operation
 * attaches the controllers to those objects and sets each sequence's state. Update walks the table
 * and dispatches on that state, with one sequence of a pair also driving its partner. The End
 * calls detach the controllers and return the sequences to idle, which the next start requires.
 * Driving an entry samples its controller into the object's local transform; blends copy that
 * transform into poses and interpolate between them.
 */
#include "scene/NiKeyframeManager.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "scene/NiAnimationData.h"
#include "scene/NiExtraData.h"
#include "scene/NiNode.h"
#include "scene/NiSequence.h"
#include "scene/NiSingleDataController.h"
#include "scene/NiUVController.h"
#include "scene/Quaternion.h"

namespace zov::ni {

namespace {

// Table names for the pose snapshots. AddSequence replaces an entry of the same name, so a
// sequence using one of these names would be displaced by a snapshot.
constexpr const char* kTempBlendSource = "TempBlendSource";
constexpr const char* kTempMixSource = "TempMixSource";

// The controller kinds a manager drives.
bool IsDrivenKind(const NiTimeController* c) {
  return dynamic_cast<const NiKeyframeController*>(c) ||
         dynamic_cast<const NiVisController*>(c) || dynamic_cast<const NiUVController*>(c);
}

// A controller without data counts as not drivable, which lets MixedDrive fall back to the other
// sequence's entry.
bool HasData(const NiTimeController* c) {
  if (auto* keyframe = dynamic_cast<const NiKeyframeController*>(c)) return keyframe->GetData();
  if (auto* visibility = dynamic_cast<const NiVisController*>(c)) return visibility->GetData();
  if (auto* uv = dynamic_cast<const NiUVController*>(c)) return uv->data != nullptr;
  return false;
}

NiObjectNET* EntryTarget(const NiSequence& sequence, std::size_t index) {
  const NiTimeController* c = sequence.GetController(static_cast<std::uint32_t>(index));
  return c ? c->target : nullptr;
}

NiAVObject* EntryObject(const NiSequence& sequence, std::size_t index) {
  return dynamic_cast<NiAVObject*>(EntryTarget(sequence, index));
}

// Compares position by position, so the same objects in another order count as different, while
// two entries without a target match. Call it after binding, which is what gives the controllers
// their targets.
bool SameTargets(const NiSequence& a, const NiSequence& b) {
  if (a.entries.size() != b.entries.size()) return false;
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    if (EntryTarget(a, i) != EntryTarget(b, i)) return false;
  }
  return true;
}

// Samples one entry's controller at sequence time `time`, unless a controller of higher
// priority animates the same object.
bool DriveEntry(const NiSequence& sequence, std::size_t index, float time) {
  NiTimeController* c = sequence.GetController(static_cast<std::uint32_t>(index));
  if (!c || !IsDrivenKind(c) || !HasData(c)) return false;
  if (c->target) {
    std::int8_t highest = INT8_MIN;
    for (const NiTimeController* other = c->target->controllers.Get(); other;
         other = other->next.Get()) {
      if (IsDrivenKind(other) && other->priority > highest) highest = other->priority;
    }
    // The highest priority includes this controller's own. With 0 and 2 on one object, the 0 is
    // turned away and the 2 is sampled; controllers of equal priority all pass.
    if (c->priority < highest) return false;
  }
  const NiPointer<NiTimeController> hold(c);
  // Active for this one Update only; afterwards it returns to the inactive state that
  // BindControllers gave it.
  c->SetActive(true);
  c->forceSample = true;
  c->Update(time);
  c->SetActive(false);
  return true;
}

void DriveAll(const NiSequence& sequence, float time) {
  for (std::size_t i = 0; i < sequence.entries.size(); ++i) DriveEntry(sequence, i, time);
}

// A null object gives a pose with a null object. MergedCapture needs such placeholders to keep its
// two lists aligned, and BlendPoses skips them.
NiSequence::Pose PoseOf(NiAVObject* object) {
  NiSequence::Pose pose;
  pose.object = object;
  if (object) {
    pose.rotation = object->local.rotation;
    pose.translation = object->local.translation;
    pose.scale = object->local.scale;
  }
  return pose;
}

// Entries without an object add no pose. Two sequences with the same targets skip the same
// entries, so their pose lists still line up by index.
void CapturePose(NiSequence& sequence) {
  sequence.poses.clear();
  for (std::size_t i = 0; i < sequence.entries.size(); ++i) {
    if (NiAVObject* object = EntryObject(sequence, i)) sequence.poses.push_back(PoseOf(object));
  }
}

struct Sample {
  NiPoint3 translation;
  Quaternion rotation;
  float scale = 1.0f;
};

Sample SampleOf(const NiAVObject& object) {
  return {object.local.translation, Quaternion::FromRotation(object.local.rotation),
          object.local.scale};
}

// Writes the blend of two samples into the object.
void ApplyMix(NiAVObject& object, const Sample& from, const Sample& to, float weight) {
  Quaternion start = from.rotation;
  // A quaternion and its negative are the same rotation; flipping the sign makes the turn take the
  // shorter way.
  if (start.Dot(to.rotation) < 0.0f) start = -start;
  object.local.rotation = Quaternion::FastSlerp(weight, start, to.rotation).ToRotation();
  // Weight 0 gives from and 1 gives to: x going from 2 to 10 at 0.25 becomes 4.
  object.local.translation = from.translation * (1.0f - weight) + to.translation * weight;
  object.local.scale = std::fabs(from.scale * (1.0f - weight) + to.scale * weight);
}

// Moves the destination's posed objects from the source's pose toward the destination's.
void BlendPoses(NiSequence& destination, const NiSequence& source, float weight) {
  // Poses are paired by index, and the tail of a longer list is left alone.
  const std::size_t count = std::min(destination.poses.size(), source.poses.size());
  for (std::size_t i = 0; i < count; ++i) {
    const NiSequence::Pose& from = source.poses[i];
    const NiSequence::Pose& to = destination.poses[i];
    if (!to.object) continue;
    ApplyMix(*to.object,
             {from.translation, Quaternion::FromRotation(from.rotation), from.scale},
             {to.translation, Quaternion::FromRotation(to.rotation), to.scale}, weight);
  }
}

// Drives both sequences entry by entry and writes the weighted result; `capture`
// collects the mixed transforms into the source's pose.
void MixedDrive(NiSequence& p, float timeP, NiSequence& q, float timeQ, float weight,
                bool capture) {
  if (capture) p.poses.clear();
  for (std::size_t i = 0; i < p.entries.size(); ++i) {
    NiAVObject* object = EntryObject(p, i);
    if (!DriveEntry(p, i, timeP)) {
      // When p's entry cannot be driven, q's sample stands unmixed.
      DriveEntry(q, i, timeQ);
    } else if (object) {
      // Taken before q is driven, because q normally writes into the same object and would
      // overwrite p's result.
      const Sample fromP = SampleOf(*object);
      NiAVObject* other = EntryObject(q, i);
      // If q's entry cannot be driven, p's sample stays as it is. Weight 0 is all p and 1 is all
      // q.
      if (other && DriveEntry(q, i, timeQ)) ApplyMix(*object, fromP, SampleOf(*other), weight);
    }
    if (capture && object) p.poses.push_back(PoseOf(object));
  }
}

bool IsTargetOf(const NiSequence& sequence, const NiAVObject* object) {
  for (std::size_t i = 0; i < sequence.entries.size(); ++i) {
    if (EntryObject(sequence, i) == object) return true;
  }
  return false;
}

// Builds index-aligned poses of two sequences that animate different objects: every
// object of either appears in both lists, with q's and s's transforms.
void MergedCapture(NiSequence& q, float timeQ, NiSequence& s, float timeS) {
  q.poses.clear();
  s.poses.clear();
  std::size_t i = 0;
  std::size_t j = 0;
  const std::size_t countQ = q.entries.size();
  const std::size_t countS = s.entries.size();
  // With q on A, B and s on B, C: A is taken from q alone, B from both, then C from s alone, so
  // both lists read A, B, C.
  while (i < countQ || j < countS) {
    NiAVObject* a = i < countQ ? EntryObject(q, i) : nullptr;
    NiAVObject* b = j < countS ? EntryObject(s, j) : nullptr;
    if (i < countQ && j < countS && (!a || !b || a == b)) {
      // Drive and capture must alternate, since both sequences write the same object.
      DriveEntry(q, i, timeQ);
      q.poses.push_back(PoseOf(a));
      DriveEntry(s, j, timeS);
      s.poses.push_back(PoseOf(b));
      ++i;
      ++j;
    } else if (j < countS && (i >= countQ || IsTargetOf(s, a))) {
      // Either q has run out or a occurs somewhere in s, so s moves on first. The object's
      // transform before s drives it serves as q's pose.
      q.poses.push_back(PoseOf(b));
      DriveEntry(s, j, timeS);
      s.poses.push_back(PoseOf(b));
      ++j;
    } else {
      s.poses.push_back(PoseOf(a));
      // Only q animates this object, so s receives the transform it had before q drove it.
      DriveEntry(q, i, timeQ);
      q.poses.push_back(PoseOf(a));
      ++i;
    }
  }
}

// Removes the controllers from their targets. The sequence time goes on from where the
// reference controller stood.
void UnbindControllers(NiSequence& sequence) {
  NiTimeController* reference = sequence.GetReferenceController();
  // The value -FLT_MAX means no update since binding, so there is no progress to carry over.
  if (reference && reference->lastUpdateTime != -FLT_MAX) {
    // Suppose offset 1, accumulated time 6, frequency 2 and last update 10, reached at manager
    // time 9. The new offset is 1 + 3 - 10 = -6, so manager time 9 now maps to sequence time 3.
    sequence.timeOffset = sequence.timeOffset + reference->accumulatedTime / reference->frequency -
                          reference->lastUpdateTime;
  }
  for (std::size_t i = 0; i < sequence.boundTargets.size(); ++i) {
    NiTimeController* c = sequence.GetController(static_cast<std::uint32_t>(i));
    if (!c) continue;
    const NiPointer<NiTimeController> hold(c);
    if (sequence.boundTargets[i]) sequence.boundTargets[i]->RemoveController(c);
    // The controller's own target can differ from the bound object, so it is taken out of both
    // chains.
    if (c->target) c->target->RemoveController(c);
    c->target = nullptr;
  }
}

// Leaves the state unchanged. Callers set kIdle afterwards, because an idle sequence is refused
// here.
bool Unbind(NiSequence& sequence) {
  if (sequence.state == NiSequence::kIdle) return false;
  UnbindControllers(sequence);
  return true;
}

// Walks the tree depth first with one cursor over the entries, so entries must be listed in the
// order the walk meets their objects. Entries A, A, B bind the first two to object A and then look
// for B from its children onward. True means the last entry was matched; a sequence without
// entries gives false.
bool BindEntries(NiAVObject* object, NiSequence& sequence, std::size_t& cursor) {
  const std::size_t count = sequence.entries.size();
  while (cursor < count && sequence.entries[cursor].targetName == object->name) {
    sequence.boundTargets[cursor] = object;
    if (++cursor == count) return true;
  }
  if (auto* node = dynamic_cast<NiNode*>(object)) {
    for (const NiPointer<NiAVObject>& child : node->GetChildren()) {
      if (child && BindEntries(child.Get(), sequence, cursor)) return true;
    }
  }
  return false;
}

// Time 3 between 2 and 6 gives 0.25. Equal ends give 1 instead of a division by zero, and the
// result is not clamped.
float Weight(float time, float start, float end) {
  return end == start ? 1.0f : (time - start) / (end - start);
}

bool IsMorphKey(const std::string& text) { return text.size() >= 6 && text.compare(0, 6, "morph:") == 0; }

// The first matching key wins. The result 0 can mean a key at time 0 as well as no keys or no
// match.
float FindKeyTime(const NiTextKeyExtraData* keys, const std::string& text) {
  if (!keys) return 0.0f;
  for (const NiTextKeyExtraData::TextKey& key : keys->keys) {
    if (key.text == text) return key.time;
  }
  return 0.0f;
}

}  // namespace

// ---- NiSequence ----

NiSequence::NiSequence(const std::string& sequenceName, std::uint32_t entryCount)
    : name(sequenceName), entries(entryCount) {}

NiTimeController* NiSequence::GetController(std::uint32_t index) const {
  if (index >= entries.size()) return nullptr;
  return dynamic_cast<NiTimeController*>(entries[index].controller.Get());
}

bool NiSequence::Activate(NiKeyframeManager* manager, NiSequence* sequence,
                          std::int8_t priority) {
  // Binding again while in use would reset the controllers in the middle of an operation.
  if (sequence->state != kIdle) return false;
  manager->BindControllers(sequence, priority);
  sequence->state = kPlaying;
  return true;
}

bool NiSequence::Deactivate(NiKeyframeManager*, NiSequence* sequence) {
  if (!Unbind(*sequence)) return false;
  sequence->state = kIdle;
  return true;
}

// ---- NiKeyframeManager: table ----

NiKeyframeManager::NiKeyframeManager(NiObjectNET* managerTarget) {
  flags = kActive | kClamp << 1;
  // An inverted range, which holds no time at all.
  beginTime = FLT_MAX;
  endTime = -FLT_MAX;
  if (managerTarget) {
    // The manager goes to the head of its target's chain and takes over the old head as its
    // successor, so that one must be saved first.
    next = managerTarget->controllers;
    managerTarget->controllers = this;
  }
  target = managerTarget;
}

// The table nodes release their sequences; the sequences stay bound.
NiKeyframeManager::~NiKeyframeManager() {
  // Long chains are unlinked one node at a time rather than by recursion.
  for (std::unique_ptr<TableNode>& head : buckets_) {
    while (head) head = std::move(head->next);
  }
}

// Each step multiplies by 33 and adds the character: "ab" gives 97 * 33 + 98 = 3299 before the
// modulo. Characters are sign-extended explicitly, so the bucket does not depend on whether the
// platform's char is signed.
std::uint32_t NiKeyframeManager::GetBucket(std::string_view name) {
  std::uint32_t h = 0;
  for (char c : name) h = h * 33 + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  return h % kBucketCount;
}

bool NiKeyframeManager::AddSequence(NiSequence* sequence, bool bind) {
  if (sequence->manager) return false;
  sequence->manager = this;
  if (bind) {
    sequence->boundTargets.assign(sequence->entries.size(), nullptr);
    std::size_t cursor = 0;
    auto* root = dynamic_cast<NiAVObject*>(target.Get());
    // Every entry has to find its object, or the sequence does not enter the table.
    if (!root || !BindEntries(root, *sequence, cursor)) return false;
  }
  std::unique_ptr<TableNode>& head = buckets_[GetBucket(sequence->name)];
  for (TableNode* node = head.get(); node; node = node->next.get()) {
    if (node->name != sequence->name) continue;
    node->sequence = sequence;  // the one replaced keeps its manager pointer
    return true;
  }
  auto node = std::make_unique<TableNode>();
  node->name = sequence->name;
  node->sequence = sequence;
  node->next = std::move(head);
  // A new node goes in front of its bucket, so an Update already walking that bucket does not
  // reach it in the same pass.
  head = std::move(node);
  ++sequenceCount_;
  return true;
}

NiSequence* NiKeyframeManager::FindSequence(std::string_view name) const {
  for (const TableNode* node = buckets_[GetBucket(name)].get(); node; node = node->next.get()) {
    if (node->name == name) return node->sequence.Get();
  }
  return nullptr;
}

bool NiKeyframeManager::RemoveByName(std::string_view name) {
  // Points at the owning pointer itself, either the bucket head or a node's next, so both are
  // unlinked the same way.
  std::unique_ptr<TableNode>* link = &buckets_[GetBucket(name)];
  while (*link && (*link)->name != name) link = &(*link)->next;
  if (!*link) return false;
  std::unique_ptr<TableNode> node = std::move(*link);
  *link = std::move(node->next);
  --sequenceCount_;
  // A sequence removed during an update stays alive until the update ends.
  if (updateDepth_ > 0) Defer(std::move(node), link->get());
  return true;
}

// Update may hold a raw pointer to a node removed during its walk. If B goes and then its
// successor C, B still leads to C and C to D, so the walk goes on at D.
void NiKeyframeManager::Defer(std::unique_ptr<TableNode> node, TableNode* following) {
  node->removed = true;
  node->followingWhenRemoved = following;
  deferred_.push_back(std::move(node));
}

bool NiKeyframeManager::RemoveSequence(NiSequence* sequence) {
  if (!sequence) return false;
  sequence->manager = nullptr;
  return RemoveByName(sequence->name);
}

// The controllers stay attached to their targets; only the table and the sequences' manager
// pointers are cleared.
void NiKeyframeManager::RemoveAllSequences() {
  for (std::unique_ptr<TableNode>& head : buckets_) {
    while (head) {
      if (head->sequence) head->sequence->manager = nullptr;
      std::unique_ptr<TableNode> node = std::move(head);
      head = std::move(node->next);
      --sequenceCount_;
      if (updateDepth_ > 0) Defer(std::move(node), head.get());
    }
  }
}

// ---- Binding ----

void NiKeyframeManager::BindControllers(NiSequence* sequence, std::int8_t bindPriority) {
  for (std::size_t i = 0; i < sequence->boundTargets.size(); ++i) {
    NiTimeController* c = sequence->GetController(static_cast<std::uint32_t>(i));
    if (!c) continue;
    const NiPointer<NiTimeController> hold(c);
    NiAVObject* object = sequence->boundTargets[i];
    c->SetTarget(object);
    if (IsDrivenKind(c)) {
      // DriveEntry compares this value with the other controllers on the same object.
      c->priority = bindPriority;
      c->SetActive(false);
      // Marks the controller as not updated since binding, which UnbindControllers checks before
      // adjusting the time offset.
      c->lastUpdateTime = -FLT_MAX;
      if (c->flags & kStartAtFirstUpdate) c->firstUpdateTime = -FLT_MAX;
    }
    if (object && object == target) {
      // The manager stays first in its target's chain.
      object->RemoveController(c);
      c->next = next;
      next = c;
    }
  }
}

bool NiKeyframeManager::BindPair(NiSequence* destination, NiSequence* source) {
  // Binding comes before the comparison because SameTargets reads the targets it sets. Both get
  // priority 0, so neither sequence shuts the other out in DriveEntry.
  BindControllers(destination, 0);
  BindControllers(source, 0);
  if (SameTargets(*destination, *source)) return true;
  // Unbound whatever their state, so that no inactive controller is left in a chain.
  UnbindControllers(*destination);
  UnbindControllers(*source);
  return false;
}

// Makes a holder for a pose snapshot. Sharing the owner's controllers gives it the same objects at
// the same indices, and kBlendSource is a state Update does not drive. It is added without
// binding, so boundTargets is not filled and unbinding it does not detach the owner's controllers.
NiSequence* NiKeyframeManager::AddTemporary(const char* name, NiSequence* owner, float time) {
  NiPointer<NiSequence> temporary =
      NiNew<NiSequence>(name, static_cast<std::uint32_t>(owner->entries.size()));
  for (std::size_t i = 0; i < owner->entries.size(); ++i)
    temporary->entries[i].controller = owner->entries[i].controller;
  temporary->transitionTime = time;
  temporary->state = NiSequence::kBlendSource;
  AddSequence(temporary.Get(), false);
  return temporary.Get();
}

// ---- Update ----

void NiKeyframeManager::Update(float time) {
  // A counter rather than a flag, so nested updates are allowed for.
  ++updateDepth_;
  for (std::unique_ptr<TableNode>& head : buckets_) {
    TableNode* node = head.get();
    while (node) {
      // Read before the sequence is driven, since that may unlink this node.
      TableNode* following = node->next.get();
      // Most of a character's sequences are idle: only one that plays is held for its update.
      const NiSequence* table = node->sequence.Get();
      const bool moves = table != nullptr && (table->state == NiSequence::kPlaying ||
                                              table->state == NiSequence::kBlendDestination ||
                                              table->state == NiSequence::kMorphSource ||
                                              table->state == NiSequence::kMixSource);
      if (moves) {
        // Keeps the sequence alive if its own update removes or replaces it in the table.
        const NiPointer<NiSequence> sequence = node->sequence;
        // The other member of a blend, morph or mix is driven through its partner, so a pair does
        // not advance twice in one pass.
        switch (sequence->state) {
          case NiSequence::kPlaying:
            DriveAll(*sequence, sequence->timeOffset + time);
            break;
          case NiSequence::kBlendDestination:
            UpdateBlend(sequence.Get(), time);
            break;
          case NiSequence::kMorphSource:
            UpdateMorph(sequence.Get(), time);
            break;
          case NiSequence::kMixSource:
            UpdateMix(sequence.Get(), time);
            break;
          default:
            break;
        }
      }
      // The node taken before may have left the chain meanwhile (a sequence's update
      // removes a temporary); deferred nodes stay alive and remember their successor.
      while (following && following->removed) following = following->followingWhenRemoved;
      node = following;
    }
  }
  // Only the outermost update frees the removed nodes, when no walk can still point at them.
  if (--updateDepth_ == 0) deferred_.clear();
}

// ---- Blends ----

bool NiKeyframeManager::StartBlend(NiSequence* source, NiSequence* destination,
                                   const char* keyName, float start, float end,
                                   std::int8_t blendPriority) {
  // A null source is allowed: the blend then starts from whatever pose the objects have at its
  // first update.
  if ((source && source->state != NiSequence::kIdle) || destination->state != NiSequence::kIdle)
    return false;
  BindControllers(destination, blendPriority);
  if (source) {
    BindControllers(source, blendPriority);
    // Unlike morphs and mixes, a blend accepts different targets; this flag makes UpdateBlend pair
    // the poses through MergedCapture.
    if (!SameTargets(*destination, *source)) destination->targetsDiffer = true;
    source->partner = destination;
  }
  destination->partner = source;
  NiTimeController* reference = destination->GetReferenceController();
  float keyTime = 0.0f;
  if (keyName && destination->textKeys && reference) {
    for (const NiTextKeyExtraData::TextKey& key : destination->textKeys->keys) {
      if (key.text != keyName) continue;
      keyTime = (key.time - reference->phase) / reference->frequency;
      break;
    }
  }
  if (source) {
    // The pair's two transition times bracket the blend: the source holds its start, the
    // destination its end.
    source->transitionTime = start;
    source->state = NiSequence::kBlendSource;
  }
  destination->transitionTime = end;
  destination->state = NiSequence::kBlendDestination;
  destination->blendSetupPending = true;
  const float frequency = reference ? reference->frequency : 1.0f;
  destination->timeOffset = keyTime / frequency - end;
  return true;
}

void NiKeyframeManager::UpdateBlend(NiSequence* q, float time) {
  NiSequence* s = q->partner;
  // Until the blend starts, the source plays on alone.
  if (s && time < s->transitionTime) {
    DriveAll(*s, s->timeOffset + time);
    return;
  }
  const float start = s ? s->transitionTime : time;
  const float end = q->transitionTime;
  // Past the end only the destination plays. The pair stays bound and keeps its states until
  // EndBlend is called.
  if (time > end) {
    DriveAll(*q, q->timeOffset + time);
    return;
  }
  // Runs once, on the first update inside the blend. It fixes two still poses, the source at the
  // start time and the destination at the end time, and later updates only change the weight
  // between them.
  if (q->blendSetupPending) {
    if (s) {
      if (q->targetsDiffer) {
        MergedCapture(*q, q->timeOffset + end, *s, s->timeOffset + start);
        q->targetsDiffer = false;
      } else {
        DriveAll(*s, s->timeOffset + start);
        // Must be captured before the destination is driven, which writes over the same objects.
        CapturePose(*s);
        DriveAll(*q, q->timeOffset + end);
        CapturePose(*q);
      }
    } else {
      s = AddTemporary(kTempBlendSource, q, time);
      // As partner, the snapshot makes later updates read the blend's start from its
      // transitionTime, the time of this update.
      q->partner = s;
      q->heldTemporary = s;
      // Taken before the destination is driven, so it holds the pose the objects had so far.
      CapturePose(*s);
      DriveAll(*q, q->timeOffset + end);
      CapturePose(*q);
    }
    q->blendSetupPending = false;
  }
  if (s) BlendPoses(*q, *s, Weight(time, start, end));
}

bool NiKeyframeManager::EndBlend(NiSequence* source, NiSequence* destination) {
  if (destination->state != NiSequence::kBlendDestination) return false;
  if (source && source->state != NiSequence::kBlendSource) return false;
  Unbind(*destination);
  if (source) {
    Unbind(*source);
    source->state = NiSequence::kIdle;
    source->partner = nullptr;
  } else if (NiSequence* temporary = FindSequence(kTempBlendSource);
             temporary && temporary == destination->heldTemporary) {
    // Another blend's temporary may have taken the name since; that one stays.
    RemoveSequence(temporary);
  }
  destination->state = NiSequence::kIdle;
  destination->partner = nullptr;
  destination->heldTemporary = nullptr;
  return true;
}

// ---- Morphs ----

float NiKeyframeManager::FindMorphTime(NiSequence* a, NiSequence* b, float time) {
  // Finds the time in a that matches a time in b. The morph keys of b around its scaled time give
  // a fraction, which is applied between the keys of the same texts in a. With b's keys at 1 and
  // 3, time 1.5 gives 0.25; a's keys at 2 and 6 then give 3. The result is a's scaled time, or 0
  // when b lacks a reference controller or morph keys.
  NiTimeController* referenceB = b->GetReferenceController();
  if (!referenceB) return 0.0f;
  const float c = static_cast<float>(referenceB->ComputeScaledTime(time));
  if (!b->textKeys) return 0.0f;
  std::vector<const NiTextKeyExtraData::TextKey*> morphKeys;
  for (const NiTextKeyExtraData::TextKey& key : b->textKeys->keys) {
    if (IsMorphKey(key.text)) morphKeys.push_back(&key);
  }
  if (morphKeys.empty()) return 0.0f;
  const float spanB = referenceB->endTime - referenceB->beginTime;
  const NiTextKeyExtraData::TextKey* previous = nullptr;
  const NiTextKeyExtraData::TextKey* following = nullptr;
  for (const NiTextKeyExtraData::TextKey* key : morphKeys) {
    // Leaves the last key before c in previous and the first at or after it in following, provided
    // the keys ascend in time.
    if (key->time < c) previous = key;
    if (key->time >= c && !following) following = key;
  }
  float previousTime;
  float followingTime;
  if (following) {
    followingTime = following->time;
    if (previous) {
      previousTime = previous->time;
    } else {
      previous = morphKeys.back();
      // Before the first key the cycle wraps backwards: with keys at 1 and 3 and a span of 4,
      // previous counts as -1, so c = 0.5 gives 0.75.
      previousTime = previous->time - spanB;
    }
  } else {
    following = morphKeys.front();
    // After the last key the first one counts a cycle later: 1 + 4 = 5.
    followingTime = following->time + spanB;
    previousTime = previous->time;
  }
  const float f =
      followingTime == previousTime ? 0.0f : (c - previousTime) / (followingTime - previousTime);
  const NiTextKeyExtraData* keysA = a->textKeys.Get();
  const float timeA = FindKeyTime(keysA, previous->text);
  float timeB = FindKeyTime(keysA, following->text);
  // In a the cycle wraps between the two keys. Times 3 and 1 with a span of 4 become 3 and 5, so
  // the result may lie past the end of a's range.
  if (timeA > timeB) {
    const NiTimeController* referenceA = a->GetReferenceController();
    if (referenceA) timeB += referenceA->endTime - referenceA->beginTime;
  }
  return timeA + (timeB - timeA) * f;
}

bool NiKeyframeManager::StartMorph(NiSequence* source, NiSequence* destination, float start,
                                   float end) {
  if (source->state != NiSequence::kIdle || destination->state != NiSequence::kIdle) return false;
  if (!BindPair(destination, source)) return false;
  source->partner = destination;
  destination->partner = source;
  // The source's position is known at the start, and the matching destination time is looked up
  // from it.
  const float c = FindMorphTime(destination, source, source->timeOffset + start);
  source->transitionTime = start;
  source->state = NiSequence::kMorphSource;
  destination->transitionTime = end;
  destination->state = NiSequence::kMorphDestination;
  const NiTimeController* reference = destination->GetReferenceController();
  // Undoes phase and frequency, then shifts by start. With c = 5, phase 1, frequency 2 and start
  // 10 the offset is 2 - 10 = -8, so manager time 10 maps to sequence time 2.
  destination->timeOffset =
      reference ? (c - reference->phase) / reference->frequency - start : c - start;
  return true;
}

void NiKeyframeManager::UpdateMorph(NiSequence* p, float time) {
  NiSequence* q = p->partner;
  const float start = p->transitionTime;
  if (time < start || !q) {
    DriveAll(*p, p->timeOffset + time);
    return;
  }
  const float end = q->transitionTime;
  // The source's state still brings Update here after the end, so this branch keeps the
  // destination playing until EndMorph.
  if (time > end) {
    DriveAll(*q, q->timeOffset + time);
    return;
  }
  const float timeQ = q->timeOffset + time;
  // Here the destination sets the pace and the source follows. The result is a scaled time in p,
  // not a fraction, and is turned into sequence time below.
  const float f = FindMorphTime(p, q, timeQ);
  const NiTimeController* reference = p->GetReferenceController();
  const float timeP = reference ? (f - reference->phase) / reference->frequency : f;
  MixedDrive(*p, timeP, *q, timeQ, Weight(time, start, end), false);
}

bool NiKeyframeManager::EndMorph(NiSequence* source, NiSequence* destination) {
  if (source->state != NiSequence::kMorphSource ||
      destination->state != NiSequence::kMorphDestination)
    return false;
  Unbind(*source);
  Unbind(*destination);
  source->state = destination->state = NiSequence::kIdle;
  source->partner = destination->partner = nullptr;
  return true;
}

// ---- Mixes ----

bool NiKeyframeManager::StartMixPair(NiSequence* source, NiSequence* destination, float weight) {
  if (source->state != NiSequence::kIdle || destination->state != NiSequence::kIdle) return false;
  if (!BindPair(destination, source)) return false;
  mixWeight_ = weight;
  // A link left from an earlier mix would make UpdateMix start a fade.
  source->linkPartner = destination->linkPartner = nullptr;
  source->partner = destination;
  destination->partner = source;
  source->state = NiSequence::kMixSource;
  destination->state = NiSequence::kMixDestination;
  // Equal offsets run both sequences at the same sequence time.
  destination->timeOffset = source->timeOffset;
  mixSource_ = source;
  mixDestination_ = destination;
  mixRunning_ = true;
  return true;
}

bool NiKeyframeManager::StartMix(NiSequence* source, NiSequence* destination, float weight) {
  if (mixRunning_) return false;
  return StartMixPair(source, destination, weight);
}

bool NiKeyframeManager::StartLinkedMix(NiSequence* source, NiSequence* destination, float weight,
                                       float fadeInEnd) {
  // Unlike StartMix, this does not ask whether a mix is already running.
  if (!StartMixPair(source, destination, weight)) return false;
  // A link equal to the partner tells UpdateMix that the fade has not begun; its first update puts
  // the snapshot there.
  source->linkPartner = destination;
  destination->linkPartner = source;
  source->transitionTime = fadeInEnd;
  return true;
}

void NiKeyframeManager::UpdateMix(NiSequence* p, float time) {
  NiSequence* q = p->partner;
  if (!q) return;
  const float timeP = p->timeOffset + time;
  const float timeQ = q->timeOffset + time;
  // The link has three stages: the partner before the first update, the snapshot during the fade,
  // and null once the plain mix runs.
  if (p->linkPartner) {
    const float fadeEnd = p->transitionTime;
    if (time <= fadeEnd) {
      if (p->linkPartner == q) {
        NiSequence* before = AddTemporary(kTempMixSource, p, time);
        before->partner = p;
        p->heldTemporary = before;
        // Has to come before MixedDrive, which overwrites these transforms.
        CapturePose(*before);
        MixedDrive(*p, timeP, *q, timeQ, mixWeight_, true);
        // Weight 0 puts the objects back in the snapshot pose, so the fade begins without a jump.
        // The mixed pose was stored in p's list just before.
        BlendPoses(*p, *before, 0.0f);
        p->linkPartner = before;
      } else {
        NiSequence* before = p->linkPartner;
        MixedDrive(*p, timeP, *q, timeQ, mixWeight_, true);
        // The mix is sampled anew on each update, so the fade moves toward a running animation
        // rather than a still pose. The snapshot's transitionTime is the start of the fade.
        BlendPoses(*p, *before, Weight(time, before->transitionTime, fadeEnd));
      }
      return;
    }
    if (NiSequence* before = FindSequence(kTempMixSource); before && before == p->linkPartner)
      RemoveSequence(before);
    p->linkPartner = nullptr;
    p->heldTemporary = nullptr;
  }
  MixedDrive(*p, timeP, *q, timeQ, mixWeight_, false);
}

bool NiKeyframeManager::EndMix(NiSequence* source, NiSequence* destination) {
  if (source->state != NiSequence::kMixSource ||
      destination->state != NiSequence::kMixDestination)
    return false;
  // Both must be unbound while their states are not yet idle.
  Unbind(*source);
  Unbind(*destination);
  source->state = destination->state = NiSequence::kIdle;
  source->partner = destination->partner = nullptr;
  mixRunning_ = false;
  mixSource_ = mixDestination_ = nullptr;
  return true;
}

void NiKeyframeManager::SetMixWeight(float weight) {
  // Values outside 0 to 1, and NaN, leave the old weight in place.
  if (weight >= 0.0f && weight <= 1.0f) mixWeight_ = weight;
}

bool NiKeyframeManager::DeactivateAll() {
  // Removed ahead of the loop, so the chains do not change while they are walked.
  if (NiSequence* temporary = FindSequence(kTempBlendSource)) RemoveSequence(temporary);
  for (std::unique_ptr<TableNode>& head : buckets_) {
    for (TableNode* node = head.get(); node; node = node->next.get()) {
      NiSequence* sequence = node->sequence.Get();
      if (!sequence || sequence->state == NiSequence::kIdle) continue;
      Unbind(*sequence);
      sequence->state = NiSequence::kIdle;
      sequence->partner = nullptr;
    }
  }
  mixRunning_ = false;
  mixSource_ = mixDestination_ = nullptr;
  return true;
}

}  // namespace zov::ni
