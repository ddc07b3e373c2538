#pragma once
// Shows the touch controls to players who touch them and hides them from players who use a
// keyboard or gamepad: the last active controller type decides. Sits on the root of the controls.
//
// - Hidden when the keyboard or a gamepad becomes the last active controller.
// - Shown again the moment a finger (or the mouse) presses one of the controls. Hidden controls
//   still take touches, so that first touch already works.
// - At start they show when the device has a touch screen and the player has not just used a
//   keyboard or gamepad; a desktop without a touch screen starts with them hidden.
//
// Hiding fades the images' widget tint, which the controls' own fades (their colour) leave alone.

#include <vector>

#include "platform/host.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/tween.h"

namespace tarvok {

class TouchControlsVisibility : public Component {
 public:
  float fadeTime = 0.2f;  // seconds of unscaled time
  bool shown = true;

  void Show();
  void Hide();
  // A control was pressed: the visibility above it (if any) shows the controls.
  static void NoteTouch(const Component& control);

  static void describe(TypeBuilder<TouchControlsVisibility>& t);

 protected:
  void onStart() override;
  void frameTick() override;

 private:
  void fadeTo(float alpha, float duration);
  ControllerType lastSeen_ = ControllerType::None;
  float alpha_ = 1;
  Tween fade_;
};

}  // namespace tarvok
