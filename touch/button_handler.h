#pragma once
// An on-screen button: its widget's pointer events, bound in the scene, press and release a touch
// registry button (or drive one end of a registry axis), with a click sound on every press and
// the controls' fades. The touch controls bind the pointer's exit to SetUpState as well, so a
// finger that slides off the button releases it.

#include <string>

#include "core/options.h"
#include "platform/audio.h"
#include "platform/host.h"
#include "platform/registry.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace tarvok {

class ButtonHandler : public Component {
 public:
  std::string Name;  // the registry button or axis it drives
  Options* options = nullptr;
  Ref<Image> myImage;
  AudioClipRef sound;  // played on every press; may be empty

  void SetDownState();
  void SetUpState();
  // For a pair of buttons acting as the two ends of one axis. No visual change.
  void SetAxisPositiveState();
  void SetAxisNeutralState();
  void SetAxisNegativeState();
  void ChangeOpacity();  // listener of options->opacityChanged

  bool isDown() const { return down_; }

  static void describe(TypeBuilder<ButtonHandler>& t);

 protected:
  void onCreate() override;
  void onStart() override;
  void onDisable() override;
  void onDestroy() override;

 private:
  float opacity() const;
  Tween fade_;
  CallbackList::Id opacityListener_ = 0;
  Options* listenedTo_ = nullptr;
  bool down_ = false;
};

}  // namespace tarvok
