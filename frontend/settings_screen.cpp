/*
 * Connects the settings widgets to the stored options and keeps control hints in step with the
 * input device in use. InitOptions loads the options, fills the widgets and only then adds its
 * listeners, so from there on data flows from widget to option until onDestroy removes them.
 * ImageByPlatform polls the last active controller each frame and swaps its picture only when the
 * type differs from the one shown.
 */
#include "frontend/settings_screen.h"

#include <cmath>

#include "platform/input.h"
#include "platform/touch.h"

namespace tarvok {

// --- InitOptions -----------------------------------------------------------------------------

void InitOptions::SetImageLanguage(int v) {
  // An index outside the flag list leaves the current picture in place.
  if (flagImage && v >= 0 && v < static_cast<int>(flags.size())) flagImage->setSprite(flags[std::size_t(v)]);
  // The arrows disappear at the ends of the range: with a slider maximum of 3, value 0 hides the
  // left one and 3 hides the right one. Without a slider the right arrow stays on.
  if (leftArrow) leftArrow->setActive(v != 0);
  if (rightArrow) rightArrow->setActive(!languageSlider || static_cast<float>(v) != languageSlider->maxValue());
}

void InitOptions::onStart() {
  if (!options) return;
  options->Init();
  // Show the stored values first, without notifying, so nothing is written back.
  if (vibrationToggle) vibrationToggle->setIsOnWithoutNotify(options->vibration);
  if (leftHandedToggle) leftHandedToggle->setIsOnWithoutNotify(options->leftHandedMode);
  if (cameraShakeToggle) cameraShakeToggle->setIsOnWithoutNotify(options->cameraShake);
  if (relocationToggle) relocationToggle->setIsOnWithoutNotify(options->relocation);
  if (opcaitySlider) opcaitySlider->setValueWithoutNotify(options->opacity);
  if (volumeSlider) volumeSlider->setValueWithoutNotify(options->volume);
  if (languageSlider) languageSlider->setValueWithoutNotify(static_cast<float>(options->language));
  // The silent slider update notifies nobody, so the flag and arrows have to be set by hand here.
  SetImageLanguage(options->language);

  listen(vibrationToggle, &Options::ChangeVibration);
  listen(leftHandedToggle, &Options::ChangeLeftHandedMode);
  listen(cameraShakeToggle, &Options::ChangeCameraShake);
  listen(relocationToggle, &Options::ChangeRelocation);
  Options* o = options;
  listen(volumeSlider, [o](float v) { o->ChangeVolume(v); });
  listen(opcaitySlider, [o](float v) { o->ChangeOpacity(v); });
  listen(languageSlider, [o, self = Ref<InitOptions>(this)](float v) {
    // The slider reports a float; truncation turns 2.9 into language 2.
    const int i = static_cast<int>(std::trunc(v));
    o->ChangeLanguage(i);
    if (self) self->SetImageLanguage(i);
  });
}

void InitOptions::listen(Ref<Toggle>& toggle, void (Options::*change)(bool)) {
  if (!toggle) return;
  Options* o = options;
  // Keeps the id with the toggle so that onDestroy can remove exactly this listener and no one
  // else's.
  toggleListeners_.push_back({toggle, toggle->onValueChanged.add([o, change](bool on) { (o->*change)(on); })});
}

void InitOptions::listen(Ref<Slider>& slider, std::function<void(float)> change) {
  if (!slider) return;
  sliderListeners_.push_back({slider, slider->onValueChanged.add(std::move(change))});
}

void InitOptions::onDestroy() {
  for (auto& l : toggleListeners_) {
    // A widget may be destroyed before this component, hence the test of each Ref.
    if (l.toggle) l.toggle->onValueChanged.remove(l.id);
  }
  for (auto& l : sliderListeners_) {
    if (l.slider) l.slider->onValueChanged.remove(l.id);
  }
  toggleListeners_.clear();
  sliderListeners_.clear();
}

void InitOptions::describe(TypeBuilder<InitOptions>& t) {
  TARVOK_FIELDS(t, options, vibrationToggle, leftHandedToggle, cameraShakeToggle, relocationToggle, opcaitySlider,
                volumeSlider, languageSlider, flags, flagImage, leftArrow, rightArrow);
}

// --- ImageByPlatform -------------------------------------------------------------------------

void ImageByPlatform::onCreate() {
  if (!image) image = getComponent<Image>();
}

void ImageByPlatform::ChangeToType(int type) {
  // The order is the type number: the index must match the values returned by typeNow and kTouch.
  const SpriteRef* pictures[] = {&keyboardImage, &xboxImage, &ps4Image, &switchImage, &touchImage};
  if (type < 0 || type > kTouch || !image) return;
  if (type == kTouch && !touchImage) return;
  image->setSprite(*pictures[type]);
  // Reached only after a picture was set, so a refused type leaves the record of what is shown
  // unchanged.
  shown_ = type;
}

// Returns a picture type, or -1 for input that should leave the hint as it is. It never returns 2
// or 3; those come only through ChangeToType.
int ImageByPlatform::typeNow() const {
  const TouchRegistry& touch = touchInput();
  switch (lastActiveController()) {
    case ControllerType::Keyboard:
      return 0;
    case ControllerType::Joystick:
      return 1;
    case ControllerType::None:
      // Before any input: the device the game started with.
      return inputPlayer(0).gamepads().empty() ? 0 : 1;
    default:
      // A pointer or a script: touch only when it drives the on-screen controls; a mouse that
      // merely moves changes nothing.
      if (touch.getAxis("TouchHorizontal") != 0 || touch.getAxis("TouchVertical") != 0 ||
          touch.getButton("TouchSubmit") || touch.getButton("TouchCancel"))
        return kTouch;
      return -1;
  }
}

void ImageByPlatform::onEnable() {
  // Chooses a picture only if none has been shown yet, so enabling again keeps the last one. An
  // answer of -1 falls back to the keyboard.
  if (shown_ < 0) ChangeToType(typeNow() < 0 ? 0 : typeNow());
}

void ImageByPlatform::frameTick() {
  const int type = typeNow();
  if (type >= 0 && type != shown_) ChangeToType(type);
}

void ImageByPlatform::describe(TypeBuilder<ImageByPlatform>& t) {
  TARVOK_FIELDS(t, keyboardImage, xboxImage, ps4Image, switchImage, touchImage);
  TARVOK_STATE(t, image);
  t.property<int>("shownType", [](const ImageByPlatform& p) { return p.shown_; });
}

}  // namespace tarvok
