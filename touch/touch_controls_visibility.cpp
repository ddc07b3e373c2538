/*
 * Turns controller changes and presses into one tint alpha for all images below this object. Show
 * and Hide act only when `shown` changes, so repeated presses do not restart a fade.
 */
#include "touch/touch_controls_visibility.h"

#include "platform/ui.h"

namespace tarvok {

namespace {
bool keysOrPad(ControllerType t) { return t == ControllerType::Keyboard || t == ControllerType::Joystick; }
}  // namespace

void TouchControlsVisibility::describe(TypeBuilder<TouchControlsVisibility>& t) {
  TARVOK_FIELDS(t, fadeTime);
  TARVOK_STATE(t, shown);
  TARVOK_METHODS(t, Show, Hide);
}

void TouchControlsVisibility::onStart() {
  lastSeen_ = lastActiveController();
  shown = touchScreenPresent() && !keysOrPad(lastSeen_);
  fadeTo(shown ? 1.0f : 0.0f, 0);
}

void TouchControlsVisibility::frameTick() {
  const ControllerType now = lastActiveController();
  // Only a change of controller hides the controls. Testing the current type every frame would
  // undo a Show from NoteTouch while the keyboard is still the last one seen.
  if (now == lastSeen_) return;
  lastSeen_ = now;
  if (keysOrPad(now)) Hide();
}

void TouchControlsVisibility::Show() {
  if (shown) return;
  shown = true;
  fadeTo(1, fadeTime);
}

void TouchControlsVisibility::Hide() {
  if (!shown) return;
  shown = false;
  fadeTo(0, fadeTime);
}

void TouchControlsVisibility::NoteTouch(const Component& control) {
  if (auto* v = control.object().getComponentInParent<TouchControlsVisibility>()) v->Show();
}

void TouchControlsVisibility::fadeTo(float alpha, float duration) {
  fade_.kill();
  auto apply = [this](float a) {
    alpha_ = a;
    for (Image* image : object().getComponentsInChildren<Image>(true)) image->setColorTint({1, 1, 1, a});
  };
  if (duration <= 0) {
    apply(alpha);
    return;
  }
  // Starts from the alpha reached so far, so a Show that interrupts a Hide at 0.4 goes on from 0.4
  // without a jump.
  fade_ = tweenValue(alpha_, alpha, duration, apply).setUnscaled().bindTo(*this);
}

}  // namespace tarvok
