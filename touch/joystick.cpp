/*
 * Turns the drags of one pointer into a knob position inside a circle and into axis values from -1
 * to 1. onDrag measures the finger from m_StartPos, places the knob and hands its position to
 * UpdateVirtualAxes; onPointerUp and ChangeStartPosition put the knob on the centre, which brings
 * the axes back to 0. followCanvas has to run before the centre is used or replaced, because
 * m_StartPos goes stale when the canvas moves or scales. The knob's fades share knobFade_, so a
 * new one replaces the one still running.
 */
#include "touch/joystick.h"

#include <algorithm>
#include <cmath>

#include "touch/control_fade.h"
#include "touch/touch_controls_visibility.h"

namespace tarvok {

void Joystick::describe(TypeBuilder<Joystick>& t) {
  TARVOK_FIELDS(t, movementRange, axesToUse, horizontalAxisName, verticalAxisName, canvasTransform, options,
                backgroundImage);
  TARVOK_STATE(t, m_StartPos, m_UseX, m_UseY, myImage);
  t.property<float>("MovementRange", [](const Joystick& j) { return j.MovementRange(); });
  t.property<int>("heldBy", [](const Joystick& j) { return j.heldBy(); });
  TARVOK_METHODS(t, ChangeOpacity, ChangeLeftHanded);
}

float Joystick::opacity() const { return ControlOpacity(options); }

float Joystick::MovementRange() const {
  return movementRange * (canvasTransform ? canvasTransform->localScale().x : 1.0f);
}

void Joystick::onCreate() {
  if (options) options->Init();
  myImage = getComponent<Image>();
  if (myImage) FadeControl(*myImage, knobFade_, opacity() * 0.5f, 0.5f);
  if (backgroundImage) {
    Tween none;
    FadeControl(*backgroundImage, none, opacity() * 0.5f, 0);
  }
}

// A change of axesToUse takes effect at the next activation, because the flags are set here;
// onDisable uses the same flags to unregister what was registered.
void Joystick::onEnable() {
  m_UseX = axesToUse == AxisOption::Both || axesToUse == AxisOption::OnlyHorizontal;
  m_UseY = axesToUse == AxisOption::Both || axesToUse == AxisOption::OnlyVertical;
  if (m_UseX) {
    m_HorizontalVirtualAxis = std::make_shared<VirtualAxis>(horizontalAxisName);
    touchInput().registerAxis(m_HorizontalVirtualAxis);
  }
  if (m_UseY) {
    m_VerticalVirtualAxis = std::make_shared<VirtualAxis>(verticalAxisName);
    touchInput().registerAxis(m_VerticalVirtualAxis);
  }
}

void Joystick::onDisable() {
  if (m_UseX && m_HorizontalVirtualAxis) touchInput().unregisterAxis(*m_HorizontalVirtualAxis);
  if (m_UseY && m_VerticalVirtualAxis) touchInput().unregisterAxis(*m_VerticalVirtualAxis);
  // A finger that held the knob does not hold it when the joystick comes back.
  pointer_ = -1;
}

void Joystick::onStart() {
  m_StartPos = backgroundImage ? backgroundImage->transform().position() : transform().position();
  if (canvasTransform) {
    canvasAt_ = canvasTransform->position();
    canvasScale_ = canvasTransform->localScale().x;
  }
  if (options) {
    listenedTo_ = options;
    opacityListener_ = options->opacityChanged.add([this] { ChangeOpacity(); });
    leftHandedListener_ = options->leftHandedModeChanged.add([this] { ChangeLeftHanded(); });
  }
}

// listenedTo_ is the object the listeners were added to, so they come off the right lists even if
// options was pointed elsewhere since. The lambdas capture this and must not outlive the joystick.
void Joystick::onDestroy() {
  if (!listenedTo_) return;
  listenedTo_->opacityChanged.remove(opacityListener_);
  listenedTo_->leftHandedModeChanged.remove(leftHandedListener_);
  listenedTo_ = nullptr;
}

void Joystick::followCanvas() {
  if (!canvasTransform) return;
  const Vec3 at = canvasTransform->position();
  const float scale = canvasTransform->localScale().x;
  if (at == canvasAt_ && scale == canvasScale_) return;
  const float ratio = canvasScale_ != 0 ? scale / canvasScale_ : 1.0f;
  // Keeps the centre at the same place relative to the canvas: with the canvas going from x 400 at
  // scale 1 to x 800 at scale 2, a centre at x 100 becomes 800 + (100 - 400) * 2 = 200.
  m_StartPos = at + (m_StartPos - canvasAt_) * ratio;
  canvasAt_ = at;
  canvasScale_ = scale;
}

void Joystick::onPointerDown(const PointerData& data) {
  // The press itself moves nothing; it only tells which pointer holds the knob.
  if (pointer_ < 0) pointer_ = data.pointerId;
  TouchControlsVisibility::NoteTouch(*this);
}

void Joystick::onDrag(const PointerData& data) {
  if (!takes(data.pointerId)) return;
  followCanvas();
  pointer_ = data.pointerId;
  // std::clamp needs a lower bound that is not above the upper one, so a negative reach counts as
  // 0.
  const float range = std::max(MovementRange(), 0.0f);
  Vec3 offset{0, 0, 0};
  if (m_UseX) offset.x = std::clamp(data.position.x - m_StartPos.x, -range, range);
  if (m_UseY) offset.y = std::clamp(data.position.y - m_StartPos.y, -range, range);
  const Vec3 target = m_StartPos + offset;
  const Vec2 delta{target.x - m_StartPos.x, target.y - m_StartPos.y};
  const float length = glm::length(delta);
  // The clamps above bound a square, and this cuts it to a circle. With range 100, a finger at
  // (300, 40) from the centre gives (100, 40), length about 107.7, and the knob lands at about
  // (92.8, 37.1), so the axes read 0.93 and 0.37.
  const float d = std::min(length, range);
  const Vec2 direction = length > 0 ? delta / length : Vec2(0, 0);
  transform().setPosition(m_StartPos + Vec3(direction * d, 0));
  UpdateVirtualAxes(transform().position(), true);
}

void Joystick::onPointerUp(const PointerData& data) {
  if (!takes(data.pointerId)) return;
  pointer_ = -1;
  followCanvas();
  if (myImage) FadeControl(*myImage, knobFade_, opacity() * 0.5f, 0.5f);
  transform().setPosition(m_StartPos);
  UpdateVirtualAxes(m_StartPos, false);
}

void Joystick::UpdateVirtualAxes(Vec3 value, bool pressed) {
  if (pressed && myImage) FadeControl(*myImage, knobFade_, opacity(), 0.01f);
  const float range = MovementRange();
  if (range == 0) return;  // a joystick without reach moves nothing
  const float h = (value.x - m_StartPos.x) / range;
  const float v = (value.y - m_StartPos.y) / range;
  if (m_UseX && m_HorizontalVirtualAxis) m_HorizontalVirtualAxis->update(h);
  if (m_UseY && m_VerticalVirtualAxis) m_VerticalVirtualAxis->update(v);
}

void Joystick::ChangeStartPosition(Vec3 newPosition) {
  // Brings canvasAt_ and canvasScale_ up to date before the new centre is stored; otherwise the
  // next followCanvas would apply an old canvas move to the new point.
  followCanvas();
  m_StartPos = newPosition;
  transform().setPosition(m_StartPos);
  UpdateVirtualAxes(m_StartPos, true);
  // Moved without a finger on it (the layout was mirrored, relocation switched off): the knob
  // shows where it went and then rests at half opacity again, as after a release.
  if (pointer_ < 0 && myImage) {
    knobFade_.kill();
    Sequence s = sequence();
    s.append(tweenColor(*myImage, {1, 1, 1, opacity()}, 0.01f))
        .append(tweenColor(*myImage, {1, 1, 1, opacity() * 0.5f}, 0.5f))
        .setUnscaled();
    // Kept in knobFade_ so that a drag starting meanwhile can kill the whole sequence and show the
    // pressed look.
    knobFade_ = s;
  }
}

void Joystick::ChangeOpacity() {
  if (myImage) FadeControl(*myImage, knobFade_, opacity() * 0.5f, 0);
  if (backgroundImage) {
    Tween none;
    FadeControl(*backgroundImage, none, opacity() * 0.4f, 0);
  }
}

void Joystick::ChangeLeftHanded() {
  // The mirroring moves the ring first; then the knob follows it there.
  delayedCall(0.1f,
              [this] {
                if (backgroundImage) ChangeStartPosition(backgroundImage->transform().position());
              })
      .setUnscaled()
      .bindTo(*this);
}

}  // namespace tarvok
