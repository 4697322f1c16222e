#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiNode.h"

namespace zov::ni {

class NiCamera;
class NiGeometry;
class NiOutlineData;
class NiProperty;
class NiSourceTexture;
struct NiPoint3;

// Draws cartoon outlines around its geometry children.
class NiOutline : public NiNode {
 public:
  NiOutline();
  std::string_view GetClassName() const override { return "NiOutline"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;

  std::uint32_t dataLinkId = kNoLinkId;
  NiPointer<NiOutlineData> data;
  float fadeFactor = 1.0f;     // outlines show while at least 1e-4
  NiCamera* camera = nullptr;  // not counted: the camera of the last cull visit
  std::vector<NiPointer<NiGeometry>> outlinedGeometry;
  std::vector<float> zPriorities;  // one per outlined geometry

  // Where a renderer writes the world vertices of the outlined geometry it draws now
  // (room: how many fit); null outside an outlined geometry's visit.
  static NiPoint3* GetVertexTarget(std::size_t& room);
  static void ClearVertexTarget();

  // 2: outlines are drawn; 0: every NiOutline draws as a plain node.
  static int& OutlineMode();
  // The logical screen width the strips are shaped for; 640 until a renderer sets it.
  static void SetLogicalScreenWidth(const int* width);
  // The five properties every outline batch draws with, made on first use.
  static const std::vector<NiPointer<NiProperty>>& GetSharedProperties();
  static void SetupSharedProperties(NiSourceTexture* texture);
  // Sets the fade factor of every NiOutline at or below the object, not below an outline.
  static void SetFadeBelow(NiAVObject* object, float factor);
  // Per frame: batches are reused from the start of the pool.
  static void ResetFrame();
  // Hands the current batch to the camera.
  static void FlushBatch(NiCamera* camera);

  // Puts an NiOutline above the geometry children of every node of the subtree.
  static void InsertOutlines(NiAVObject* object);

  void OnVisible(NiCullContext& context) override;
  // The outlined geometry and a new edge graph built from where it is now.
  void BuildData();
  void CollectGeometry();
  void ParseExtraData();
  void DrawEdges(NiCamera* camera);
  std::uint16_t FindOrAddEdge(std::uint16_t s, std::uint16_t t, std::uint16_t c);

 protected:
  ~NiOutline() override;
};

}  // namespace zov::ni
