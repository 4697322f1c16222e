#pragma once
#include <string>
#include <vector>

#include "app/ExtrasMenu.h"

namespace zov::ni {
class NiSourceTexture;
}

namespace zov::game::app {

struct ExtrasEntry;
class ImageScreen;

// The movies or the gallery pictures of the extras in a grid of five columns and three
// rows: the chosen movie plays, the chosen picture is shown full screen. Locked entries
// keep their cell with the default picture and the title "EXTRA_LOCKED".
class ThumbGrid : public ExtrasMenu {
 public:
  static constexpr int kColumns = 5;
  static constexpr int kRows = 3;
  static constexpr int kCells = kColumns * kRows;
  static constexpr float kCoolDown = 1.5f;
  static constexpr float kViewerCoolDown = 0.5f;

  ThumbGrid(App* app, ni::NiStream& stream);
  ~ThumbGrid() override;

  void Update() override;
  void Draw() override;
  void Show(int kind) override;
  void Hide() override;
  void ShowHint(const char* key);

  // The entry a held direction moves to from `selection` among `count` entries.
  static int Move(int selection, int count, int direction);

  ni::NiPointer<ni::NiSwitchNode> cells[kRows][kColumns];
  ni::NiPointer<ni::NiTexturingProperty> cellProperties[kRows][kColumns];
  ni::NiPointer<ni::NiSourceTexture> defaultTexture;
  ni::NiPointer<ni::NiSwitchNode> arrowUp;
  ni::NiPointer<ni::NiSwitchNode> arrowDown;
  ni::NiPointer<ni::NiNode> headline;
  ni::NiPointer<ni::NiNode> labelNode;
  std::uint16_t labelId = 0;
  std::string labelKey;  // the title key of the selected cell
  std::unique_ptr<ImageScreen> viewer;
  std::int32_t top = 0;
  bool movie = false;
  std::vector<ExtrasEntry*> entries;

 private:
  void Refresh(int count);
};

}  // namespace zov::game::app
