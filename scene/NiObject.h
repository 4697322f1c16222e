#pragma once
#include <cstdint>
#include <string_view>

#include "scene/NiPointer.h"
#include "scene/NiRefObject.h"

namespace zov::ni {

class NiLinkVisitor;
class NiStream;

// Anything a scene file can hold. Code recognises classes by the exact string that
// GetClassName returns, so every class overrides it with its own name.
class NiObject : public NiRefObject {
 public:
  virtual std::string_view GetClassName() const { return "NiObject"; }
  // Reads this object's record; the innermost part adds the object to the stream's
  // object list, so that its link id is its record's position.
  virtual void ReadFromStream(NiStream& stream);
  // Turns the link ids read from the file into references. Runs once per load.
  virtual void ResolveLinks(NiStream& stream);
  // Runs once after a load has resolved every link of the stream.
  virtual void FinishLoad(NiStream& stream);
  // Reports (and in release mode drops) every counted reference to another object, and
  // reports (or clears) the plain links a load resolves (see NiLinkVisitor).
  virtual void VisitLinks(NiLinkVisitor& visitor);

  // A deep copy for one more instance of a template: nodes, geometry, lights, cameras,
  // extra data and controllers are new; geometry, key, skin and texture data and the
  // properties are shared. Null for a null source or a class that is not copied.
  static NiPointer<NiObject> CreateClone(NiObject* source);

 protected:
  NiObject() = default;
  ~NiObject() override;

 private:
  friend class NiStream;

  // The object's index in the last stream that listed it; lets the load find its
  // bookkeeping for an object without a search. Checked against the list before use.
  std::uint32_t streamIndex_ = 0xFFFFFFFF;
};

}  // namespace zov::ni
