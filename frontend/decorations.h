#pragma once
// The front end's motion and conveniences: an endless strip of background panels, a turning
// background, title letters that pulse one after another, focus that follows the mouse, and a
// button that opens a web address.

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/sprites.h"
#include "platform/text.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace tarvok {

class BackMenuMovement : public Component {
 public:
  std::vector<SpriteRef> backSprites;
  float speed = 0;
  std::vector<Ref<RectTransform>> transforms;
  std::vector<Ref<Image>> images;
  int pointer = 0;

  static constexpr float kWrapX = -2564;
  static void describe(TypeBuilder<BackMenuMovement>& t);
  // Refuses a strip that would run out of pictures at its first wrap.
  static void check(const BackMenuMovement& m);

 protected:
  void onCreate() override;
  void frameTick() override;
};

class RotateBackground : public Component {
 public:
  float speed = 1;  // seconds per half turn
  static void describe(TypeBuilder<RotateBackground>& t);

 protected:
  void onStart() override;
};

class DisableAllLights : public Component {
 public:
  std::vector<Ref<SceneObject>> gameObjects;
  Ref<Label> characterText;
  CharacterTweener* _tweener = nullptr;
  static void describe(TypeBuilder<DisableAllLights>& t);

 protected:
  void onEnable() override;
  void onStart() override;
};

class ChangeFocusOnHighlightWithMouse : public Component, public PointerHandler {
 public:
  Ref<EventSystem> eventSystem;
  Ref<SceneObject> myGameobject;
  void onPointerEnter(const PointerData&) override;
  unsigned pointerEvents() const override { return Enter; }
  static void describe(TypeBuilder<ChangeFocusOnHighlightWithMouse>& t);

 protected:
  void onCreate() override;
};

class OpenURL : public Component {
 public:
  std::string url = "https://example.org/tarvok";
  // Opens `url` in the browser when it is a plain web address; anything else is refused with one
  // log line.
  void OpenWeb();
  // An http:// or https:// address with a host and no spaces or control characters.
  static bool IsWebAddress(std::string_view address);
  static void describe(TypeBuilder<OpenURL>& t);
};

}  // namespace tarvok
