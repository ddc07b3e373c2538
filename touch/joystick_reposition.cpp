#include "touch/joystick_reposition.h"

#include <algorithm>

#include "touch/touch_controls_visibility.h"

namespace tarvok {

void JoystickReposition::describe(TypeBuilder<JoystickReposition>& t) {
  TARVOK_FIELDS(t, joystick, bakcgroundImage, options);
  TARVOK_STATE(t, savedPos);
  t.property<bool>("listening", [](const JoystickReposition& r) { return r.listening(); });
  TARVOK_METHODS(t, RestorePosition);
}

void JoystickReposition::onCreate() {
  if (options) options->Init();
  if (bakcgroundImage) {
    const Vec2 home = bakcgroundImage->anchoredPosition();
    savedPos = {home.x, home.y, 0};
  }
}

void JoystickReposition::onEnable() {
  // The listener joins a second after activation. The step is kept so that a deactivation
  // within that second cancels it: otherwise it would add a listener that nothing removes.
  listenDelay_.kill();
  listenDelay_ = delayedCall(1.0f,
                             [this] {
                               if (isActiveAndEnabled()) startListening();
                             })
                     .setUnscaled()
                     .bindTo(*this);
}

void JoystickReposition::onDisable() {
  listenDelay_.kill();
  stopListening();
}

void JoystickReposition::startListening() {
  if (!options || listenedTo_) return;
  listenedTo_ = options;
  listener_ = options->relocateChanged.add([this] { RestorePosition(); });
}

void JoystickReposition::stopListening() {
  if (listenedTo_) listenedTo_->relocateChanged.remove(listener_);
  listenedTo_ = nullptr;
}

void JoystickReposition::onPointerDown(const PointerData& data) {
  if (!joystick || !joystick->takes(data.pointerId)) return;  // another finger holds the joystick
  TouchControlsVisibility::NoteTouch(*this);
  if (options && options->relocation) {
    const Vec3 at = keepOnScreen({data.position.x, data.position.y, 0});
    if (bakcgroundImage) bakcgroundImage->transform().setPosition(at);
    joystick->ChangeStartPosition(at);
  }
  joystick->onDrag(data);
}

void JoystickReposition::onPointerUp(const PointerData& data) {
  if (joystick) joystick->onPointerUp(data);
}

void JoystickReposition::onDrag(const PointerData& data) {
  if (joystick) joystick->onDrag(data);
}

Vec3 JoystickReposition::keepOnScreen(Vec3 at) const {
  // A ring put at the very edge would hang off the screen, and the thumb could not push the knob
  // past the edge (no crouching near the bottom): the whole ring stays on the screen.
  const RectTransform* screen =
      joystick->canvasTransform ? joystick->canvasTransform->object().getComponent<RectTransform>() : nullptr;
  if (!screen || !bakcgroundImage) return at;
  Vec3 corners[4];
  screen->worldCorners(corners);
  const Vec3 scale = bakcgroundImage->transform().lossyScale();
  const Vec2 half = glm::abs(bakcgroundImage->size() * Vec2(scale.x, scale.y)) * 0.5f;
  const Vec2 lo = Vec2(std::min(corners[0].x, corners[2].x), std::min(corners[0].y, corners[2].y)) + half;
  const Vec2 hi = Vec2(std::max(corners[0].x, corners[2].x), std::max(corners[0].y, corners[2].y)) - half;
  if (lo.x <= hi.x) at.x = std::clamp(at.x, lo.x, hi.x);
  if (lo.y <= hi.y) at.y = std::clamp(at.y, lo.y, hi.y);
  return at;
}

void JoystickReposition::RestorePosition() {
  if (!options || options->relocation || !bakcgroundImage || !joystick) return;
  bakcgroundImage->setAnchoredPosition({savedPos.x, savedPos.y});
  joystick->ChangeStartPosition(bakcgroundImage->transform().position());
}

}  // namespace tarvok
