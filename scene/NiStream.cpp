#include "scene/NiStream.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "scene/NiAVObject.h"
#include "scene/NiDynamicEffect.h"
#include "scene/NiLinkVisitor.h"
#include "scene/NiNode.h"
#include "scene/NiObject.h"

namespace zov::ni {

namespace {

constexpr std::string_view kSignature = "NetImmerse File Format";
constexpr std::size_t kMaxHeaderLine = 127;
constexpr std::uint32_t kByteFlagsVersion = 0x04010000;

static_assert(sizeof(NiPoint3) == 12 && sizeof(NiMatrix3) == 36 && sizeof(NiColorA) == 16 &&
                  sizeof(NiTexCoord) == 8,
              "vectors are read as packed floats");

}  // namespace

NiStream::NiStream() = default;
NiStream::~NiStream() = default;

void NiStream::SetError(std::int32_t code, std::string_view text) {
  if (errorCode_ != kNoError) return;
  errorCode_ = code;
  errorText_ = text;
}

std::uint64_t NiStream::Read(void* destination, std::uint64_t n) {
  const std::uint64_t left = size_ - position_;
  const std::uint64_t copied = n <= left ? n : left;
  if (copied) std::memcpy(destination, data_ + position_, copied);
  position_ += copied;
  if (copied < n) {
    std::memset(static_cast<std::uint8_t*>(destination) + copied, 0, n - copied);
    pastEnd_ = true;
  }
  return copied;
}

std::uint64_t NiStream::Read(std::vector<std::uint8_t>& out, std::uint64_t n) {
  const std::uint64_t left = size_ - position_;
  const std::uint64_t copied = n <= left ? n : left;
  out.assign(data_ + position_, data_ + position_ + copied);
  out.resize(n);
  position_ += copied;
  if (copied < n) pastEnd_ = true;
  return copied;
}

void NiStream::Skip(std::uint64_t n) {
  const std::uint64_t left = size_ - position_;
  position_ += n <= left ? n : left;
  if (n > left) pastEnd_ = true;
}

std::uint8_t NiStream::ReadU8() {
  std::uint8_t value;
  Read(&value, 1);
  return value;
}

std::uint16_t NiStream::ReadU16() {
  std::uint16_t value;
  Read(&value, 2);
  return value;
}

std::uint32_t NiStream::ReadU32() {
  std::uint32_t value;
  Read(&value, 4);
  return value;
}

float NiStream::ReadFloat() {
  float value;
  Read(&value, 4);
  return value;
}

bool NiStream::ReadHasFlag() {
  return version_ >= kByteFlagsVersion ? ReadU8() != 0 : ReadU32() != 0;
}

void NiStream::ReadString(std::string& text) {
  const std::uint32_t length = ReadU32();
  if (length > size_ - position_) {
    SetError(kErrorBadData, "string length past end of stream");
    text.clear();
    position_ = size_;
    pastEnd_ = true;
    return;
  }
  text.assign(reinterpret_cast<const char*>(data_ + position_), length);
  position_ += length;
}

bool NiStream::CheckCount(std::uint64_t count, std::uint64_t recordBytes) {
  if (recordBytes == 0 || count <= (size_ - position_) / recordBytes) return true;
  SetError(kErrorBadData, "array count past end of stream");
  position_ = size_;
  pastEnd_ = true;
  return false;
}

void NiStream::ReadU32Array(std::vector<std::uint32_t>& values) {
  const std::uint32_t count = ReadU32();
  values.clear();
  if (pastEnd_ || !CheckCount(count, 4)) return;
  values.resize(count);
  Read(values.data(), std::uint64_t{count} * 4);
}

void NiStream::AddObject(NiObject* object) {
  object->streamIndex_ = static_cast<std::uint32_t>(objects_.size());
  objects_.emplace_back(object);
}

void NiStream::ReplaceLastObject(NiObject* object) {
  if (objects_.empty() || objects_.back() == object) return;
  object->streamIndex_ = static_cast<std::uint32_t>(objects_.size() - 1);
  objects_.back() = object;
}

NiObject* NiStream::ResolveLinkID(std::uint32_t linkId) {
  if (linkId == 0xFFFFFFFF) return nullptr;
  if (linkId >= objects_.size()) {
    SetError(kErrorBadData, "link ID out of range");
    return nullptr;
  }
  return objects_[linkId].Get();
}

void NiStream::RemoveDynamicEffects() {
  std::vector<bool> dropping(objects_.size());
  bool any = false;
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    dropping[i] = dynamic_cast<NiDynamicEffect*>(objects_[i].Get()) != nullptr;
    any = any || dropping[i];
  }
  if (!any) return;
  // Effects that a plain link of a kept object needs (a free-standing light that a kept
  // controller targets) are unmarked and keep their entries.
  ListPlainLinkTargets(&dropping);
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    if (dropping[i]) objects_[i] = nullptr;
  }
}

// Needs no check of plain links: after a load the top-level list keeps every object that
// a plain link of a kept object reaches, so an unlisted effect either is held by a kept
// object or is reached by no such link.
void NiStream::RemoveUnlistedDynamicEffects() {
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    if (!dynamic_cast<NiDynamicEffect*>(objects_[i].Get())) continue;
    // An id names the entry at its own index, so comparing indices is comparing objects.
    const bool listed =
        std::find(topLevelLinkIds_.begin(), topLevelLinkIds_.end(), i) != topLevelLinkIds_.end();
    if (!listed) objects_[i] = nullptr;
  }
}

namespace {

// Bytes one key of each type takes in the file, indexed by the type.
constexpr std::uint64_t kFloatKeyBytes[] = {0, 8, 16, 20};
constexpr std::uint64_t kPosKeyBytes[] = {0, 16, 40, 28};
constexpr std::uint64_t kRotKeyBytes[] = {0, 20, 20, 32, 16};

}  // namespace

void NiStream::ReadFloatKeyGroup(NiFloatKeyGroup& group) {
  const std::uint32_t count = ReadU32();
  group.type = 0;
  group.keys.clear();
  if (count != 0) ReadFloatKeys(ReadU32(), count, group);
}

void NiStream::ReadPosKeyGroup(NiPosKeyGroup& group) {
  const std::uint32_t count = ReadU32();
  group.type = 0;
  group.keys.clear();
  if (count != 0) ReadPosKeys(ReadU32(), count, group);
}

void NiStream::ReadFloatKeys(std::uint32_t type, std::uint32_t count, NiFloatKeyGroup& group) {
  group.type = type;
  group.keys.clear();
  if (type == 0) return;
  if (type > 3) {
    SetError(kErrorBadData, "bad float key type");
    return;
  }
  if (!CheckCount(count, kFloatKeyBytes[type])) return;
  group.keys.resize(count);
  for (NiFloatKey& key : group.keys) {
    key.time = ReadFloat();
    key.value = ReadFloat();
    if (type == 2) {
      key.forwardTangent = ReadFloat();
      key.backwardTangent = ReadFloat();
    } else if (type == 3) {
      key.tension = ReadFloat();
      key.bias = ReadFloat();
      key.continuity = ReadFloat();
    }
  }
}

void NiStream::ReadPosKeys(std::uint32_t type, std::uint32_t count, NiPosKeyGroup& group) {
  group.type = type;
  group.keys.clear();
  if (type == 0) return;
  if (type > 3) {
    SetError(kErrorBadData, "bad position key type");
    return;
  }
  if (!CheckCount(count, kPosKeyBytes[type])) return;
  group.keys.resize(count);
  for (NiPosKey& key : group.keys) {
    key.time = ReadFloat();
    ReadPoint3(key.value);
    if (type == 2) {
      ReadPoint3(key.forwardTangent);
      ReadPoint3(key.backwardTangent);
    } else if (type == 3) {
      key.tension = ReadFloat();
      key.bias = ReadFloat();
      key.continuity = ReadFloat();
    }
  }
}

void NiStream::ReadRotKeys(std::uint32_t type, std::uint32_t count, NiRotKeyGroup& group) {
  group.type = type;
  group.keys.clear();
  group.eulerKeys.clear();
  if (type == 0) return;
  if (type > 4) {
    SetError(kErrorBadData, "bad rotation key type");
    return;
  }
  if (!CheckCount(count, kRotKeyBytes[type])) return;
  if (type == 4) {
    group.eulerKeys.resize(count);
    for (NiEulerRotKeys& record : group.eulerKeys) ReadEulerRotKeys(record);
    return;
  }
  group.keys.resize(count);
  for (NiRotKey& key : group.keys) {
    key.time = ReadFloat();
    key.w = ReadFloat();
    key.x = ReadFloat();
    key.y = ReadFloat();
    key.z = ReadFloat();
    if (type == 3) {
      key.tension = ReadFloat();
      key.bias = ReadFloat();
      key.continuity = ReadFloat();
    }
  }
}

void NiStream::ReadEulerRotKeys(NiEulerRotKeys& record) {
  record.axisOrder = static_cast<std::uint8_t>(ReadU32());
  for (NiFloatKeyGroup& group : record.angles) {
    // Only the low 16 bits of the count are meaningful.
    const std::uint32_t count = ReadU32() & 0xFFFF;
    group.type = 0;
    group.keys.clear();
    if (count != 0) ReadFloatKeys(ReadU32(), count, group);
  }
}

bool NiStream::ReadHeader() {
  char line[kMaxHeaderLine];
  std::size_t stored = 0;
  while (position_ < size_ && stored < kMaxHeaderLine) {
    const std::uint8_t byte = data_[position_++];
    if (byte == '\n') break;
    if (byte == '\r') continue;
    line[stored++] = static_cast<char>(byte);
  }
  if (std::string_view(line, stored).substr(0, kSignature.size()) != kSignature) {
    SetError(kErrorNotNif, "is not a NIF file");
    return false;
  }
  version_ = ReadU32();
  if (version_ < kOldestVersion) {
    SetError(kErrorTooOld, "NIF version is too old.");
    return false;
  }
  if (version_ > kNewestVersion) {
    SetError(kErrorUnknownVersion, "Unknown NIF version.");
    return false;
  }
  objectCount_ = ReadU32();
  return true;
}

bool NiStream::ReadObject() {
  const std::uint32_t length = ReadU32();
  if (length >= 256) {
    SetError(kErrorBadData, "class name too long");
    return false;
  }
  char name[256];
  Read(name, length);
  className_.assign(name, strnlen(name, length));
  const CreateFunction create = FindCreateFunction(className_);
  if (!create) {
    SetError(kErrorNoCreateFunction, "cannot find create function " + className_);
    return false;
  }
  const NiPointer<NiObject> object(create());
  object->ReadFromStream(*this);
  return errorCode_ == kNoError;
}

bool NiStream::Load(const void* data, std::uint64_t size) {
  data_ = static_cast<const std::uint8_t*>(data);
  size_ = data ? size : 0;
  position_ = 0;
  pastEnd_ = false;
  errorCode_ = kNoError;
  errorText_.clear();
  objects_.clear();
  topLevelLinkIds_.clear();
  version_ = 0;
  objectCount_ = 0;

  if (!ReadHeader()) return false;
  // Every record takes at least its 4-byte name length, so a count beyond that can only
  // be a damaged header; the list then grows as records are actually read.
  objects_.reserve(std::min<std::uint64_t>(objectCount_, (size_ - position_) / 4));
  for (std::uint32_t i = 0; i < objectCount_; ++i) {
    if (!ReadObject()) return false;
  }
  ReadU32Array(topLevelLinkIds_);

  // Resolution may append to the list (never does today), so index rather than iterate.
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    if (objects_[i]) objects_[i]->ResolveLinks(*this);
  }
  if (!CheckLinkGraph()) return false;
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    if (objects_[i]) objects_[i]->FinishLoad(*this);
  }
  // Files from before the selective-update flags were stored get them computed here, once
  // per root; the results at the root are not needed.
  if (version_ < 0x0401000C) {
    for (std::size_t i = 0; i < objects_.size(); ++i) {
      auto* object = dynamic_cast<NiAVObject*>(objects_[i].Get());
      if (!object || object->GetParent()) continue;
      bool selective = false;
      bool rigid = false;
      object->ComputeSelectiveFlags(selective, false, rigid);
    }
  }
  // Also after a link error: the objects are resolved and callers may still take them.
  ListPlainLinkTargets(nullptr);
  return errorCode_ == kNoError;
}

bool NiStream::CheckLinkGraph() {
  enum : std::uint8_t { kVisiting = 1, kDone = 2 };
  struct Mark {
    std::uint8_t state = 0;
    std::uint32_t height = 0;  // objects on the longest reference path from here
  };
  struct Frame {
    NiObject* object;
    std::size_t begin;  // this object's links in `links`
    std::size_t next;
    std::size_t end;
    std::uint32_t height;
  };
  // Marks live in one array indexed like the object list, so the check allocates per
  // load, not per object. Objects outside the list (velocity blocks) are rare and go to
  // a map.
  std::vector<Mark> listed(objects_.size());
  std::unordered_map<NiObject*, Mark> unlisted;
  auto markOf = [&](NiObject* object) -> Mark& {
    const std::uint32_t i = object->streamIndex_;
    if (i < objects_.size() && objects_[i] == object) return listed[i];
    return unlisted[object];
  };
  std::vector<NiPointer<NiObject>> links;
  std::vector<Frame> stack;
  const char* refusal = nullptr;

  auto push = [&](NiObject* object) {
    markOf(object).state = kVisiting;
    const std::size_t begin = links.size();
    NiLinkVisitor visitor(links, NiLinkVisitor::kCounted);
    object->VisitLinks(visitor);
    stack.push_back({object, begin, begin, links.size(), 1});
  };

  for (const NiPointer<NiObject>& root : objects_) {
    if (refusal) break;
    if (!root || markOf(root.Get()).state == kDone) continue;
    push(root.Get());
    while (!stack.empty() && !refusal) {
      Frame& frame = stack.back();
      if (frame.next < frame.end) {
        NiObject* target = links[frame.next++].Get();
        const Mark mark = markOf(target);
        if (mark.state == kVisiting) {
          refusal = "scene links form a cycle";
        } else if (mark.state == kDone) {
          frame.height = std::max(frame.height, mark.height + 1);
        } else if (stack.size() >= kMaxLinkDepth) {
          refusal = "scene nested too deep";
        } else {
          push(target);
        }
        continue;
      }
      const std::uint32_t height = frame.height;
      Mark& mark = markOf(frame.object);
      mark.state = kDone;
      mark.height = height;
      links.resize(frame.begin);
      stack.pop_back();
      if (height > kMaxLinkDepth) refusal = "scene nested too deep";
      if (!stack.empty()) stack.back().height = std::max(stack.back().height, height + 1);
    }
  }
  if (!refusal) return true;
  SetError(kErrorBadData, refusal);

  // Take every reachable object apart. Each one is held here while its links go, so that
  // the objects die one by one when the stream lets go, without deep recursion. Plain
  // links are cleared too: a caller may keep a top-level object of the refused scene.
  std::vector<NiPointer<NiObject>> held(objects_.begin(), objects_.end());
  std::unordered_set<NiObject*> seen;
  for (const NiPointer<NiObject>& object : held) seen.insert(object.Get());
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (!held[i]) continue;
    std::vector<NiPointer<NiObject>> found;
    NiLinkVisitor visitor(found, NiLinkVisitor::kRelease);
    held[i]->VisitLinks(visitor);
    for (NiPointer<NiObject>& object : found) {
      if (seen.insert(object.Get()).second) held.push_back(std::move(object));
    }
  }
  while (!held.empty()) held.pop_back();
  return false;
}

void NiStream::ListPlainLinkTargets(std::vector<bool>* dropping) {
  constexpr std::size_t kNotListed = ~std::size_t{0};
  auto listedIndex = [this](const NiObject* object) {
    const std::uint32_t i = object->streamIndex_;
    return i < objects_.size() && objects_[i] == object ? std::size_t{i} : kNotListed;
  };
  // Kept objects: marks indexed like the object list, and a set for the objects outside
  // it (velocity blocks). `queue` holds them in the order they were found.
  std::vector<bool> kept(objects_.size());
  std::unordered_set<const NiObject*> keptUnlisted;
  std::vector<NiObject*> queue;
  auto isKept = [&](const NiObject* object) {
    const std::size_t i = listedIndex(object);
    return i != kNotListed ? bool(kept[i]) : keptUnlisted.count(object) != 0;
  };
  auto keep = [&](NiObject* object) {
    const std::size_t i = listedIndex(object);
    if (i != kNotListed) {
      if (kept[i]) return;
      kept[i] = true;
    } else if (!keptUnlisted.insert(object).second) {
      return;
    }
    queue.push_back(object);
  };

  std::vector<bool> listed(objects_.size());
  for (std::uint32_t id : topLevelLinkIds_) {
    if (id >= objects_.size() || listed[id]) continue;
    listed[id] = true;
    if (objects_[id] && !(dropping && (*dropping)[id])) keep(objects_[id].Get());
  }

  std::vector<NiPointer<NiObject>> links;
  std::vector<NiPointer<NiObject>> targets;  // plain-link objects still to check
  std::size_t nextTarget = 0;
  std::size_t countedDone = 0;
  std::size_t plainDone = 0;
  for (;;) {
    // Each target is checked against everything the kept objects hold by then.
    if (countedDone < queue.size()) {
      links.clear();
      NiLinkVisitor visitor(links, NiLinkVisitor::kCounted);
      queue[countedDone++]->VisitLinks(visitor);
      for (const NiPointer<NiObject>& link : links) keep(link.Get());
      continue;
    }
    if (nextTarget < targets.size()) {
      NiObject* target = targets[nextTarget++].Get();
      if (isKept(target)) continue;
      // The whole tree the object hangs in stays, so that it keeps its place in it.
      NiObject* root = target;
      if (auto* object = dynamic_cast<NiAVObject*>(target)) {
        while (object->GetParent()) object = object->GetParent();
        root = object;
      }
      std::size_t i = listedIndex(root);
      if (i == kNotListed) {
        // Shared textures may carry the index of a later stream.
        const auto it = std::find(objects_.begin(), objects_.end(), root);
        if (it == objects_.end()) continue;  // every plain link names a listed object
        i = static_cast<std::size_t>(it - objects_.begin());
      }
      if (dropping) (*dropping)[i] = false;
      if (!listed[i]) {
        listed[i] = true;
        topLevelLinkIds_.push_back(static_cast<std::uint32_t>(i));
      }
      keep(root);
      continue;
    }
    if (plainDone == queue.size()) break;
    targets.clear();
    nextTarget = 0;
    NiLinkVisitor visitor(targets, NiLinkVisitor::kPlain);
    queue[plainDone++]->VisitLinks(visitor);
  }
}

}  // namespace zov::ni
