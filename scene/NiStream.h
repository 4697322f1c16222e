#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/NiAnimationKeys.h"
#include "scene/NiMath.h"
#include "scene/NiObject.h"
#include "scene/NiPointer.h"

namespace zov::ni {

// Reads one NIF file held in memory into reference-counted scene objects. Build one,
// Load the bytes, take the top-level objects through ResolveLinkID, keep references to
// what is needed and destroy the stream; it holds every object it read until then.
//
// Keeping every top-level object keeps everything the kept objects use: where a plain
// (uncounted) link of a kept object reaches an object that nothing kept holds, the load
// appends that object's root to the top-level list, after the ids the file listed.
//
// Reading past the end of the data yields zeros and sets the past-end flag, which is no
// error by itself. Only the first error of a load is kept.
class NiStream {
 public:
  enum ErrorCode : std::int32_t {
    kNoError = 0,
    kErrorNotNif = 2,
    kErrorTooOld = 3,
    kErrorUnknownVersion = 4,
    kErrorNoCreateFunction = 5,
    kErrorBadData = 100,
  };
  using CreateFunction = NiObject* (*)();

  static constexpr std::uint32_t kOldestVersion = 0x0303000B;
  static constexpr std::uint32_t kNewestVersion = 0x04020100;
  // Longest chain of counted references a load accepts: node nesting, extra-data and
  // controller chains and whatever hangs off them. Scene objects release their
  // references recursively, so a hostile file must not nest deeper than this.
  static constexpr std::uint32_t kMaxLinkDepth = 1000;

  NiStream();
  ~NiStream();
  NiStream(const NiStream&) = delete;
  NiStream& operator=(const NiStream&) = delete;

  // Reads the whole file; `data` must stay valid during the call only. True when no
  // error was recorded.
  bool Load(const void* data, std::uint64_t size);

  // Null for 0xFFFFFFFF, for an emptied entry, and (recording an error) for an id past
  // the object list.
  NiObject* ResolveLinkID(std::uint32_t linkId);
  // The object behind the id when it is a T (or derives from one), else null.
  template <class T>
  T* ResolveLinkAs(std::uint32_t linkId) {
    return dynamic_cast<T*>(ResolveLinkID(linkId));
  }

  // Drops the stream's references to every light and texture effect (all of them, or
  // those that no top-level id names). An effect that a plain link of a kept object
  // reaches stays, and is added to the top-level list if it is not there.
  void RemoveDynamicEffects();
  void RemoveUnlistedDynamicEffects();

  const std::vector<NiPointer<NiObject>>& GetObjects() const { return objects_; }
  const std::vector<std::uint32_t>& GetTopLevelLinkIds() const { return topLevelLinkIds_; }
  std::uint32_t GetVersion() const { return version_; }
  std::uint32_t GetObjectCount() const { return objectCount_; }
  std::int32_t GetErrorCode() const { return errorCode_; }
  const std::string& GetErrorText() const { return errorText_; }
  bool IsPastEnd() const { return pastEnd_; }
  bool HasErrorOrPastEnd() const { return errorCode_ != kNoError || pastEnd_; }
  const std::string& GetCurrentClassName() const { return className_; }
  std::uint64_t GetPosition() const { return position_; }
  std::uint64_t GetBytesLeft() const { return size_ - position_; }

  // --- For the class readers ---
  void AddObject(NiObject* object);
  void ReplaceLastObject(NiObject* object);
  void SetError(std::int32_t code, std::string_view text);

  // Copies min(n, bytes left) bytes, zero-fills the rest of the destination and sets
  // the past-end flag when bytes were missing. Returns the count copied.
  std::uint64_t Read(void* destination, std::uint64_t n);
  // The same into `out`, which ends up n bytes long (a large block is not zeroed first).
  std::uint64_t Read(std::vector<std::uint8_t>& out, std::uint64_t n);
  // Moves past n bytes, setting the past-end flag when fewer are left.
  void Skip(std::uint64_t n);
  std::uint8_t ReadU8();
  std::uint16_t ReadU16();
  std::int16_t ReadI16() { return static_cast<std::int16_t>(ReadU16()); }
  std::uint32_t ReadU32();
  std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
  float ReadFloat();
  // A byte flag from 0x04010000 on, a u32 flag in older files.
  bool ReadHasFlag();
  void ReadPoint3(NiPoint3& point) { Read(&point, sizeof point); }
  void ReadFloat3(float* values) { Read(values, 3 * sizeof(float)); }
  void ReadMatrix3(NiMatrix3& matrix) { Read(&matrix, sizeof matrix); }
  void ReadString(std::string& text);
  // A u32 count, then that many u32 values.
  void ReadU32Array(std::vector<std::uint32_t>& values);

  // Whether `count` records of at least `recordBytes` bytes each fit in what is left.
  // When they do not, the count is refused before anything is sized from it: the
  // position moves to the end, the past-end flag is set and error 100 is recorded.
  bool CheckCount(std::uint64_t count, std::uint64_t recordBytes);

  void ReadFloatKeyGroup(NiFloatKeyGroup& group);
  void ReadPosKeyGroup(NiPosKeyGroup& group);
  void ReadFloatKeys(std::uint32_t type, std::uint32_t count, NiFloatKeyGroup& group);
  void ReadPosKeys(std::uint32_t type, std::uint32_t count, NiPosKeyGroup& group);
  void ReadRotKeys(std::uint32_t type, std::uint32_t count, NiRotKeyGroup& group);
  void ReadEulerRotKeys(NiEulerRotKeys& record);

  // --- The class registry: one process-wide map, filled once ---
  static void RegisterClass(const char* name, CreateFunction create);
  static void RegisterBuiltinClasses();
  // The create function of a name, or null.
  static CreateFunction FindCreateFunction(std::string_view name);

 private:
  bool ReadHeader();
  bool ReadObject();
  // Refuses (and takes apart) a scene whose counted references form a cycle or nest
  // deeper than kMaxLinkDepth.
  bool CheckLinkGraph();
  // Appends to the top-level list the root of every object that a plain link of a kept
  // object reaches and that no kept object holds, until what the list keeps is closed
  // under plain links. Entries marked in `dropping` are about to be emptied: they keep
  // nothing unless a plain link needs them, which unmarks them.
  void ListPlainLinkTargets(std::vector<bool>* dropping);

  const std::uint8_t* data_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  bool pastEnd_ = false;
  std::uint32_t version_ = 0;
  std::uint32_t objectCount_ = 0;
  std::int32_t errorCode_ = kNoError;
  std::string errorText_;
  std::string className_;
  std::vector<NiPointer<NiObject>> objects_;
  std::vector<std::uint32_t> topLevelLinkIds_;
};

}  // namespace zov::ni
