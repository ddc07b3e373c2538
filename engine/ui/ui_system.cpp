/*
 * Runs the UI each frame: it turns pointer events and gamepad axes into calls on widgets, and
 * draws canvases and world labels as textured quads. Pointer events arrive through the input
 * system's router, through a queue emptied in the UI step, or by a direct call, and all end in the
 * same handler, which keeps one entry per pointer for hover, press, click and drag targets.
 * Canvases are placed before the queued events are hit-tested, and again before drawing. The open
 * leaderboards screen suspends navigation. Installation registers the component types and connects
 * the system to input and rendering where those exist.
 */
#include "engine/ui/ui_system.h"

#include <cmath>

#include "engine/input/input_system.h"
#include "engine/render/render_system.h"
#include "engine/render/textures.h"
#include "engine/text/glyph_atlas.h"
#include "engine/text/text_layout.h"
#include "engine/ui/install.h"
#include "engine/ui/leaderboards_screen.h"
#include "engine/ui/ui_access.h"
#include "platform/game_services.h"
#include "platform/input.h"
#include "platform/text.h"

namespace tarvok::engine {

class TextAccess {
 public:
  static void advance(Typewriter& t, float dt, float udt) { t.advance(dt, udt); }
};

namespace {

Json pathOf(const SceneObject* o) { return o ? Json(o->path()) : Json(nullptr); }

// The nearest object from `o` up that has a pointer handler taking this kind of event.
SceneObject* handlerFor(SceneObject* o, unsigned kind) {
  // A disabled handler is passed over and the search goes on upwards, so a click on a label inside
  // a button reaches the button.
  for (Transform* t = o ? &o->transform() : nullptr; t; t = t->parent()) {
    for (const auto& c : t->object().components()) {
      if (!c->isActiveAndEnabled()) continue;
      if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && (h->pointerEvents() & kind)) return &t->object();
    }
  }
  return nullptr;
}

void send(SceneObject* o, unsigned kind, const PointerData& d) {
  if (!o) return;
  // Handlers are gathered before the first is called, because a handler may add components to this
  // object and upset a loop over its list.
  std::vector<PointerHandler*> hs;
  for (const auto& c : o->components()) {
    if (!c->isActiveAndEnabled()) continue;
    if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && (h->pointerEvents() & kind)) hs.push_back(h);
  }
  for (PointerHandler* h : hs) {
    switch (kind) {
      case PointerHandler::Enter:
        h->onPointerEnter(d);
        break;
      case PointerHandler::Exit:
        h->onPointerExit(d);
        break;
      case PointerHandler::Down:
        h->onPointerDown(d);
        break;
      case PointerHandler::Up:
        h->onPointerUp(d);
        break;
      case PointerHandler::Click:
        h->onPointerClick(d);
        break;
      case PointerHandler::Drag:
        h->onDrag(d);
        break;
      default:
        break;
    }
  }
}

// Reduces two axes to one direction. The larger magnitude wins and a tie goes to the vertical, so
// (0.5, 0.5) gives Up. Only exact zeros count as no direction; there is no dead zone here.
MoveDirection directionOf(float h, float v) {
  if (h == 0 && v == 0) return MoveDirection::None;
  if (std::abs(h) > std::abs(v)) return h > 0 ? MoveDirection::Right : MoveDirection::Left;
  return v > 0 ? MoveDirection::Up : MoveDirection::Down;
}

// ---------------------------------------------------------------------------------------------
// Drawing.
Vec2 toPicture(const glm::mat4& m, Vec2 p) {
  const glm::vec4 w = m * glm::vec4(p.x, p.y, 0, 1);
  return {w.x, w.y};
}

void quadLocal(UiDraw& draw, int texture, const glm::mat4& m, Vec2 a, Vec2 b, Vec2 uvTopLeft, Vec2 uvBottomRight,
               Color color) {
  // Corners run from bottom left through bottom right and top right to top left. Texture v grows
  // downwards while y grows upwards, so the two lower corners take the larger v of uvBottomRight.
  const Vec2 corners[4] = {toPicture(m, a), toPicture(m, {b.x, a.y}), toPicture(m, b), toPicture(m, {a.x, b.y})};
  const Vec2 uv[4] = {{uvTopLeft.x, uvBottomRight.y}, uvBottomRight, {uvBottomRight.x, uvTopLeft.y}, uvTopLeft};
  draw.quad(texture, nullptr, corners, uv, color);
}

void drawImage(UiDraw& draw, const Image& img, const glm::mat4& m) {
  Vec2 a, b;
  img.drawnRect(a, b);
  const Color color = img.drawnColor();
  if (color.a <= 0) return;
  const Sprite* s = img.sprite.get();
  if (!s) {
    // Without a sprite there is no texture to crop, so filling only shortens the rectangle,
    // keeping its left or bottom edge fixed.
    if (img.type == ImageType::Filled) {
      if (img.fillMethod == FillMethod::Horizontal)
        b.x = a.x + (b.x - a.x) * std::clamp(img.fillAmount, 0.f, 1.f);
      else
        b.y = a.y + (b.y - a.y) * std::clamp(img.fillAmount, 0.f, 1.f);
    }
    quadLocal(draw, kWhiteTexture, m, a, b, {0, 0}, {1, 1}, color);
    return;
  }
  const float tw = s->textureSize.x, th = s->textureSize.y;
  // The sprite's rectangle is in texture pixels; dividing by the texture size gives the 0 to 1
  // range, with v0 at the sprite's top edge.
  const float u0 = s->rect.x / tw, u1 = (s->rect.x + s->rect.z) / tw;
  const float v0 = s->rect.y / th, v1 = (s->rect.y + s->rect.w) / th;
  if (img.type == ImageType::Sliced && s->border != glm::vec4(0)) {
    const float k = img.pixelsPerUnitMultiplier;
    // Border components are left, bottom, right and top. The multiplier changes only their drawn
    // size; the texture coordinates below use the unscaled border.
    float l = s->border.x * k, bo = s->border.y * k, r = s->border.z * k, t = s->border.w * k;
    const Vec2 size = b - a;
    // Borders that do not fit shrink in proportion instead of overlapping. Left 20 and right 40 in
    // a width of 30 become 10 and 20, which leaves the middle column empty.
    if (l + r > size.x && l + r > 0) {
      const float f = size.x / (l + r);
      l *= f;
      r *= f;
    }
    if (bo + t > size.y && bo + t > 0) {
      const float f = size.y / (bo + t);
      bo *= f;
      t *= f;
    }
    const float xs[4] = {a.x, a.x + l, b.x - r, b.x};
    const float ys[4] = {a.y, a.y + bo, b.y - t, b.y};  // bottom to top
    const float us[4] = {u0, (s->rect.x + s->border.x) / tw, (s->rect.x + s->rect.z - s->border.z) / tw, u1};
    // Starts at v1 because the rows run from the bottom up, matching ys.
    const float vs[4] = {v1, (s->rect.y + s->rect.w - s->border.y) / th, (s->rect.y + s->border.w) / th, v0};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        // Cells squeezed to nothing, such as the middle after the borders were shrunk, give no
        // quad.
        if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
        quadLocal(draw, s->texture, m, {xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, {us[i], vs[j + 1]}, {us[i + 1], vs[j]},
                  color);
      }
    }
    return;
  }
  Vec2 uvTL{u0, v0}, uvBR{u1, v1};
  if (img.type == ImageType::Filled) {
    const float f = std::clamp(img.fillAmount, 0.f, 1.f);
    if (img.fillMethod == FillMethod::Horizontal) {
      b.x = a.x + (b.x - a.x) * f;
      // The texture is cut by the same share as the rectangle, so filling uncovers the picture
      // instead of squeezing it. At 0.25 a 200 wide image draws its left 50 with the left quarter
      // of the sprite.
      uvBR.x = u0 + (u1 - u0) * f;
    } else {
      b.y = a.y + (b.y - a.y) * f;
      // Vertical filling grows from the bottom, so the upper texture edge moves from v1 towards
      // v0.
      uvTL.y = v1 - (v1 - v0) * f;
    }
  }
  quadLocal(draw, s->texture, m, a, b, uvTL, uvBR, color);
}

void drawLabel(UiDraw& draw, const Label& label, const glm::mat4& m) {
  const Color base = label.drawnColor();
  if (base.a <= 0 || label.text().empty()) return;
  const TextLayout& layout = label.layout();
  if (!layout.fonts) return;
  GlyphAtlas& atlas = glyphAtlas();
  const int visible = label.visibleCharacters();
  const CharacterTweener& tw = label.characterTweener();
  static std::vector<std::pair<const PlacedGlyph*, AtlasGlyph>> glyphs;  // kept for its capacity
  glyphs.clear();
  for (const PlacedGlyph& g : layout.glyphs) {
    // A negative count means no limit. Stopping at the first hidden glyph relies on the layout
    // listing glyphs in rising character order.
    if (visible >= 0 && g.character >= visible) break;
    if (g.face < 0) {
      glyphs.emplace_back(&g, AtlasGlyph{});
      continue;
    }
    glyphs.emplace_back(&g, atlas.glyph(layout.fonts->faceIds[g.face], *layout.fonts->faces[g.face], g.codePoint));
  }
  // Asked for only after every glyph of the label has been looked up, so no atlas lookup falls
  // between this call and the quads that use its result.
  const int texture = atlas.texture();
  for (const auto& [g, ag] : glyphs) {
    const bool boxed = g->face < 0;
    const CharacterTweener::Offsets& o = tw.at(g->character);
    Color c{base.r * o.color.r, base.g * o.color.g, base.b * o.color.b, base.a * o.color.a};
    Vec2 a, b;
    if (boxed) {  // no font has it: a plain box the size of a letter
      a = g->pen + Vec2(g->advance * 0.1f, 0);
      b = g->pen + Vec2(g->advance * 0.9f, layout.fonts->ascent * 0.7f);
    } else {
      if (!ag.drawn) continue;
      a = {g->pen.x + ag.left, g->pen.y + ag.top - ag.height};
      b = {a.x + ag.width, g->pen.y + ag.top};
    }
    // Scaling is done about a point midway across the glyph and 0.35 of the ascent above the pen.
    // The height does not depend on the glyph's own shape, so letters scaled alike on one line
    // stay level.
    const Vec2 centre{(a.x + b.x) * 0.5f, g->pen.y + layout.fonts->ascent * 0.35f};
    a = centre + (a - centre) * Vec2(o.scale) + Vec2(o.position);
    b = centre + (b - centre) * Vec2(o.scale) + Vec2(o.position);
    if (boxed)
      quadLocal(draw, kWhiteTexture, m, a, b, {0, 0}, {1, 1}, {c.r, c.g, c.b, c.a * 0.5f});
    else
      quadLocal(draw, texture, m, a, b, ag.uvMin, ag.uvMax, c);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void UiSystem::readInput(const InputState& input, float unscaledDeltaTime) {
  unscaledDt_ = unscaledDeltaTime;
  // Once routed, events are delivered through routePointers, and queueing them here as well would
  // handle each one twice.
  if (!routed_) pending_.insert(pending_.end(), input.pointerEvents.begin(), input.pointerEvents.end());
}

void UiSystem::routePointers(const std::vector<PointerEvent>& events) {
  // The canvases stand where step 7 of the last frame put them (a canvas made since placed itself).
  for (const PointerEvent& e : events) handlePointer(e);
}

void UiSystem::animate(float deltaTime, float unscaledDeltaTime) {
  uiRosters().typewriters.forEach([&](Typewriter& t) {
    if (t.enabled()) TextAccess::advance(t, deltaTime, unscaledDeltaTime);
  });
}

// Feeds in a single event that bypasses the queue and takes effect before the call returns. The
// position is measured from the top left, as in device events.
void UiSystem::pointer(PointerEvent::Kind kind, Vec2 topLeftPixels, int pointerId) {
  PointerEvent e;
  e.kind = kind;
  e.position = topLeftPixels;
  e.pointerId = pointerId;
  handlePointer(e);
}

std::vector<int> UiSystem::pointersDown() const {
  std::vector<int> out;
  for (const Pointer& p : pointers_) {
    if (p.held) out.push_back(p.id);
  }
  return out;
}

// Finds the entry for a pointer, adding a blank one the first time its id is seen.
UiSystem::Pointer& UiSystem::pointerState(int id) {
  for (Pointer& p : pointers_) {
    if (p.id == id) return p;
  }
  pointers_.push_back({});
  pointers_.back().id = id;
  return pointers_.back();
}

// The order matters: the picture size decides where canvases are placed, and their placement
// decides what a pointer hits. Navigation comes last, so it starts from the selection that the
// presses have left.
void UiSystem::ui() {
  if (auto* render = Runtime::current().system<RenderSystem>(); render && render->device())
    setUiPictureSize(render->device()->pictureSize());
  // The leaderboards screen opens over whatever is shown and holds the input until it closes.
  LeaderboardsScreen* board = uiRosters().leaderboardsScreens.first();
  // The services' flag leads and the screen follows: it is opened when the flag is set without a
  // screen, and closed when the flag has been cleared elsewhere.
  if (gameServices().leaderboardsShown() && !board) board = &LeaderboardsScreen::open();
  if (board && !gameServices().leaderboardsShown()) board->close();
  canvasesInOrder(canvases_);
  for (Canvas* c : canvases_) placeCanvas(*c);
  // Events are handled from a separate list, so anything queued by a handler meanwhile waits for
  // the next pass. Swapping also lets both lists keep their capacity.
  handling_.swap(pending_);
  pending_.clear();
  for (const PointerEvent& e : handling_) handlePointer(e);
  handling_.clear();
  // The flag is read again because a click handled just above may have closed the screen.
  if (board && gameServices().leaderboardsShown()) {
    if (inputPlayer(0).getButtonDown("UICancel")) board->close();
    return;
  }
  if (EventSystem* es = EventSystem::current()) navigation(*es);
}

void UiSystem::navigation(EventSystem& es) {
  UIInputModule* module = es.getComponent<UIInputModule>();
  // A module on the event system's own object is preferred; otherwise the first one in the roster
  // serves.
  if (!module) module = uiRosters().inputModules.first();
  if (!module || !module->isActiveAndEnabled()) return;
  MoveDirection& held = UiAccess::heldDir(*module);
  if (!es.sendNavigationEvents) {
    // Forgetting the held direction makes a stick that is still pushed count as a fresh move once
    // navigation is allowed again.
    held = MoveDirection::None;
    return;
  }
  const InputPlayer& player = inputPlayer(module->playerIds.empty() ? 0 : module->playerIds.front());
  const MoveDirection dir = directionOf(player.getAxis(module->horizontalAxis), player.getAxis(module->verticalAxis));
  bool move = false;
  if (dir == MoveDirection::None) {
    held = MoveDirection::None;
  } else if (dir != held) {
    // A new direction moves at once and restarts the repeat timing.
    held = dir;
    UiAccess::heldTime(*module) = 0;
    UiAccess::repeats(*module) = 0;
    move = true;
  } else {
    float& t = UiAccess::heldTime(*module);
    int& n = UiAccess::repeats(*module);
    t += unscaledDt_;
    // The time of the next repeat counts from the start of the hold. With a delay of 0.5 and a
    // rate of 10, repeats come at 0.5, 0.6 and 0.7 seconds, at most one per frame. Unscaled time
    // keeps this independent of the game's time scale.
    const float next =
        module->repeatDelay + (module->repeatRate > 0 ? static_cast<float>(n) / module->repeatRate : 0.f);
    if (t >= next) {
      ++n;
      move = true;
    }
  }
  if (move) {
    SceneObject* selected = es.currentSelected();
    // With nothing usable selected, the first move only picks the starting widget, or clears the
    // selection if that one is inactive too.
    if (!selected || !selected->activeInHierarchy()) {
      SceneObject* first = es.firstSelected.get();
      es.setSelected(first && first->activeInHierarchy() ? first : nullptr);
    } else {
      es.executeMove(dir);
    }
  }
  // Submit and cancel come after the move, so when both happen in one frame they act on the newly
  // selected widget.
  if (player.getButtonDown(module->submitButton)) es.executeSubmit();
  if (player.getButtonDown(module->cancelButton)) es.executeCancel();
}

void UiSystem::handlePointer(const PointerEvent& e) {
  if (e.kind == PointerEvent::Kind::Down && pointerState(e.pointerId).held) {
    // A second down without an up (a device that lost one): the first press ends here.
    PointerEvent up = e;
    up.kind = PointerEvent::Kind::Up;
    handlePointer(up);
  }
  Pointer& p = pointerState(e.pointerId);
  // Events count y from the top and the UI from the bottom: in a picture 720 high, 100 becomes
  // 620.
  const Vec2 pos{e.position.x, uiPictureSize().y - e.position.y};
  PointerData d;
  d.position = pos;
  d.delta = pos - p.lastPos;
  d.pressPosition = p.pressPos;
  d.pointerId = e.pointerId;
  p.lastPos = pos;
  SceneObject* hit = raycastUi(pos);

  // Hover is compared by the object that handles it, not by the raw hit, so moving between two
  // children of one button sends neither Exit nor Enter.
  SceneObject* enter = handlerFor(hit, PointerHandler::Enter);
  if (enter != p.enter.get()) {
    send(p.enter.get(), PointerHandler::Exit, d);
    p.enter = enter;
    send(enter, PointerHandler::Enter, d);
  }
  switch (e.kind) {
    case PointerEvent::Kind::Down: {
      p.held = true;
      p.pressPos = d.pressPosition = pos;
      // The targets are fixed at the press and looked up separately, since different ancestors may
      // handle each kind. A drag therefore keeps going to the same object after the pointer has
      // left it.
      p.press = handlerFor(hit, PointerHandler::Down);
      p.click = handlerFor(hit, PointerHandler::Click);
      p.drag = handlerFor(hit, PointerHandler::Drag);
      if (EventSystem* es = EventSystem::current()) {
        // A press focuses the widget under it, as a gamepad move would.
        Selectable* s = hit ? hit->getComponentInParent<Selectable>() : nullptr;
        if (s && s->isSelectable()) es->setSelected(&s->object());
      }
      send(p.press.get(), PointerHandler::Down, d);
      break;
    }
    case PointerEvent::Kind::Move:
      if (p.held) send(p.drag.get(), PointerHandler::Drag, d);
      break;
    case PointerEvent::Kind::Up: {
      p.held = false;
      // Handlers may end the pointer's entry (a click that loads a scene): keep what is needed.
      Ref<SceneObject> press = p.press, click = p.click;
      p.press = p.click = p.drag = nullptr;
      send(press.get(), PointerHandler::Up, d);
      // A click needs the release to find the same handler as the press. Pressing a button,
      // sliding off and letting go sends it Up but no Click. The reference is tested first because
      // the Up handler may have destroyed the object.
      if (click && handlerFor(hit, PointerHandler::Click) == click.get()) send(click.get(), PointerHandler::Click, d);
      if (e.pointerId != kMousePointer) {
        // A lifted finger is over nothing any more; the mouse stays where it is.
        Pointer& q = pointerState(e.pointerId);
        Ref<SceneObject> over = q.enter;
        std::erase_if(pointers_, [&](const Pointer& x) { return x.id == e.pointerId; });
        send(over.get(), PointerHandler::Exit, d);
      }
      break;
    }
  }
}

void UiSystem::sceneUnloading() {
  gameServices().hideLeaderboards();  // its panel goes with the scene
  pointers_.clear();
}

Json UiSystem::dump() const {
  Json out = Json::object();
  EventSystem* es = EventSystem::current();
  out["focused"] = pathOf(es ? es->currentSelected() : nullptr);
  out["firstSelected"] = pathOf(es ? es->firstSelected.get() : nullptr);
  out["navigation"] = es ? es->sendNavigationEvents : false;
  const Pointer* mouse = nullptr;
  for (const Pointer& p : pointers_) {
    if (p.id == kMousePointer) mouse = &p;
  }
  // Hover is reported for the mouse alone, and is null until the mouse has an entry.
  out["hovered"] = pathOf(mouse ? mouse->enter.get() : nullptr);
  out["pointersDown"] = pointersDown();
  return out;
}

void UiSystem::drawUi(UiDraw& draw) {
  // World labels (the floating points) sit below the canvases, placed through the main camera.
  if (Camera* cam = Camera::main()) {
    const Vec2 pic = uiPictureSize();
    // The picture's height shows twice the orthographic size in world units: 720 pixels at size 5
    // give 72 pixels per unit. The lower bound prevents a division by zero.
    const float pixelsPerUnit = pic.y / (2 * std::max(cam->orthographicSize, 1e-3f));
    uiRosters().labels.forEach([&](Label& l) {
      // Labels under a canvas are left to the canvas pass below; drawing them here too would show
      // them twice.
      if (!l.enabled() || l.object().getComponentInParent<Canvas>()) return;
      const Vec3 screen = cam->worldToScreenPoint(l.transform().position());
      // At scale 1, 64 label units span one world unit, so 72 pixels per unit give a factor of
      // 1.125.
      const Vec3 scale = l.transform().lossyScale() * (pixelsPerUnit / 64.f);
      glm::mat4 m = glm::translate(glm::mat4(1), Vec3(screen.x, screen.y, 0));
      // Points are scaled first, then rotated, then moved to the screen position, so the label
      // turns about its own origin.
      m = m * glm::mat4_cast(l.transform().rotation());
      m = glm::scale(m, scale);
      drawLabel(draw, l, m);
    });
  }
  canvasesInOrder(canvases_);
  for (Canvas* c : canvases_) {
    // Placing again takes in canvases created or changed since the UI step.
    placeCanvas(*c);
    graphics_.clear();
    collectGraphics(*c, graphics_);
    for (Graphic* g : graphics_) {
      const glm::mat4 m = g->transform().localToWorldMatrix();
      if (auto* img = dynamic_cast<Image*>(g))
        drawImage(draw, *img, m);
      else if (auto* label = dynamic_cast<Label*>(g))
        drawLabel(draw, *label, m);
    }
  }
}

// ---------------------------------------------------------------------------------------------
void installUi(Runtime& runtime) {
  // Types are registered on every call, ahead of the early return; the system itself is added only
  // once per runtime.
  types().component<RectTransform>("RectTransform");
  types().component<Canvas>("Canvas");
  types().component<Image>("Image");
  types().component<Label>("Label");
  types().component<Typewriter>("Typewriter");
  types().component<Button>("Button");
  types().component<Toggle>("Toggle");
  types().component<Slider>("Slider");
  types().component<EventTrigger>("EventTrigger");
  types().component<HorizontalLayoutGroup>("HorizontalLayoutGroup");
  types().component<EventSystem>("EventSystem");
  types().component<UIInputModule>("UIInputModule");
  types().component<LeaderboardsScreen>("LeaderboardsScreen");
  if (runtime.system<UiSystem>()) return;
  UiSystem& ui = runtime.addSystem(std::make_unique<UiSystem>());
  if (auto* input = runtime.system<InputSystem>()) {
    // With an input system, pointer events come straight through this callback. Without one, no
    // router is set and readInput's queue can serve instead.
    input->setPointerRouter([&ui](const std::vector<PointerEvent>& events) { ui.routePointers(events); });
    ui.takePointersFromInput();
  }
  if (auto* render = runtime.system<RenderSystem>()) render->addUiDrawer([&ui](UiDraw& d) { ui.drawUi(d); });
}

}  // namespace tarvok::engine
