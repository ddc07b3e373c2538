#pragma once
// The touch area that holds the joystick. It passes its touches to the joystick and, with the
// relocation setting on, first moves the whole joystick to where the thumb lands (as near as the
// ring fits on the screen). Switching relocation off brings the joystick back to its place in the
// layout at once.

#include "core/options.h"
#include "platform/host.h"
#include "platform/registry.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "touch/joystick.h"

namespace tarvok {

class JoystickReposition : public Component, public PointerHandler {
 public:
  Ref<Joystick> joystick;
  Ref<RectTransform> bakcgroundImage;  // the joystick's ring
  Options* options = nullptr;
  Vec3 savedPos{0, 0, 0};  // the ring's anchored position in the layout

  void RestorePosition();  // listener of options->relocateChanged

  void onPointerDown(const PointerData& data) override;
  void onPointerUp(const PointerData& data) override;
  void onDrag(const PointerData& data) override;
  unsigned pointerEvents() const override { return Down | Up | Drag; }

  // Whether RestorePosition is on the settings' list now.
  bool listening() const { return listenedTo_ != nullptr; }

  static void describe(TypeBuilder<JoystickReposition>& t);

 protected:
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;

 private:
  void startListening();
  void stopListening();
  // Where the ring goes for a relocating touch at this point.
  Vec3 keepOnScreen(Vec3 at) const;
  Tween listenDelay_;
  CallbackList::Id listener_ = 0;
  Options* listenedTo_ = nullptr;
};

}  // namespace tarvok
