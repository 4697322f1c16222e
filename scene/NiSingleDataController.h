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

  std::uint32_t cursor = 0;

 protected:
  ~NiVisController() override;
  bool AcceptsData(NiObject* object) const override;
};

}  // namespace zov::ni
