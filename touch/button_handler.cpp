/*
 * Turns widget events into touch registry calls, and shows the state by fading the image between
 * full control opacity when held and half of it at rest. down_ records a press so that disabling
 * the button can undo it. From onStart to onDestroy it also listens for opacity changes.
 */
#include "touch/button_handler.h"

#include "core/audio_manager.h"
#include "platform/touch.h"
#include "touch/control_fade.h"
#include "touch/touch_controls_visibility.h"

namespace tarvok {

void ButtonHandler::describe(TypeBuilder<ButtonHandler>& t) {
  TARVOK_FIELDS(t, Name, options, sound);
  TARVOK_STATE(t, myImage);
  t.property<bool>("down", [](const ButtonHandler& b) { return b.isDown(); });
  TARVOK_METHODS(t, SetDownState, SetUpState, SetAxisPositiveState, SetAxisNeutralState, SetAxisNegativeState,
                 ChangeOpacity);
}

float ButtonHandler::opacity() const { return ControlOpacity(options); }

void ButtonHandler::onCreate() {
  if (options) options->Init();
  myImage = getComponent<Image>();
  // An opacity of 0.8 gives a resting alpha of 0.4.
  if (myImage) FadeControl(*myImage, fade_, opacity() * 0.5f, 0.5f);
}

void ButtonHandler::onStart() {
  if (!options) return;
  // Remembers which object was subscribed to, since the public options field may change before
  // onDestroy has to unsubscribe.
  listenedTo_ = options;
  opacityListener_ = options->opacityChanged.add([this] { ChangeOpacity(); });
}

void ButtonHandler::onDisable() {
  // A button that goes away (or its scene) does not leave its registry button held.
  if (!down_) return;
  touchInput().setButtonUp(Name);
  down_ = false;
  // The resting colour is set directly, without starting a fade on a button that is being
  // disabled.
  if (myImage) myImage->color = {1, 1, 1, opacity() * 0.5f};
}

void ButtonHandler::onDestroy() {
  if (listenedTo_) listenedTo_->opacityChanged.remove(opacityListener_);
  listenedTo_ = nullptr;
}

void ButtonHandler::SetDownState() {
  if (myImage) FadeControl(*myImage, fade_, opacity(), 0.01f);
  if (sound) {
    if (AudioManager* audio = AudioManager::Instance()) audio->PlaySFX(sound);
  }
  touchInput().setButtonDown(Name);
  down_ = true;
  TouchControlsVisibility::NoteTouch(*this);
}

void ButtonHandler::SetUpState() {
  if (myImage) FadeControl(*myImage, fade_, opacity() * 0.5f, 0.5f);
  touchInput().setButtonUp(Name);
  down_ = false;
}

void ButtonHandler::SetAxisPositiveState() { touchInput().setAxisPositive(Name); }
void ButtonHandler::SetAxisNeutralState() { touchInput().setAxisZero(Name); }
void ButtonHandler::SetAxisNegativeState() { touchInput().setAxisNegative(Name); }

void ButtonHandler::ChangeOpacity() {
  // A duration of 0 applies the new resting opacity without a visible fade.
  if (myImage) FadeControl(*myImage, fade_, opacity() * 0.5f, 0);
}

}  // namespace tarvok
