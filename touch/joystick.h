#pragma once
// The on-screen joystick: a knob over a background ring. Dragging the knob (or the touch area
// around it, through JoystickReposition) moves it inside a circle of radius MovementRange()
// around its centre and writes the offset, divided by that radius, to two touch registry axes.
// The axes exist in the registry exactly while the joystick is active.
//
// One pointer holds the knob at a time: while a finger drags it, other fingers' drags and
// releases leave it alone.

#include <memory>
#include <string>

#include "core/options.h"
#include "platform/host.h"
#include "platform/registry.h"
#include "platform/touch.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace tarvok {

enum class AxisOption { Both = 0, OnlyHorizontal = 1, OnlyVertical = 2 };
template <>
struct EnumNames<AxisOption> {
  static constexpr std::pair<const char*, AxisOption> table[] = {{"Both", AxisOption::Both},
                                                                 {"OnlyHorizontal", AxisOption::OnlyHorizontal},
                                                                 {"OnlyVertical", AxisOption::OnlyVertical}};
};

class Joystick : public Component, public PointerHandler {
 public:
  float movementRange = 100;  // canvas units before the canvas's scale
  AxisOption axesToUse = AxisOption::Both;
  std::string horizontalAxisName = "Horizontal";
  std::string verticalAxisName = "Vertical";
  Ref<Transform> canvasTransform;
  Options* options = nullptr;
  Ref<Image> backgroundImage;
  Vec3 m_StartPos{0, 0, 0};
  bool m_UseX = false;
  bool m_UseY = false;
  std::shared_ptr<VirtualAxis> m_HorizontalVirtualAxis;
  std::shared_ptr<VirtualAxis> m_VerticalVirtualAxis;
  Ref<Image> myImage;

  // The knob's reach: movementRange times the canvas's horizontal scale.
  float MovementRange() const;

  // Pointer handlers: the event system's for touches on the knob, called directly by
  // JoystickReposition for touches on its area. Only the pointer's position is used.
  void onPointerDown(const PointerData& data) override;
  void onDrag(const PointerData& data) override;
  void onPointerUp(const PointerData& data) override;
  unsigned pointerEvents() const override { return Down | Up | Drag; }

  // Makes the point the knob's centre: the knob moves there, both axes become 0.
  void ChangeStartPosition(Vec3 newPosition);
  void ChangeOpacity();     // listener of options->opacityChanged
  void ChangeLeftHanded();  // listener of options->leftHandedModeChanged

  // The pointer holding the knob, or -1.
  int heldBy() const { return pointer_; }
  // True when this pointer may move the knob: it holds it, or nothing does.
  bool takes(int pointerId) const { return pointer_ < 0 || pointer_ == pointerId; }

  static void describe(TypeBuilder<Joystick>& t);

 protected:
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;
  void onStart() override;
  void frameTick() override { followCanvas(); }
  void onDestroy() override;

 private:
  void UpdateVirtualAxes(Vec3 value, bool pressed);
  float opacity() const;
  // The centre is kept in picture pixels: when the canvas is placed anew (the window changed
  // size), the centre moves with it.
  void followCanvas();
  Vec3 canvasAt_{0, 0, 0};
  float canvasScale_ = 1;

  Tween knobFade_;
  CallbackList::Id opacityListener_ = 0;
  CallbackList::Id leftHandedListener_ = 0;
  Options* listenedTo_ = nullptr;
  int pointer_ = -1;
};

}  // namespace tarvok
