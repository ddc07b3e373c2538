#pragma once
// The settings screen: InitOptions shows the stored settings on their widgets and forwards every
// change to Options; ImageByPlatform shows the control hints of the device the player used last.

#include <vector>

#include "core/options.h"
#include "platform/callback_list.h"
#include "platform/registry.h"
#include "platform/sprites.h"
#include "platform/ui.h"

namespace tarvok {

class InitOptions : public Component {
 public:
  Options* options = nullptr;
  Ref<Toggle> vibrationToggle;
  Ref<Toggle> leftHandedToggle;
  Ref<Toggle> cameraShakeToggle;
  Ref<Toggle> relocationToggle;
  Ref<Slider> opcaitySlider;
  Ref<Slider> volumeSlider;
  Ref<Slider> languageSlider;
  std::vector<SpriteRef> flags;
  Ref<Image> flagImage;
  Ref<SceneObject> leftArrow;
  Ref<SceneObject> rightArrow;

  void SetImageLanguage(int v);
  static void describe(TypeBuilder<InitOptions>& t);

 protected:
  void onStart() override;
  void onDestroy() override;

 private:
  struct ToggleListener {
    Ref<Toggle> toggle;
    ValueCallbackList<bool>::Id id;
  };
  struct SliderListener {
    Ref<Slider> slider;
    ValueCallbackList<float>::Id id;
  };
  void listen(Ref<Toggle>& toggle, void (Options::*change)(bool));
  void listen(Ref<Slider>& slider, std::function<void(float)> change);
  std::vector<ToggleListener> toggleListeners_;
  std::vector<SliderListener> sliderListeners_;
};

// Which picture a control hint shows: 0 keyboard, 1 gamepad (the first pad picture), 2 and 3 the
// other pads' pictures, 4 touch.
class ImageByPlatform : public Component {
 public:
  SpriteRef keyboardImage;
  SpriteRef xboxImage;
  SpriteRef ps4Image;
  SpriteRef switchImage;
  SpriteRef touchImage;  // the on-screen controls; empty: touch input changes nothing
  Ref<Image> image;

  void ChangeToType(int type);
  int shownType() const { return shown_; }
  static constexpr int kTouch = 4;
  static void describe(TypeBuilder<ImageByPlatform>& t);

 protected:
  void onCreate() override;
  void onEnable() override;
  void frameTick() override;

 private:
  int typeNow() const;
  int shown_ = -1;
};

}  // namespace tarvok
