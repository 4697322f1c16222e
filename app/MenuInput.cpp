#include "app/MenuInput.h"

#include "shell/App.h"

namespace zov::game::app {

bool MenuInput(App& app, MenuCommand command) {
  input::Pad* pad = app.padSet.active != nullptr ? app.padSet.active : app.pads[0].get();
  if (pad == nullptr || pad->inactive != 0) return false;
  using input::PadButton;
  switch (command) {
    case MenuCommand::Up:
      return pad->IsHeld(input::kButtonDpadUp) || pad->StickY(0) > 0.4;
    case MenuCommand::Down:
      return pad->IsHeld(input::kButtonDpadDown) || pad->StickY(0) < -0.4;
    case MenuCommand::Left:
      return pad->IsHeld(input::kButtonDpadLeft) || pad->StickX(0) < -0.4;
    case MenuCommand::Right:
      return pad->IsHeld(input::kButtonDpadRight) || pad->StickX(0) > 0.4;
    case MenuCommand::Accept:
      return pad->WasPressed(input::kButtonA) || pad->WasPressed(input::kButtonStart);
    case MenuCommand::Back:
      return pad->WasPressed(input::kButtonB) || pad->WasPressed(input::kButtonBack);
    case MenuCommand::Start:
      return pad->WasPressed(input::kButtonStart);
    case MenuCommand::XHeld:
      return pad->IsHeld(input::kButtonX);
  }
  return false;
}

}  // namespace zov::game::app
