/*
 * Lays out rects, finds what a pointer hits, and turns pointer, submit and move events into widget
 * state, looks and callbacks. Canvases, layout groups, event systems and input modules join shared
 * rosters when built and leave them when destroyed; placement, draw order and hit tests start from
 * the canvas roster. Anchored positions that were loaded wait in a pending list until placeCanvas
 * can resolve them against a parent, and layout groups run after that. The event system holds the
 * selected object and passes events to its handlers, while selectables keep flags from which their
 * look is recomputed.
 */
#include <algorithm>
#include <cmath>

#include "engine/ui/ui_access.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace tarvok {

namespace {
Vec2 lerp2(Vec2 a, Vec2 b, Vec2 t) { return a + (b - a) * t; }
// Starts at a real size, so canvases placed before the first setUiPictureSize still get a nonzero
// scale.
Vec2 gPicture{1280, 720};

// The interface is found by dynamic_cast, so one object may carry several handlers and each active
// one gets the call, in component order.
template <class H>
void forEachHandler(SceneObject& o, const std::function<void(H&)>& f) {
  for (const auto& c : o.components()) {
    if (!c->isActiveAndEnabled()) continue;
    if (auto* h = dynamic_cast<H*>(c.get())) f(*h);
  }
}
}  // namespace

// Each binding goes to the first component of its target that has the method; later components
// with the same method are not tried. A null target is skipped silently, but a missing method, or
// a callMethod that returns false, is logged.
void callBindings(const std::vector<MethodBinding>& bindings) {
  for (const auto& b : bindings) {
    if (!b.target) continue;
    bool called = false;
    for (const auto& c : b.target->components()) {
      if (c->typeInfo() && c->typeInfo()->method(b.method)) {
        called = c->callMethod(b.method);
        break;
      }
    }
    if (!called) logWarning("ui", "{} has no method \"{}\" to call", b.target->path(), b.method);
  }
}

namespace engine {
Vec2 uiPictureSize() { return gPicture; }
// Only stores the size: a canvas takes it up the next time placeCanvas runs on it.
void setUiPictureSize(Vec2 size) { gPicture = size; }
}  // namespace engine

// ---------------------------------------------------------------------------------------------
RectTransform::~RectTransform() {
  // pendingRects holds raw pointers, so a listed rect must take itself out before it dies. The
  // flag saves the search for the others.
  if (listedPending_) std::erase(engine::uiRosters().pendingRects, this);
}

// Looks at the direct parent only. With a plain object in between there is no parent rect, and the
// anchors then have no effect on size or position.
RectTransform* RectTransform::parentRect() const {
  Transform* p = transform().parent();
  return p ? p->object().getComponent<RectTransform>() : nullptr;
}

Vec2 RectTransform::size() const {
  // The anchors span a share of the parent and sizeDelta adds to it. With a 200 by 100 parent,
  // anchors {0, 0} to {1, 0.5} and sizeDelta {-20, 10}, the size is 180 by 60.
  if (const RectTransform* p = parentRect()) return (anchorMax - anchorMin) * p->size() + sizeDelta;
  // A canvas root is its reference layout, also before the UI system has placed it.
  if (const Canvas* c = getComponent<Canvas>()) return c->referenceResolution;
  return sizeDelta;
}

// The point in the parent's local space from which the anchored position is measured: the pivot's
// place between the two anchors. If the parent spans x from -100 to 100, anchors 0 and 0.5 give
// -100 and 0, and a pivot of 0.5 gives -50.
Vec2 RectTransform::anchorReference() const {
  const RectTransform* p = parentRect();
  if (!p) return {0, 0};
  const Vec2 pmin = p->rectMin(), pmax = p->rectMax();
  const Vec2 amin = lerp2(pmin, pmax, anchorMin), amax = lerp2(pmin, pmax, anchorMax);
  return lerp2(amin, amax, pivot);
}

Vec2 RectTransform::anchoredPosition() const {
  // Until it is placed, a loaded position exists only here; the transform does not reflect it yet.
  if (pending_) return pendingAnchored_;
  const Vec3 lp = transform().localPosition();
  return Vec2(lp.x, lp.y) - anchorReference();
}

// Writes the local position at once and keeps z. A loaded position still waiting is dropped, so it
// can't overwrite this one later; its list entry stays until placeCanvas clears it out.
void RectTransform::setAnchoredPosition(Vec2 p) {
  pending_ = false;
  const Vec2 ref = anchorReference();
  const Vec3 lp = transform().localPosition();
  transform().setLocalPosition({ref.x + p.x, ref.y + p.y, lp.z});
}

// Turns the loaded offset into a local position once: setAnchoredPosition clears the flag, so a
// second call returns at the top.
void RectTransform::applyPending() const {
  if (!pending_) return;
  // A child may be created before its canvas has made its own rect: make it first.
  if (Transform* p = transform().parent()) {
    if (p->object().getComponent<Canvas>() && !p->object().getComponent<RectTransform>()) {
      p->object().addComponent<RectTransform>();
      if (!pending_) return;  // the new rect's creation placed this one already
    }
  }
  const_cast<RectTransform*>(this)->setAnchoredPosition(pendingAnchored_);
}

// Corners run around the rect, starting at the local minimum: min-min, max-min, max-max, min-max.
void RectTransform::worldCorners(Vec3 (&out)[4]) const {
  const Vec2 a = rectMin(), b = rectMax();
  const Transform& t = transform();
  out[0] = t.transformPoint({a.x, a.y, 0});
  out[1] = t.transformPoint({b.x, a.y, 0});
  out[2] = t.transformPoint({b.x, b.y, 0});
  out[3] = t.transformPoint({a.x, b.y, 0});
}

bool RectTransform::containsWorldPoint(Vec2 point) const {
  // Through the inverse matrix, so turned and mirrored widgets hit where they are drawn. A ray
  // along z meets the rect's plane; for flat UI that is simply the point at z = its depth.
  const glm::mat4 inv = transform().worldToLocalMatrix();
  const Vec3 origin = Vec3(inv * glm::vec4(point.x, point.y, 0, 1));
  const Vec3 dir = Vec3(inv * glm::vec4(0, 0, 1, 0));
  Vec3 local = origin;
  // Slides along the ray to local z = 0: with origin.z 6 and dir.z 2 that is 3 steps back. A ray
  // almost parallel to the plane would divide by nearly zero, so the untouched origin is tested
  // instead.
  if (std::abs(dir.z) > 1e-6f) local = origin - dir * (origin.z / dir.z);
  const Vec2 a = rectMin(), b = rectMax();
  // The edges count as inside, so a point on the border shared by two rects is in both.
  return local.x >= a.x && local.x <= b.x && local.y >= a.y && local.y <= b.y;
}

void RectTransform::describe(TypeBuilder<RectTransform>& t) {
  TARVOK_FIELDS(t, anchorMin, anchorMax, pivot, sizeDelta);
  // The setter only records the value, because the parent that anchorReference needs may not exist
  // yet while loading. listedPending_ keeps a rect from being listed twice when the property is
  // set again before placement.
  t.property<Vec2>(
      "anchoredPosition", [](const RectTransform& r) { return r.anchoredPosition(); },
      [](RectTransform& r, Vec2 p) {
        r.pendingAnchored_ = p;
        r.pending_ = true;
        if (!r.listedPending_) {
          r.listedPending_ = true;
          engine::uiRosters().pendingRects.push_back(&r);
        }
      });
}

// ---------------------------------------------------------------------------------------------
float Canvas::scaleFactor() const {
  const Vec2 pic = engine::uiPictureSize();
  // The smaller ratio makes the whole reference layout fit. For a 1280 by 720 picture and an 800
  // by 600 reference the ratios are 1.6 and 1.2, so 1.2 is used and the canvas covers 960 by 720.
  return std::min(pic.x / referenceResolution.x, pic.y / referenceResolution.y);
}

// Joined at construction, so disabled canvases are in the roster too; canvasesInOrder leaves them
// out.
Canvas::Canvas() { engine::uiRosters().canvases.join(*this); }
Canvas::~Canvas() { engine::uiRosters().canvases.leave(*this); }

void Canvas::onCreate() { engine::placeCanvas(*this); }

void Canvas::describe(TypeBuilder<Canvas>& t) { TARVOK_FIELDS(t, referenceResolution, sortingOrder); }

namespace engine {

// Can be run again after a change of picture size. The order matters: the canvas rect first, then
// the pending positions measured from it, then the layout groups, which overwrite x.
void placeCanvas(Canvas& canvas) {
  auto* rect = canvas.getComponent<RectTransform>();
  if (!rect) rect = canvas.object().addComponent<RectTransform>();
  rect->anchorMin = rect->anchorMax = rect->pivot = {0.5f, 0.5f};
  rect->sizeDelta = canvas.referenceResolution;
  const Vec2 pic = uiPictureSize();
  const float s = canvas.scaleFactor();
  Transform& t = canvas.transform();
  // A canvas at the root, or under a plain object (a level frame grouping its canvases), fills the
  // picture; one inside another canvas's rect is laid out by that rect.
  if (!t.parent() || !t.parent()->object().getComponent<RectTransform>()) {
    t.setPosition({pic.x * 0.5f, pic.y * 0.5f, 0});
    t.setRotation(Quat(1, 0, 0, 0));
    t.setLocalScale({s, s, s});
  }
  // Loaded anchored positions, also of inactive widgets, once their parents exist.
  auto& pending = uiRosters().pendingRects;
  if (!pending.empty()) {
    // Goes by index and reads the size anew each round, since the list may grow during the loop
    // and invalidate iterators.
    for (std::size_t i = 0; i < pending.size(); ++i) {  // placing one may make its parent's rect
      RectTransform* r = pending[i];
      if (UiAccess::pending(*r) && r->transform().isChildOf(t)) UiAccess::applyPending(*r);
    }
    // Rects under other canvases stay listed for their own turn. For the rest the flag is cleared
    // along with the entry, so a later load can list them again.
    std::erase_if(pending, [](RectTransform* r) {
      if (UiAccess::pending(*r)) return false;
      UiAccess::listedPending(*r) = false;
      return true;
    });
  }
  // Layout groups lay out their children along x.
  uiRosters().layoutGroups.forEach([&](HorizontalLayoutGroup& g) {
    if (!g.enabled() || !g.transform().isChildOf(t)) return;
    float x = g.paddingLeft;
    const auto* pr = g.getComponent<RectTransform>();
    const float left = pr ? pr->rectMin().x : 0;
    // Children without a rect or switched off take no room. With the left edge at -100, padding
    // 10, spacing 5, centred pivots and widths 40 and 60, the children land at x = -70 and -15.
    for (Transform* c : g.transform().children()) {
      auto* cr = c->object().getComponent<RectTransform>();
      if (!cr || !c->object().activeSelf()) continue;
      const float w = cr->size().x;
      const Vec3 lp = c->localPosition();
      c->setLocalPosition({left + x + cr->pivot.x * w, lp.y, lp.z});
      x += w + g.spacing;
    }
  });
}

UiRosters& uiRosters() {
  // Built on first use, so a component's constructor can join at any time without depending on the
  // order in which globals are initialized.
  static UiRosters rosters;
  return rosters;
}

void canvasesInOrder(std::vector<Canvas*>& out) {
  out.clear();
  uiRosters().canvases.forEach([&](Canvas& c) {
    if (!c.enabled()) return;
    // A canvas inside another one is left out, because collectGraphics reaches its graphics
    // through the outer canvas; listing both would collect them twice.
    if (c.transform().parent() && c.transform().parent()->object().getComponentInParent<Canvas>()) return;
    // By sorting order, ties in creation order (an insertion sort: a handful, and no allocation).
    auto at = out.end();
    while (at != out.begin() && (*(at - 1))->sortingOrder > c.sortingOrder) --at;
    out.insert(at, &c);
  });
}

// Appends in draw order, parents before children and siblings in order, so later entries lie on
// top. It doesn't clear out, which lets raycastUi gather several canvases into one list.
void collectGraphics(const Canvas& canvas, std::vector<Graphic*>& out) {
  static std::vector<const Transform*> stack;  // kept for its capacity
  stack.clear();
  stack.push_back(&canvas.transform());
  while (!stack.empty()) {
    const Transform* cur = stack.back();
    stack.pop_back();
    // Dropping the object here drops its whole subtree, as its children are never pushed.
    if (!cur->object().activeSelf()) continue;
    for (const auto& c : cur->object().components()) {
      if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->enabled()) out.push_back(g);
    }
    // Pushed last to first, so that the first child is popped next.
    for (auto it = cur->children().rbegin(); it != cur->children().rend(); ++it) stack.push_back(*it);
  }
}

}  // namespace engine

// ---------------------------------------------------------------------------------------------
void EventTrigger::onPointerEnter(const PointerData& d) {
  // Stored before anything is called, so listeners and bound methods, which get no arguments, can
  // read the event from last.
  last = d;
  pointerEnter.invoke();
  callBindings(onPointerEnterMethods);
}
void EventTrigger::onPointerExit(const PointerData& d) {
  last = d;
  pointerExit.invoke();
  callBindings(onPointerExitMethods);
}
void EventTrigger::onPointerDown(const PointerData& d) {
  last = d;
  pointerDown.invoke();
  callBindings(onPointerDownMethods);
}
void EventTrigger::onPointerUp(const PointerData& d) {
  last = d;
  pointerUp.invoke();
  callBindings(onPointerUpMethods);
}
void EventTrigger::onPointerClick(const PointerData& d) {
  last = d;
  pointerClick.invoke();
  callBindings(onPointerClickMethods);
}
void EventTrigger::onDrag(const PointerData& d) {
  last = d;
  drag.invoke();
}
void EventTrigger::describe(TypeBuilder<EventTrigger>& t) {
  t.field("onPointerEnter", &EventTrigger::onPointerEnterMethods);
  t.field("onPointerExit", &EventTrigger::onPointerExitMethods);
  t.field("onPointerDown", &EventTrigger::onPointerDownMethods);
  t.field("onPointerUp", &EventTrigger::onPointerUpMethods);
  t.field("onPointerClick", &EventTrigger::onPointerClickMethods);
}

// ---------------------------------------------------------------------------------------------
void Image::drawnRect(Vec2& min, Vec2& max) const {
  const RectTransform* r = rectTransform();
  min = r ? r->rectMin() : Vec2(0);
  max = r ? r->rectMax() : Vec2(0);
  // Shrinks the rect around its centre to the sprite's proportions. A 200 by 100 sprite has aspect
  // 2: in a 300 by 100 rect the width becomes 200, in a 100 by 100 rect the height becomes 50. The
  // check on rect.w keeps a sprite of zero height from dividing by zero.
  if (preserveAspect && sprite && type == ImageType::Simple && sprite->rect.w > 0) {
    const float aspect = sprite->rect.z / sprite->rect.w;
    Vec2 size = max - min;
    const Vec2 center = (min + max) * 0.5f;
    if (size.x / std::max(size.y, 1e-6f) > aspect)
      size.x = size.y * aspect;
    else
      size.y = size.x / aspect;
    min = center - size * 0.5f;
    max = center + size * 0.5f;
  }
}

void Image::describe(TypeBuilder<Image>& t) {
  TARVOK_FIELDS(t, sprite);
  // The casts give both members the type of an Image member; the address of an inherited member
  // has the base class's type.
  t.field("color", static_cast<Color Image::*>(&Image::color));
  t.field("raycastTarget", static_cast<bool Image::*>(&Image::raycastTarget));
  TARVOK_FIELDS(t, type, preserveAspect, fillMethod, fillAmount, pixelsPerUnitMultiplier);
}

// The lambdas refer to the image itself, so the tween must not outlive it; bindTo ties the two
// together.
Tween tweenColor(Image& image, Color to, float duration) {
  return tween([&image] { return image.color; }, [&image](Color c) { image.color = c; }, to, duration).bindTo(image);
}
Tween tweenAlpha(Image& image, float to, float duration) {
  return tween([&image] { return image.color.a; }, [&image](float a) { image.color.a = a; }, to, duration)
      .bindTo(image);
}
Tween tweenAnchorPosX(RectTransform& rect, float to, float duration) {
  return tween([&rect] { return rect.anchoredPosition().x; },
               [&rect](float x) {
                 // Reads y afresh at each step, so a change of y by other code during the tween is
                 // kept.
                 rect.setAnchoredPosition({x, rect.anchoredPosition().y});
               },
               to, duration)
      .bindTo(rect);
}

// ---------------------------------------------------------------------------------------------
namespace {
// Holds the enabled selectables in the order they were enabled, which also settles ties in
// findSelectable.
std::vector<Selectable*>& liveSelectables() {
  static std::vector<Selectable*> v;
  return v;
}
// Uses the middle of the rect, not the pivot, so widgets with different pivots compare fairly in
// navigation.
Vec2 worldCenter(const Component& c) {
  if (const auto* r = c.getComponent<RectTransform>()) {
    const Vec2 m = (r->rectMin() + r->rectMax()) * 0.5f;
    const Vec3 w = c.transform().transformPoint({m.x, m.y, 0});
    return {w.x, w.y};
  }
  const Vec3 p = c.transform().position();
  return {p.x, p.y};
}
Vec2 directionVector(MoveDirection d) {
  switch (d) {
    case MoveDirection::Left:
      return {-1, 0};
    case MoveDirection::Right:
      return {1, 0};
    case MoveDirection::Up:
      return {0, 1};
    case MoveDirection::Down:
      return {0, -1};
    default:
      return {0, 0};
  }
}
}  // namespace

const std::vector<Selectable*>& Selectable::all() { return liveSelectables(); }

// Also here: a widget torn down without its callbacks must not stay in the list.
Selectable::~Selectable() { std::erase(liveSelectables(), this); }

void Selectable::onCreate() {
  if (!targetGraphic) targetGraphic = getComponent<Graphic>();
  if (auto* img = dynamic_cast<Image*>(targetGraphic.get())) {
    // Remembered before the first refreshLook, which may replace the sprite with one for another
    // state.
    normalSprite_ = img->sprite;
    haveNormalSprite_ = true;
  }
  refreshLook();
}
void Selectable::onEnable() {
  liveSelectables().push_back(this);
  refreshLook();
}
void Selectable::onDisable() {
  std::erase(liveSelectables(), this);
  // The event system's deselect no longer reaches a switched-off handler: drop the look here.
  hovered_ = pressed_ = selected_ = false;
  if (EventSystem* es = EventSystem::current(); es && es->currentSelected() == &object()) es->setSelected(nullptr);
  refreshLook();
}

// The order of the tests is the priority: a selected widget under the mouse shows the selected
// look, and one that is not interactable shows disabled whatever its flags say.
SelectionState Selectable::state() const {
  if (!interactable) return SelectionState::Disabled;
  if (pressed_) return SelectionState::Pressed;
  if (selected_) return SelectionState::Selected;
  if (hovered_) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

void Selectable::refreshLook() {
  Graphic* g = targetGraphic.get();
  if (!g) return;
  const SelectionState s = state();
  if (transition == Transition::ColorTint) {
    const Color c = s == SelectionState::Disabled      ? disabledColor
                    : s == SelectionState::Pressed     ? pressedColor
                    : s == SelectionState::Selected    ? selectedColor
                    : s == SelectionState::Highlighted ? highlightedColor
                                                       : normalColor;
    g->setColorTint(c);
  } else if (transition == Transition::SpriteSwap) {
    // Without a remembered sprite the fallback below could blank the image, so nothing is swapped
    // until onCreate has stored one.
    if (auto* img = dynamic_cast<Image*>(g); img && haveNormalSprite_) {
      const SpriteRef& swap = s == SelectionState::Disabled      ? disabledSprite
                              : s == SelectionState::Pressed     ? pressedSprite
                              : s == SelectionState::Selected    ? selectedSprite
                              : s == SelectionState::Highlighted ? highlightedSprite
                                                                 : normalSprite_;
      // A state with no sprite of its own shows the normal one.
      img->sprite = swap ? swap : normalSprite_;
    }
  }
}

Selectable* Selectable::findSelectable(MoveDirection dir) const {
  switch (navigation) {
    case NavigationMode::None:
      return nullptr;
    case NavigationMode::Explicit: {
      // An explicit link is final: if it is empty or its target can't be selected, the move finds
      // nothing and no search by position follows.
      const Ref<SceneObject>& r = dir == MoveDirection::Up     ? selectOnUp
                                  : dir == MoveDirection::Down ? selectOnDown
                                  : dir == MoveDirection::Left ? selectOnLeft
                                                               : selectOnRight;
      Selectable* s = r ? r->getComponent<Selectable>() : nullptr;
      return s && s->isSelectable() ? s : nullptr;
    }
    case NavigationMode::Horizontal:
      if (dir == MoveDirection::Up || dir == MoveDirection::Down) return nullptr;
      break;
    case NavigationMode::Vertical:
      if (dir == MoveDirection::Left || dir == MoveDirection::Right) return nullptr;
      break;
    case NavigationMode::Automatic:
      break;
  }
  // The nearest selectable ahead: the best ratio of distance along the move to squared distance,
  // so one straight ahead beats one further off to the side.
  const Vec2 d = directionVector(dir);
  const Vec2 from = worldCenter(*this);
  Selectable* best = nullptr;
  float bestScore = 0;
  for (Selectable* s : liveSelectables()) {
    if (s == this || !s->isSelectable() || s->navigation == NavigationMode::None) continue;
    const Vec2 v = worldCenter(*s) - from;
    const float along = glm::dot(d, v);
    // Drops widgets behind or level with this one, and also those at the same spot, whose squared
    // distance of zero would break the division. MoveDirection::None gives a zero vector, so it
    // finds nothing.
    if (along <= 1e-4f) continue;
    // One 100 straight ahead scores 100 / 10000 = 0.01; one at 80 ahead and 60 aside is equally
    // far but scores 0.008 and loses.
    const float score = along / glm::dot(v, v);
    if (score > bestScore) {
      bestScore = score;
      best = s;
    }
  }
  return best;
}

void Selectable::select() {
  if (EventSystem* es = EventSystem::current()) es->setSelected(&object());
}

void Selectable::onPointerEnter(const PointerData&) {
  hovered_ = true;
  refreshLook();
}
// Leaving also drops the pressed look, and coming back with the button still held does not restore
// it.
void Selectable::onPointerExit(const PointerData&) {
  hovered_ = false;
  pressed_ = false;
  refreshLook();
}
void Selectable::onPointerDown(const PointerData&) {
  if (!isSelectable()) return;
  pressed_ = true;
  refreshLook();
}
// Clears the flag without asking isSelectable, so a widget made non-interactable during a press
// doesn't come back looking pressed.
void Selectable::onPointerUp(const PointerData&) {
  pressed_ = false;
  refreshLook();
}
void Selectable::onSelect() {
  selected_ = true;
  refreshLook();
}
void Selectable::onDeselect() {
  selected_ = false;
  refreshLook();
}
// Reports the move as used even when there is no neighbour, so executeMove stops at this handler.
bool Selectable::onMove(MoveDirection dir) {
  if (Selectable* next = findSelectable(dir)) next->select();
  return true;
}

void Selectable::describe(TypeBuilder<Selectable>& t) {
  TARVOK_FIELDS(t, interactable, navigation, selectOnUp, selectOnDown, selectOnLeft, selectOnRight, transition,
                targetGraphic, normalColor, highlightedColor, pressedColor, selectedColor, disabledColor,
                highlightedSprite, pressedSprite, selectedSprite, disabledSprite);
}

// ---------------------------------------------------------------------------------------------
void Button::click() {
  if (!isSelectable()) return;
  onClick.invoke();
  callBindings(onClickMethods);
}
void Button::onPointerClick(const PointerData&) { click(); }
void Button::onSubmit() { click(); }
void Button::describe(TypeBuilder<Button>& t) {
  t.inherits<Selectable>();
  t.field("onClick", &Button::onClickMethods);
}

// ---------------------------------------------------------------------------------------------
void Toggle::onCreate() {
  // The base picks the target graphic and look first; the call after it then shows or hides the
  // check graphic to match the loaded value, without notifying.
  Selectable::onCreate();
  set(isOn_, false);
}
// The value and graphic are up to date before listeners run. Setting the same value still
// refreshes the graphic but notifies nobody.
void Toggle::set(bool on, bool notify) {
  const bool changed = on != isOn_;
  isOn_ = on;
  if (graphic) graphic->object().setActive(on);
  if (changed && notify) {
    onValueChanged.invoke(on);
    callBindings(onValueChangedMethods);
  }
}
void Toggle::setIsOn(bool on) { set(on, true); }
void Toggle::setIsOnWithoutNotify(bool on) { set(on, false); }
void Toggle::onPointerClick(const PointerData&) { onSubmit(); }
void Toggle::onSubmit() {
  if (isSelectable()) setIsOn(!isOn_);
}
void Toggle::describe(TypeBuilder<Toggle>& t) {
  t.inherits<Selectable>();
  TARVOK_FIELDS(t, graphic);
  // Loading writes the field directly, so no listener fires; onCreate brings the graphic in line.
  t.property<bool>(
      "isOn", [](const Toggle& g) { return g.isOn(); }, [](Toggle& g, bool v) { g.isOn_ = v; });
  t.field("onValueChanged", &Toggle::onValueChangedMethods);
}

// ---------------------------------------------------------------------------------------------
void Slider::onCreate() {
  Selectable::onCreate();
  updateVisuals();
}
// Passing the old value through set again fits it to the new range, and listeners hear of it if
// that changed it.
void Slider::setMinValue(float v) {
  min_ = v;
  set(value_, true);
}
void Slider::setMaxValue(float v) {
  max_ = v;
  set(value_, true);
}
void Slider::setWholeNumbers(bool w) {
  whole_ = w;
  set(value_, true);
}
// An empty or reversed range gives 0 instead of a division by zero. With a range of 2 to 10, the
// value 4 gives 0.25.
float Slider::normalizedValue() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.f; }
void Slider::setValue(float v) { set(v, true); }
void Slider::setValueWithoutNotify(float v) { set(v, false); }
void Slider::set(float v, bool notify) {
  // std::clamp needs its low bound at or below its high one. Moving 0..10 to 20..30 starts with
  // min 20 and max 10, so the bounds are sorted here.
  float c = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  if (whole_) c = std::round(c);
  const bool changed = c != value_;
  value_ = c;
  // Runs even when the value is unchanged, because a new range moves the handle all the same. It
  // also comes before the listeners, which then see the finished state.
  updateVisuals();
  if (changed && notify) {
    onValueChanged.invoke(c);
    callBindings(onValueChangedMethods);
  }
}
void Slider::updateVisuals() {
  const float n = normalizedValue();
  // New anchors keep each part's offset from them (as the handle's does), so the fill is placed
  // anew: from the left edge to the value, not centred where the full fill was.
  if (fillRect) {
    // Read before the anchors change: the offset is computed from them, so reading it afterwards
    // would give a different one.
    const Vec2 p = fillRect->anchoredPosition();
    fillRect->anchorMin = {0, 0};
    fillRect->anchorMax = {n, 1};
    fillRect->setAnchoredPosition(p);
  }
  if (handleRect) {
    const Vec2 p = handleRect->anchoredPosition();
    handleRect->anchorMin = {n, 0};
    handleRect->anchorMax = {n, 1};
    handleRect->setAnchoredPosition(p);
  }
}
bool Slider::onMove(MoveDirection dir) {
  // Left and right are used up here even at the end of the range, so focus doesn't jump away. Up
  // and down go on to normal navigation.
  if (isSelectable() && (dir == MoveDirection::Left || dir == MoveDirection::Right)) {
    // A tenth of the range per move, so 0.1 for 0 to 1; whole numbers move by 1.
    const float step = whole_ ? 1.f : (max_ - min_) * 0.1f;
    setValue(value_ + (dir == MoveDirection::Right ? step : -step));
    return true;
  }
  return Selectable::onMove(dir);
}
void Slider::setFromPointer(Vec2 position) {
  const RectTransform* r = getComponent<RectTransform>();
  if (!r || !isSelectable()) return;
  const Vec3 local = transform().inverseTransformPoint({position.x, position.y, 0});
  const float w = r->rectMax().x - r->rectMin().x;
  if (w <= 0) return;
  // With a rect from -100 to 100, local x = -50 is a quarter of the way, which gives 2.5 in a
  // range of 0 to 10. The clamp holds the end value when a drag goes past the edge.
  setValue(min_ + (max_ - min_) * std::clamp((local.x - r->rectMin().x) / w, 0.f, 1.f));
}
// A press already moves the value to the pointer, without waiting for a drag.
void Slider::onPointerDown(const PointerData& d) {
  Selectable::onPointerDown(d);
  setFromPointer(d.position);
}
void Slider::onDrag(const PointerData& d) { setFromPointer(d.position); }
void Slider::describe(TypeBuilder<Slider>& t) {
  t.inherits<Selectable>();
  TARVOK_FIELDS(t, fillRect, handleRect);
  // Range and value are bound to the fields, not the setters, so loading them one by one neither
  // clamps against a half-loaded range nor notifies.
  t.field("minValue", &Slider::min_);
  t.field("maxValue", &Slider::max_);
  t.field("wholeNumbers", &Slider::whole_);
  t.field("value", &Slider::value_);
  t.field("onValueChanged", &Slider::onValueChangedMethods);
}

// The group does no layout itself; placeCanvas finds it through this roster.
HorizontalLayoutGroup::HorizontalLayoutGroup() { engine::uiRosters().layoutGroups.join(*this); }
HorizontalLayoutGroup::~HorizontalLayoutGroup() { engine::uiRosters().layoutGroups.leave(*this); }

void HorizontalLayoutGroup::describe(TypeBuilder<HorizontalLayoutGroup>& t) { TARVOK_FIELDS(t, spacing, paddingLeft); }

// ---------------------------------------------------------------------------------------------
EventSystem::EventSystem() { engine::uiRosters().eventSystems.join(*this); }
EventSystem::~EventSystem() { engine::uiRosters().eventSystems.leave(*this); }

// The first one in the roster counts as current; null when there is none.
EventSystem* EventSystem::current() { return engine::uiRosters().eventSystems.first(); }

// During onDeselect the old object is still the current selection, and during onSelect the new one
// already is. Selecting the same object again calls neither.
void EventSystem::setSelected(SceneObject* object) {
  if (object == selected_.get()) return;
  if (SceneObject* old = selected_.get()) forEachHandler<SelectHandler>(*old, [](SelectHandler& h) { h.onDeselect(); });
  selected_ = object;
  if (object) forEachHandler<SelectHandler>(*object, [](SelectHandler& h) { h.onSelect(); });
}

// Submit reaches every active navigation handler on the object, unlike a move, which ends at the
// first one that uses it.
void EventSystem::executeSubmit() {
  if (SceneObject* s = selected_.get())
    forEachHandler<NavigationHandler>(*s, [](NavigationHandler& h) { h.onSubmit(); });
}
void EventSystem::executeCancel() {
  if (SceneObject* s = selected_.get())
    forEachHandler<NavigationHandler>(*s, [](NavigationHandler& h) { h.onCancel(); });
}
void EventSystem::executeMove(MoveDirection dir) {
  SceneObject* s = selected_.get();
  if (!s || dir == MoveDirection::None) return;
  // The first handler that uses the move ends it (a slider's own left and right).
  for (const auto& c : s->components()) {
    if (!c->isActiveAndEnabled()) continue;
    if (auto* h = dynamic_cast<NavigationHandler*>(c.get()); h && h->onMove(dir)) return;
  }
}

SceneObject* EventSystem::raycast(Vec2 point) const { return engine::raycastUi(point); }

namespace engine {
SceneObject* raycastUi(Vec2 point) {
  static std::vector<Canvas*> canvases;  // kept for their capacity
  static std::vector<Graphic*> graphics;
  graphics.clear();
  engine::canvasesInOrder(canvases);
  for (Canvas* c : canvases) engine::collectGraphics(*c, graphics);
  // Walks draw order backwards, so the topmost graphic wins. The result is that graphic's own
  // object, which may be a child of the widget it belongs to.
  for (auto it = graphics.rbegin(); it != graphics.rend(); ++it) {
    Graphic* g = *it;
    if (!g->raycastTarget || !g->isActiveAndEnabled()) continue;
    const RectTransform* r = g->rectTransform();
    if (r && r->containsWorldPoint(point)) return &g->object();
  }
  return nullptr;
}
}  // namespace engine

// Lets go of the selection without calling onDeselect on it.
void EventSystem::onDestroy() { selected_ = nullptr; }

void EventSystem::describe(TypeBuilder<EventSystem>& t) {
  TARVOK_FIELDS(t, firstSelected, sendNavigationEvents);
  // Has a getter only; selection changes go through setSelected so that the handlers are told.
  t.property<Ref<SceneObject>>("currentSelected", [](const EventSystem& e) { return e.selected_; });
}

UIInputModule::UIInputModule() { engine::uiRosters().inputModules.join(*this); }
UIInputModule::~UIInputModule() { engine::uiRosters().inputModules.leave(*this); }

void UIInputModule::describe(TypeBuilder<UIInputModule>& t) {
  TARVOK_FIELDS(t, playerIds, horizontalAxis, verticalAxis, submitButton, cancelButton, repeatDelay, repeatRate);
}

}  // namespace tarvok
