#pragma once
// The controllers that play one data object.
#include <cstdint>

#include "scene/NiTimeController.h"

namespace zov::ni {

class NiFloatData;
class NiKeyframeData;
class NiPosData;
class NiVisData;

// Holds one data object; the link accepts only the class that the kind plays, so the
// kind may take its data as that class.
class NiSingleDataController : public NiTimeController {
 public:
  std::string_view GetClassName() const override { return "NiSingleDataController"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;

  std::uint32_t dataLinkId = kNoLinkId;
  NiPointer<NiObject> data;

 protected:
  NiSingleDataController();
  ~NiSingleDataController() override;
  virtual bool AcceptsData(NiObject* object) const = 0;
};

class NiKeyframeController : public NiSingleDataController {
 public:
  NiKeyframeController();
  std::string_view GetClassName() const override { return "NiKeyframeController"; }
  NiKeyframeData* GetData() const;
  NiKeyframeData* GetKeyframeData() const { return GetData(); }
  // Samples the keys into the target's local rotation, translation and scale. Samples
  // also when the time did not change while the force-sample flag is set.
  void Update(float time) override;
  bool RequiresWorldUpdate() const override { return true; }
  // The begin and end times of the data's keys (FLT_MAX and -FLT_MAX without keys).
  void ComputeKeyRange();

  std::uint32_t positionCursor = 0;
  std::uint32_t scaleCursor = 0;

 protected:
  ~NiKeyframeController() override;
  bool AcceptsData(NiObject* object) const override;
};

class NiAlphaController : public NiSingleDataController {
 public:
  NiAlphaController();
  std::string_view GetClassName() const override { return "NiAlphaController"; }
  NiFloatData* GetData() const;
  void Update(float time) override;

  std::uint32_t cursor = 0;

 protected:
  ~NiAlphaController() override;
  bool AcceptsData(NiObject* object) const override;
};

class NiMaterialColorController : public NiSingleDataController {
 public:
  NiMaterialColorController();
  std::string_view GetClassName() const override { return "NiMaterialColorController"; }
  NiPosData* GetData() const;
  // Drives the colour that flag bits 4 to 6 select: ambient, diffuse, specular, emissive.
  void Update(float time) override;

  std::uint32_t cursor = 0;

 protected:
  ~NiMaterialColorController() override;
  bool AcceptsData(NiObject* object) const override;
};

class NiVisController : public NiSingleDataController {
 public:
  NiVisController();
  std::string_view GetClassName() const override { return "NiVisController"; }
  NiVisData* GetData() const;
  void Update(float time) override;
  bool RequiresWorldUpdate() const override { return true; }

  std::uint32_t cursor = 0;

 protected:
  ~NiVisController() override;
  bool AcceptsData(NiObject* object) const override;
};

}  // namespace zov::ni
