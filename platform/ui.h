#pragma once
// The UI: a screen-space canvas, rect transforms, images, buttons, toggles, sliders and the event
// system (focus, first-focus widget, navigation switch, submit, move and pointer events).
//
// A canvas lays out a 1280x720 reference layout scaled to the picture: a widget's world position
// is in picture pixels with the origin at the bottom left, the same numbers as a pointer's screen
// position. Widgets draw in hierarchy order (parents first, then children in order). docs/ui.md.

#include <functional>
#include <string>
#include <vector>

#include "platform/callback_list.h"
#include "platform/host.h"
#include "platform/math.h"
#include "platform/registry.h"
#include "platform/sprites.h"
#include "platform/tween.h"

namespace tarvok {

namespace engine {
class UiAccess;
}

// An ordered list of callbacks that take the new value (a toggle's state, a slider's value).
template <class T>
class ValueCallbackList {
 public:
  using Id = std::uint64_t;
  Id add(std::function<void(T)> f) {
    entries_.emplace_back(nextId_, std::move(f));
    return nextId_++;
  }
  void remove(Id id) {
    std::erase_if(entries_, [id](const auto& e) { return e.first == id; });
  }
  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }
  void invoke(T value) const {
    const auto snapshot = entries_;
    for (const auto& [id, f] : snapshot) {
      if (f) f(value);
    }
  }

 private:
  std::vector<std::pair<Id, std::function<void(T)>>> entries_;
  Id nextId_ = 1;
};

// A named method of a component on an object, set in content: {"target": "Menu", "method": "Exit"}.
// The first component of the object that registered the name runs it.
struct MethodBinding {
  Ref<SceneObject> target;
  std::string method;
  static void describe(RecordBuilder<MethodBinding>& b) {
    b.field("target", &MethodBinding::target);
    b.field("method", &MethodBinding::method);
  }
};
void callBindings(const std::vector<MethodBinding>& bindings);

// ---------------------------------------------------------------------------------------------
// RectTransform: a rectangle in the parent's rectangle. The object's Transform keeps position,
// rotation and scale; the anchored position is the pivot's offset from the anchor reference point,
// read from and written to the transform's local position.
class RectTransform : public Component {
 public:
  ~RectTransform() override;
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 sizeDelta{100, 100};

  Vec2 anchoredPosition() const;
  void setAnchoredPosition(Vec2 p);
  // The rectangle's size and its corners in its own local space (the pivot at the origin).
  Vec2 size() const;
  Vec2 rectMin() const { return -pivot * size(); }
  Vec2 rectMax() const { return (Vec2(1) - pivot) * size(); }
  // The four corners in world space: bottom-left, bottom-right, top-right, top-left.
  void worldCorners(Vec3 (&out)[4]) const;
  // Whether a world point (picture pixels) lies inside the rectangle, through any rotation.
  bool containsWorldPoint(Vec2 point) const;
  RectTransform* parentRect() const;

  static void describe(TypeBuilder<RectTransform>& t);

 protected:
  void onCreate() override { applyPending(); }

 private:
  friend class engine::UiAccess;
  Vec2 anchorReference() const;
  void applyPending() const;
  mutable Vec2 pendingAnchored_{0, 0};
  mutable bool pending_ = false;
  bool listedPending_ = false;  // on the UI system's list of rects still to place
};

// The root of a screen-space UI. Its own rect is the reference layout; the UI system scales and
// places it to fill the picture every frame. Canvases draw by sortingOrder, then creation order.
class Canvas : public Component {
 public:
  Canvas();
  ~Canvas() override;
  Vec2 referenceResolution{1280, 720};
  int sortingOrder = 0;
  // The canvas's scale: picture pixels per reference unit.
  float scaleFactor() const;
  static void describe(TypeBuilder<Canvas>& t);

 protected:
  void onCreate() override;
};

// ---------------------------------------------------------------------------------------------
// Pointer and navigation events. Components on a widget (or on its parents) implement the handler
// interfaces they care about; the event system sends each event to the nearest object up the
// hierarchy that has a handler for it.
struct PointerData {
  Vec2 position{0, 0};       // picture pixels, origin bottom left (a canvas world position)
  Vec2 delta{0, 0};          // since the last pointer event
  Vec2 pressPosition{0, 0};  // where it went down
  int pointerId = 0;
};

enum class MoveDirection { Left, Up, Right, Down, None };

class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void onPointerEnter(const PointerData&) {}
  virtual void onPointerExit(const PointerData&) {}
  virtual void onPointerDown(const PointerData&) {}
  virtual void onPointerUp(const PointerData&) {}
  virtual void onPointerClick(const PointerData&) {}
  virtual void onDrag(const PointerData&) {}
  // Which events this handler takes; the event system looks for the nearest taker per kind.
  enum Kind : unsigned { Enter = 1, Exit = 2, Down = 4, Up = 8, Click = 16, Drag = 32, All = 63 };
  virtual unsigned pointerEvents() const { return All; }
};

class SelectHandler {
 public:
  virtual ~SelectHandler() = default;
  virtual void onSelect() {}
  virtual void onDeselect() {}
};

class NavigationHandler {
 public:
  virtual ~NavigationHandler() = default;
  virtual void onSubmit() {}
  virtual void onCancel() {}
  // Returns true when the move was used (a slider's left/right); otherwise the focus moves.
  virtual bool onMove(MoveDirection) { return false; }
};

// Pointer events as callback lists and content bindings (a button of the touch controls binds
// its pointer down and up to named methods).
class EventTrigger : public Component, public PointerHandler {
 public:
  CallbackList pointerEnter, pointerExit, pointerDown, pointerUp, pointerClick, drag;
  std::vector<MethodBinding> onPointerEnterMethods, onPointerExitMethods, onPointerDownMethods, onPointerUpMethods,
      onPointerClickMethods;
  PointerData last;  // the last event's data, for listeners that want the position

  void onPointerEnter(const PointerData& d) override;
  void onPointerExit(const PointerData& d) override;
  void onPointerDown(const PointerData& d) override;
  void onPointerUp(const PointerData& d) override;
  void onPointerClick(const PointerData& d) override;
  void onDrag(const PointerData& d) override;
  static void describe(TypeBuilder<EventTrigger>& t);
};

// ---------------------------------------------------------------------------------------------
// Graphics: what draws inside a rect. Colour multiplies the sprite; alpha is its a.
class Graphic : public Component {
 public:
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;
  Color colorTint() const { return tint_; }  // the widget state's tint, set by a Selectable
  void setColorTint(Color c) { tint_ = c; }
  Color drawnColor() const { return {color.r * tint_.r, color.g * tint_.g, color.b * tint_.b, color.a * tint_.a}; }
  RectTransform* rectTransform() const { return getComponent<RectTransform>(); }

 protected:
  Color tint_{1, 1, 1, 1};
};

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical };
template <>
struct EnumNames<ImageType> {
  static constexpr std::pair<const char*, ImageType> table[] = {
      {"Simple", ImageType::Simple}, {"Sliced", ImageType::Sliced}, {"Filled", ImageType::Filled}};
};
template <>
struct EnumNames<FillMethod> {
  static constexpr std::pair<const char*, FillMethod> table[] = {{"Horizontal", FillMethod::Horizontal},
                                                                 {"Vertical", FillMethod::Vertical}};
};

class Image : public Graphic {
 public:
  SpriteRef sprite;  // empty: a plain rectangle of the colour
  ImageType type = ImageType::Simple;
  bool preserveAspect = false;  // simple images: the sprite's aspect inside the rect, centred
  FillMethod fillMethod = FillMethod::Horizontal;
  float fillAmount = 1;  // filled images: the part shown from the left (bottom)
  // Nine-slice borders are in sprite pixels times this (reference units per sprite pixel).
  float pixelsPerUnitMultiplier = 1;

  void setSprite(SpriteRef s) { sprite = std::move(s); }
  // The local rectangle actually covered (preserved aspect shrinks it).
  void drawnRect(Vec2& min, Vec2& max) const;
  static void describe(TypeBuilder<Image>& t);
};

// Colour and alpha tweens of images (bound to the image).
Tween tweenColor(Image& image, Color to, float duration);
Tween tweenAlpha(Image& image, float to, float duration);
// A rect transform's anchored x (bound to it).
Tween tweenAnchorPosX(RectTransform& rect, float to, float duration);

// ---------------------------------------------------------------------------------------------
// Selectables: widgets that take focus and pointer presses.
enum class NavigationMode { None, Automatic, Horizontal, Vertical, Explicit };
template <>
struct EnumNames<NavigationMode> {
  static constexpr std::pair<const char*, NavigationMode> table[] = {{"None", NavigationMode::None},
                                                                     {"Automatic", NavigationMode::Automatic},
                                                                     {"Horizontal", NavigationMode::Horizontal},
                                                                     {"Vertical", NavigationMode::Vertical},
                                                                     {"Explicit", NavigationMode::Explicit}};
};
enum class Transition { None, ColorTint, SpriteSwap };
template <>
struct EnumNames<Transition> {
  static constexpr std::pair<const char*, Transition> table[] = {
      {"None", Transition::None}, {"ColorTint", Transition::ColorTint}, {"SpriteSwap", Transition::SpriteSwap}};
};
enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

class Selectable : public Component, public PointerHandler, public SelectHandler, public NavigationHandler {
 public:
  ~Selectable() override;
  bool interactable = true;
  NavigationMode navigation = NavigationMode::Automatic;
  Ref<SceneObject> selectOnUp, selectOnDown, selectOnLeft, selectOnRight;  // explicit navigation
  Transition transition = Transition::ColorTint;
  Ref<Graphic> targetGraphic;  // default: the Graphic on the same object
  Color normalColor{1, 1, 1, 1};
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color selectedColor{0.96f, 0.96f, 0.96f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  SpriteRef highlightedSprite, pressedSprite, selectedSprite, disabledSprite;  // sprite swap

  SelectionState state() const;
  bool isSelectable() const { return isActiveAndEnabled() && interactable; }
  // The selectable a move leads to from here, or null.
  Selectable* findSelectable(MoveDirection dir) const;
  void select();  // gives this widget the focus

  void onPointerEnter(const PointerData&) override;
  void onPointerExit(const PointerData&) override;
  void onPointerDown(const PointerData&) override;
  void onPointerUp(const PointerData&) override;
  void onSelect() override;
  void onDeselect() override;
  bool onMove(MoveDirection dir) override;
  unsigned pointerEvents() const override { return Enter | Exit | Down | Up; }

  // Every live selectable, in the order they were enabled.
  static const std::vector<Selectable*>& all();
  static void describe(TypeBuilder<Selectable>& t);

 protected:
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;
  void refreshLook();

 private:
  friend class engine::UiAccess;
  bool hovered_ = false, pressed_ = false, selected_ = false;
  SpriteRef normalSprite_;
  bool haveNormalSprite_ = false;
};

class Button : public Selectable {
 public:
  CallbackList onClick;
  std::vector<MethodBinding> onClickMethods;  // from content, called after onClick
  // A click from code: runs the callbacks when the button is active and interactable.
  void click();
  void onPointerClick(const PointerData&) override;
  void onSubmit() override;
  unsigned pointerEvents() const override { return Enter | Exit | Down | Up | Click; }
  static void describe(TypeBuilder<Button>& t);
};

class Toggle : public Selectable {
 public:
  Ref<Graphic> graphic;  // the check mark, shown while on
  ValueCallbackList<bool> onValueChanged;
  std::vector<MethodBinding> onValueChangedMethods;

  bool isOn() const { return isOn_; }
  void setIsOn(bool on);  // notifies when it changes
  void setIsOnWithoutNotify(bool on);
  void onPointerClick(const PointerData&) override;
  void onSubmit() override;
  unsigned pointerEvents() const override { return Enter | Exit | Down | Up | Click; }
  static void describe(TypeBuilder<Toggle>& t);

 protected:
  void onCreate() override;

 private:
  void set(bool on, bool notify);
  bool isOn_ = true;
};

class Slider : public Selectable {
 public:
  Ref<RectTransform> fillRect;    // stretched from the left to the value
  Ref<RectTransform> handleRect;  // placed at the value
  ValueCallbackList<float> onValueChanged;
  std::vector<MethodBinding> onValueChangedMethods;

  float minValue() const { return min_; }
  float maxValue() const { return max_; }
  bool wholeNumbers() const { return whole_; }
  void setMinValue(float v);
  void setMaxValue(float v);
  void setWholeNumbers(bool w);
  float value() const { return value_; }
  float normalizedValue() const;
  // Clamps to the range (and rounds with whole numbers); notifies when the value changes.
  void setValue(float v);
  void setValueWithoutNotify(float v);
  // A left or right move changes the value by one step: 1 with whole numbers, else a tenth of the range.
  bool onMove(MoveDirection dir) override;
  void onPointerDown(const PointerData& d) override;
  void onDrag(const PointerData& d) override;
  unsigned pointerEvents() const override { return Enter | Exit | Down | Up | Drag; }
  static void describe(TypeBuilder<Slider>& t);

 protected:
  void onCreate() override;

 private:
  void set(float v, bool notify);
  void setFromPointer(Vec2 position);
  void updateVisuals();
  float min_ = 0, max_ = 1, value_ = 0;
  bool whole_ = false;
};

// Places its active children side by side from the left, each as wide as its rect.
class HorizontalLayoutGroup : public Component {
 public:
  HorizontalLayoutGroup();
  ~HorizontalLayoutGroup() override;
  float spacing = 0;
  float paddingLeft = 0;
  static void describe(TypeBuilder<HorizontalLayoutGroup>& t);
};

// ---------------------------------------------------------------------------------------------
// The event system: the focus, the first-focus widget and the navigation switch. The scene's
// first enabled one is current.
class EventSystem : public Component {
 public:
  EventSystem();
  ~EventSystem() override;
  Ref<SceneObject> firstSelected;
  bool sendNavigationEvents = true;  // the navigation switch: off, no move, submit or cancel arrives

  static EventSystem* current();
  SceneObject* currentSelected() const { return selected_.get(); }
  // Moves the focus (null clears it); the old widget gets onDeselect, the new one onSelect.
  void setSelected(SceneObject* object);
  void setFirstSelected(SceneObject* object) { firstSelected = object; }
  // Execute an event on the focused widget now. A move with nothing moving the focus is dropped.
  void executeSubmit();
  void executeCancel();
  void executeMove(MoveDirection dir);
  // The topmost widget under a point (picture pixels), or null.
  SceneObject* raycast(Vec2 point) const;
  static void describe(TypeBuilder<EventSystem>& t);

 protected:
  void onDestroy() override;

 private:
  Ref<SceneObject> selected_;
};

// The UI input module: turns the input player's "UIHorizontal", "UIVertical", "UISubmit" and
// "UICancel" into move, submit and cancel events of the current event system, with a repeat
// while a direction is held (real time, so menus work while the time scale is 0).
class UIInputModule : public Component {
 public:
  UIInputModule();
  ~UIInputModule() override;
  std::vector<int> playerIds{0};
  std::string horizontalAxis = "UIHorizontal";
  std::string verticalAxis = "UIVertical";
  std::string submitButton = "UISubmit";
  std::string cancelButton = "UICancel";
  float repeatDelay = 0.5f;  // seconds before a held direction repeats
  float repeatRate = 10;     // moves per second after that
  static void describe(TypeBuilder<UIInputModule>& t);

 private:
  friend class engine::UiAccess;
  MoveDirection heldDir_ = MoveDirection::None;
  float heldTime_ = 0;
  int repeats_ = 0;
};

}  // namespace tarvok
