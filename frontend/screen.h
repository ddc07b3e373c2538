#pragma once
// Menu panels: a Screen opens and closes one panel of widgets (its opening animation, the
// decoration it hides while open, the widget to focus), and AnimationEvent plays a panel's or the
// intro's clip and runs a step when the clip reports its end. The in-level panels use Screen too.

#include <functional>

#include "platform/audio.h"
#include "platform/host.h"
#include "platform/registry.h"

namespace tarvok {

class AnimationEvent : public Component {
 public:
  // Plays the default clip of the clip player on this object from its start at speed 1; `action`
  // runs when the clip reports its end (an empty action clears the stored one).
  void PlayAnimation(std::function<void()> action = {});
  // Called by the event at the end of the clip. The step stays stored.
  void CompletedAnimation();
  bool hasSavedAction() const { return static_cast<bool>(savedAction); }

  static void describe(TypeBuilder<AnimationEvent>& t);

 private:
  std::function<void()> savedAction;
};

class Screen : public Component {
 public:
  Ref<SceneObject> firstSelected;
  bool saveGameobject = false;
  Ref<AnimationEvent> myAnimation;
  Ref<Screen> backScreen;
  Ref<SceneObject> particles;
  AudioClipRef music;
  bool blackTransitionOnActive = false;

  // Opens the panel and returns the widget to focus (possibly none).
  SceneObject* EnableScreen();
  // Closes the panel; with saveGameobject the widget that had the focus is the next first one.
  void DisableScreen(SceneObject* actualGameobject = nullptr);

  static void describe(TypeBuilder<Screen>& t);
};

}  // namespace tarvok
