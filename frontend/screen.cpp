/*
 * Opens and closes menu panels and plays their clips: opening returns the widget to focus, closing
 * may remember the focused one, and a finished clip runs the step stored when it was started.
 */
#include "frontend/screen.h"

#include <string>

#include "platform/sprites.h"

namespace tarvok {

void AnimationEvent::PlayAnimation(std::function<void()> action) {
  savedAction = std::move(action);
  ClipPlayer* clips = getComponent<ClipPlayer>();
  if (!clips) return;
  // Without a default clip the first clip in the list is used; if the list is empty too, the name
  // stays empty.
  const std::string name =
      clips->defaultClip.empty() && !clips->clips.empty() ? clips->clips.front().name : clips->defaultClip;
  clips->setClipSpeed(name, 1);
  clips->play(name);
}

void AnimationEvent::CompletedAnimation() {
  if (savedAction) {
    auto step = savedAction;  // the step may store a new one
    step();
  }
}

void AnimationEvent::describe(TypeBuilder<AnimationEvent>& t) { TARVOK_METHODS(t, CompletedAnimation); }

SceneObject* Screen::EnableScreen() {
  if (myAnimation) myAnimation->PlayAnimation();
  if (particles) particles->setActive(false);
  object().setActive(true);
  return firstSelected.get();
}

void Screen::DisableScreen(SceneObject* actualGameobject) {
  // A close with nothing focused keeps the earlier first widget.
  if (saveGameobject && actualGameobject) firstSelected = actualGameobject;
  if (particles) particles->setActive(true);
  object().setActive(false);
}

void Screen::describe(TypeBuilder<Screen>& t) {
  TARVOK_FIELDS(t, firstSelected, saveGameobject, myAnimation, backScreen, particles, music, blackTransitionOnActive);
}

}  // namespace tarvok
