// Materials, sprite renderers, masks, cameras, animators and clip players.

#include <algorithm>
#include <set>

#include "engine/host/host_access.h"
#include "engine/host/runtime.h"
#include "engine/host/scratch.h"
#include "engine/render/animator_graph.h"
#include "engine/render/batcher.h"
#include "engine/render/render_access.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer_index.h"
#include "platform/image_effect.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace tarvok {

using engine::RenderAccess;

// --- shader properties ----------------------------------------------------------------------

namespace {
// An id is a position in this list, so names are only ever appended: taking one out or sorting
// would change what ids already handed out mean.
std::vector<std::string>& propertyNames() {
  static std::vector<std::string> names;
  return names;
}

// Says a problem once per distinct text, so a bad name in a looping animation does not flood.
void warnOnce(const std::string& text) {
  // Keyed by the finished text, so the same missing name on two objects with different paths is
  // logged once for each.
  static std::set<std::string> said;
  if (said.insert(text).second) logWarning("render", "{}", text);
}
}  // namespace

// Looks the name up by linear search and adds it when it is new: the first name ever asked for
// gets 0, the next new one 1, and asking again gives the same number.
int shaderPropertyId(std::string_view name) {
  auto& names = propertyNames();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  names.emplace_back(name);
  return static_cast<int>(names.size()) - 1;
}

// The view points into the list's own string. A later shaderPropertyId() that adds a name may move
// the strings, so copy the result to keep it. An unknown or negative id gives an empty view.
std::string_view shaderPropertyName(int id) {
  const auto& names = propertyNames();
  return id >= 0 && static_cast<std::size_t>(id) < names.size() ? std::string_view(names[std::size_t(id)])
                                                                : std::string_view();
}

// --- Material -------------------------------------------------------------------------------

float Material::getFloat(std::string_view name) const {
  // A float that was never set reads as 0, the same as one set to 0.
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.f : it->second;
}

void Material::setFloat(std::string_view name, float value) {
  if (name.empty()) return;
  auto it = floats_.find(name);
  if (it == floats_.end()) {
    floats_.emplace(std::string(name), value);
  } else {
    it->second = value;
  }
  // Raised on every accepted set, even when the value stays the same; an empty name returns
  // earlier and leaves it alone.
  ++version_;
}

// Copies the shader, colour and floats into a new material. version_ is not carried over, so
// versions of the copy and the source can't be compared.
std::unique_ptr<Material> Material::clone() const {
  auto m = std::make_unique<Material>(shader_);
  m->color_ = color_;
  m->floats_ = floats_;
  return m;
}

// The qualification is needed: inside the class the plain name finds this member, not the free
// function.
bool Material::shaderSupported() const { return tarvok::shaderSupported(shader_); }

namespace {
constexpr const char* kBuiltInShaders[] = {"sprite",   "flash",    "mask",         "tint/dialog",
                                           "tint/die", "tint/win", "tint/newlevel"};
}

// The device answers once a runtime with a render system and a device exists; before that, or
// without one, the built-in list does. The same name may therefore get a different answer once a
// device is there.
bool shaderSupported(std::string_view shader) {
  if (engine::Runtime::exists()) {
    if (auto* rs = engine::Runtime::current().system<engine::RenderSystem>(); rs && rs->device())
      return rs->device()->shaderSupported(shader);
  }
  return std::find(std::begin(kBuiltInShaders), std::end(kBuiltInShaders), shader) != std::end(kBuiltInShaders);
}

void Material::describe(TypeBuilder<Material>& t) {
  t.property<std::string>(
      "shader", [](const Material& m) { return m.shader(); },
      [](Material& m, std::string s) { m.setShader(std::move(s)); });
  t.property<Color>(
      "color", [](const Material& m) { return m.color(); }, [](Material& m, Color c) { m.setColor(c); });
  using Floats = std::map<std::string, float, std::less<>>;
  t.property<Floats>(
      "floats", [](const Material& m) { return m.floats(); },
      [](Material& m, Floats f) {
        // Merges into what is there: floats the content doesn't name keep their values.
        for (const auto& [k, v] : f) m.setFloat(k, v);
      });
}

// --- Renderer -------------------------------------------------------------------------------

namespace {
// Starts at 1 because a serial_ of 0 marks a renderer that has never been enabled.
std::uint64_t nextRendererSerial = 1;
}

Renderer::Renderer(Kind kind) : kind_(kind) { engine::HostAccess::role(*this) = RenderAccess::kRendererRole; }

// Repeats the removals of onDisable(), so both registries must accept a renderer that has already
// left them.
Renderer::~Renderer() {
  RenderAccess::renderers().remove(slot_);
  RenderAccess::index().remove(*this);
}

void Renderer::onEnable() {
  // Given at the first enable and kept from then on: a renderer switched off and on again keeps
  // its number and does not move behind those enabled in the meantime.
  if (serial_ == 0) serial_ = nextRendererSerial++;
  RenderAccess::renderers().add(this, slot_);
  RenderAccess::index().add(*this);
}

void Renderer::onDisable() {
  RenderAccess::renderers().remove(slot_);
  RenderAccess::index().remove(*this);
  // Seen afresh when it comes back; no callback while it goes away.
  visible_ = false;
}

void detail::noteCoverChanged(Renderer& r) { RenderAccess::index().changed(r); }

// The first call clones the shared material, so changes made through the result stay with this
// renderer. Once the copy exists, assigning another sharedMaterial no longer affects what this
// returns.
Material& SpriteRenderer::material() {
  if (!ownMaterial_) ownMaterial_ = sharedMaterial ? sharedMaterial->clone() : std::make_unique<Material>("sprite");
  return *ownMaterial_;
}

namespace {
// Transforms all four corners and takes the box around them, since a rotation can make any corner
// the outermost. A unit square centred on the origin and turned by 45 degrees gives about -0.71 to
// 0.71 on both axes. The result is always true, so callers can return it directly.
bool boundsOfRect(const glm::mat4& m, Vec2 min, Vec2 max, Bounds2& out) {
  const Vec2 corners[4] = {{min.x, min.y}, {max.x, min.y}, {max.x, max.y}, {min.x, max.y}};
  out.min = Vec2(1e30f);
  out.max = Vec2(-1e30f);
  for (const Vec2& c : corners) {
    const glm::vec4 w = m * glm::vec4(c, 0, 1);
    out.min = glm::min(out.min, Vec2(w));
    out.max = glm::max(out.max, Vec2(w));
  }
  return true;
}
}  // namespace

bool SpriteRenderer::worldBounds(Bounds2& out) const {
  return sprite && worldBounds(transform().localToWorldMatrix(), out);
}

bool SpriteRenderer::worldBounds(const glm::mat4& world, Bounds2& out) const {
  if (!sprite) return false;
  engine::SpriteQuadParams p;
  p.sprite = sprite.get();
  p.mode = drawMode;
  p.size = size;
  Vec2 min, max;
  engine::spriteLocalRect(p, min, max);
  // Flips mirror about the pivot, so the mirrored rectangle is what is drawn.
  if (flipX) std::swap(min.x, max.x), min.x = -min.x, max.x = -max.x;
  // Swapping before negating keeps min below max: -1 to 3 becomes 3 and -1, then -3 to 1.
  if (flipY) std::swap(min.y, max.y), min.y = -min.y, max.y = -max.y;
  return boundsOfRect(world, min, max, out);
}

void SpriteRenderer::describe(TypeBuilder<SpriteRenderer>& t) {
  TARVOK_FIELDS(t, sprite, color, flipX, flipY, drawMode, size, maskInteraction);
  // Content sets the shared material directly; going through material() would give each loaded
  // renderer its own copy.
  t.field("material", &SpriteRenderer::sharedMaterial);
  t.field<std::string>("sortingLayer", &SpriteRenderer::sortingLayer);
  t.field<int>("sortingOrder", &SpriteRenderer::sortingOrder);
  t.property<bool>("visible", [](const SpriteRenderer& r) { return r.isVisible(); });
}

bool SpriteMask::worldBounds(Bounds2& out) const {
  if (!sprite) return false;
  // The mode, size and flips stay at their defaults, so a mask covers its sprite in simple mode.
  engine::SpriteQuadParams p;
  p.sprite = sprite.get();
  Vec2 min, max;
  engine::spriteLocalRect(p, min, max);
  return boundsOfRect(transform().localToWorldMatrix(), min, max, out);
}

void SpriteMask::describe(TypeBuilder<SpriteMask>& t) {
  TARVOK_FIELDS(t, sprite);
  t.field<std::string>("sortingLayer", &SpriteMask::sortingLayer);
  t.field<int>("sortingOrder", &SpriteMask::sortingOrder);
}

// --- Camera ---------------------------------------------------------------------------------

Camera::~Camera() { RenderAccess::cameras().remove(slot_); }
// Registered only while enabled, so main() and all() don't see a disabled camera.
void Camera::onEnable() { RenderAccess::cameras().add(this, slot_); }
void Camera::onDisable() { RenderAccess::cameras().remove(slot_); }

Camera* Camera::main() {
  Camera* found = nullptr;
  RenderAccess::cameras().forEach([&](Camera& c) {
    // forEach visits every camera, so the test on found is what makes the first tagged one win.
    // With none tagged the result is null.
    if (!found && c.object().compareTag("MainCamera")) found = &c;
  });
  return found;
}

std::vector<Camera*> Camera::all() {
  std::vector<Camera*> out;
  RenderAccess::cameras().forEach([&](Camera& c) { out.push_back(&c); });
  // Lower depth comes first; the stable sort leaves cameras of equal depth in registry order.
  std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  return out;
}

Vec2 Camera::pictureSize() { return RenderAccess::pictureSize(); }

float Camera::aspect() const {
  const Vec2 s = pictureSize();
  // A picture without height would divide by zero, so 16:9 stands in.
  return s.y > 0 ? s.x / s.y : 16.f / 9.f;
}

// orthographicSize is half the height of the view. With 5 and a 1920 by 1080 picture the view
// reaches 5 units up and down and about 8.89 to each side. Only the position of the transform
// counts; its rotation and scale are ignored.
Bounds2 Camera::viewBounds() const {
  const Vec3 p = transform().position();
  const float h = orthographicSize, w = orthographicSize * aspect();
  return {{p.x - w, p.y - h}, {p.x + w, p.y + h}};
}

// The bottom-left corner of the view maps to (0, 0) and the top-right to (1, 1). Points outside go
// below 0 or above 1, as nothing is clamped, and z passes through unchanged.
Vec3 Camera::worldToViewportPoint(Vec3 world) const {
  const Bounds2 v = viewBounds();
  return {(world.x - v.min.x) / (v.max.x - v.min.x), (world.y - v.min.y) / (v.max.y - v.min.y), world.z};
}

Vec3 Camera::viewportToWorldPoint(Vec3 viewport) const {
  const Bounds2 v = viewBounds();
  return {v.min.x + viewport.x * (v.max.x - v.min.x), v.min.y + viewport.y * (v.max.y - v.min.y), viewport.z};
}

// In picture pixels with y growing upwards: y = 0 is the bottom edge of the view.
Vec3 Camera::worldToScreenPoint(Vec3 world) const {
  const Vec3 vp = worldToViewportPoint(world);
  const Vec2 s = pictureSize();
  return {vp.x * s.x, vp.y * s.y, vp.z};
}

Vec3 Camera::screenToWorldPoint(Vec3 screen) const {
  const Vec2 s = pictureSize();
  return viewportToWorldPoint({screen.x / s.x, screen.y / s.y, screen.z});
}

// Maps the view to -1..1 on x and y and leaves z as it is. glm indexes columns first, so m[3]
// holds the offset. For a view from x = 2 to 10 the scale is 2 / 8 = 0.25 and the offset -12 / 8 =
// -1.5, which takes 2 to -1 and 10 to 1.
glm::mat4 Camera::viewProjection() const {
  const Bounds2 v = viewBounds();
  glm::mat4 m(1);
  m[0][0] = 2.f / (v.max.x - v.min.x);
  m[1][1] = 2.f / (v.max.y - v.min.y);
  m[3][0] = -(v.max.x + v.min.x) / (v.max.x - v.min.x);
  m[3][1] = -(v.max.y + v.min.y) / (v.max.y - v.min.y);
  return m;
}

void Camera::describe(TypeBuilder<Camera>& t) { TARVOK_FIELDS(t, orthographicSize, backgroundColor, depth); }

// --- animation events -----------------------------------------------------------------------

namespace {

// One pool shared by Animator::advance and ClipPlayer::advance.
engine::ScratchLists<const AnimationEventSpec*>& firedLists() {
  static engine::ScratchLists<const AnimationEventSpec*> lists;
  return lists;
}

// An event either calls a method or switches a child on or off: when call is set, child and active
// are not looked at.
void runEvent(Component& self, const AnimationEventSpec& e) {
  SceneObject& object = self.object();
  if (!e.call.empty()) {
    // Every component of the object that has the method gets the call, like a message.
    static engine::ScratchLists<Ref<Component>> targetLists;
    // Taken as a copy because a called method may add or remove components while the loop runs;
    // each reference is tested again before its call.
    auto targets = targetLists.lease();
    for (const auto& c : object.components()) targets->emplace_back(c.get());
    bool answered = false;
    for (auto& c : *targets) {
      // callMethod stands left of the || so that it still runs after an earlier component has
      // answered.
      if (c && c->typeInfo() && c->typeInfo()->method(e.call)) answered = c->callMethod(e.call) || answered;
    }
    if (!answered)
      warnOnce(fmt::format("animation event \"{}\" on \"{}\": no component has that method", e.call, object.path()));
    return;
  }
  if (Transform* child = object.transform().find(e.child)) {
    child->object().setActive(e.active);
  } else {
    warnOnce(fmt::format("animation event on \"{}\": no child \"{}\"", object.path(), e.child));
  }
}

// An event can destroy the component that fired it, so the reference is tested before each one and
// the remaining events are dropped once it is gone. The specs belong to the graph, which the
// caller must keep alive meanwhile.
void runEvents(Component& self, const std::vector<const AnimationEventSpec*>& fired) {
  Ref<Component> alive(&self);
  for (const AnimationEventSpec* e : fired) {
    if (!alive) return;
    runEvent(self, *e);
  }
}

// A missing or empty frame leaves the current sprite in place. The Image is only considered when
// the object has no SpriteRenderer.
void showFrame(Component& self, const SpriteRef* frame) {
  if (!frame || !*frame) return;
  // Copies of the clip's reference: the name fits the one before once seen, so nothing is allocated.
  if (auto* r = self.getComponent<SpriteRenderer>()) {
    if (r->sprite.get() != frame->get()) r->sprite = *frame;
  } else if (auto* image = self.getComponent<Image>(); image && image->sprite.get() != frame->get()) {
    image->sprite = *frame;  // a figure on a menu screen
  }
}

}  // namespace

void AnimationEventSpec::describe(RecordBuilder<AnimationEventSpec>& b) {
  TARVOK_FIELDS(b, frame, atEnd, call, child, active);
}

// --- Animator -------------------------------------------------------------------------------

Animator::Animator() = default;
Animator::~Animator() { RenderAccess::animators().remove(slot_); }

// Builds the machine on first use and again when graph points to another one. The new machine
// starts from the graph alone, so bools and triggers set on the old one are lost.
bool Animator::ready() {
  if (!graph) return false;
  if (!machine_ || machineGraph_ != graph.get()) {
    machine_ = std::make_unique<engine::AnimatorMachine>(graph.shared());
    machineGraph_ = graph.get();
  }
  return true;
}

void Animator::onCreate() {
  if (ready()) applyFrame();
}
void Animator::onEnable() { RenderAccess::animators().add(this, slot_); }
void Animator::onDisable() { RenderAccess::animators().remove(slot_); }

void Animator::setBool(std::string_view name, bool value) {
  // ready() builds the machine if need be, so parameters can be set before the first advance.
  if (ready() && !machine_->setBool(name, value))
    warnOnce(fmt::format("animator \"{}\" has no bool \"{}\"", graph.path(), name));
}

// Being const, this can't build the machine: it reads false until something else has.
bool Animator::getBool(std::string_view name) const { return machine_ && machine_->getBool(name); }

void Animator::setTrigger(std::string_view name) {
  if (ready() && !machine_->setTrigger(name))
    warnOnce(fmt::format("animator \"{}\" has no trigger \"{}\"", graph.path(), name));
}

void Animator::resetTrigger(std::string_view name) {
  if (ready() && !machine_->resetTrigger(name))
    warnOnce(fmt::format("animator \"{}\" has no trigger \"{}\"", graph.path(), name));
}

bool Animator::play(std::string_view state) {
  if (!ready()) return false;
  if (!machine_->play(state)) {
    warnOnce(fmt::format("animator \"{}\" has no state \"{}\"", graph.path(), state));
    return false;
  }
  applyFrame();
  return true;
}

std::string_view Animator::currentState() const { return machine_ ? machine_->stateName() : std::string_view(); }
float Animator::normalizedTime() const { return machine_ ? machine_->normalizedTime() : 0.f; }

void Animator::applyFrame() {
  if (machine_) showFrame(*this, machine_->currentFrame());
}

// The frame is shown before the events run, so their handlers see the new picture. Events come
// last because one may destroy this component, and no member may be touched after that.
void Animator::advance(float dt) {
  if (!ready()) return;
  auto keep = graph.shared();  // events may swap the graph
  auto fired = firedLists().lease();
  machine_->advance(dt * speed, *fired);
  applyFrame();
  runEvents(*this, *fired);
}

namespace {
// What an animator's parameters read for the dump: bools by name, and the triggers set and not yet
// used by a transition.
struct AnimatorValues {
  Json bools = Json::object();
  std::vector<std::string> triggers;
};
}  // namespace

template <>
struct FieldTraits<AnimatorValues> {
  static void load(const Json&, AnimatorValues&, LoadContext&) {}  // shown, never set from content
  // The triggers are left out here; describe() shows them as a property of their own.
  static Json dump(const AnimatorValues& v) { return v.bools; }
};

void Animator::describe(TypeBuilder<Animator>& t) {
  TARVOK_FIELDS(t, graph, speed, updateMode);
  t.property<std::string>("state", [](const Animator& a) { return std::string(a.currentState()); });
  auto values = [](const Animator& a) {
    AnimatorValues v;
    if (!a.machine_) return v;
    const auto& parameters = a.machine_->graph().parameters;
    // Values in the machine are indexed in the order of the graph's parameters.
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      if (!parameters[i].trigger)
        v.bools[parameters[i].name] = a.machine_->value(i);
      else if (a.machine_->value(i))
        v.triggers.push_back(parameters[i].name);
    }
    return v;
  };
  t.property<AnimatorValues>("parameters", values);
  t.property<std::vector<std::string>>("triggers", [values](const Animator& a) { return values(a).triggers; });
}

// --- ClipPlayer -----------------------------------------------------------------------------

void ClipPlayerClip::describe(RecordBuilder<ClipPlayerClip>& b) {
  TARVOK_FIELDS(b, name, clip, length, speed, loop, events);
}

ClipPlayer::ClipPlayer() = default;
ClipPlayer::~ClipPlayer() { RenderAccess::clipPlayers().remove(slot_); }

// Turns the clips into a graph with one state each, once. Clips added or edited afterwards are not
// picked up, except for speeds changed through setClipSpeed().
bool ClipPlayer::ready() {
  if (machine_) return true;
  if (clips.empty()) return false;
  auto g = std::make_shared<engine::AnimatorGraph>();
  for (const ClipPlayerClip& c : clips) {
    engine::AnimatorStateDef s;
    s.name = c.name;
    s.speed = c.speed;
    if (c.clip) {
      s.clip.frames = engine::framesOf(c.clip->frames);
      s.clip.fps = c.clip->fps;
      s.clip.length = c.clip->length();
    } else {
      // An entry without a clip has no frames: it only lasts its length and fires its events. A
      // negative length counts as 0.
      s.clip.length = std::max(0.f, c.length);
    }
    // Looping needs a length to repeat over, so a clip of length 0 never loops.
    s.clip.loop = c.loop && s.clip.length > 0;
    s.clip.events = c.events;
    g->states.push_back(std::move(s));
  }
  // stateIndex() is negative for an unknown name, which max turns into 0, the first clip.
  g->defaultState = std::max(0, g->stateIndex(defaultClip));
  graph_ = g;
  machine_ = std::make_unique<engine::AnimatorMachine>(graph_);
  return true;
}

void ClipPlayer::onCreate() {
  if (playOnCreate) play();
}
void ClipPlayer::onEnable() { RenderAccess::clipPlayers().add(this, slot_); }
void ClipPlayer::onDisable() { RenderAccess::clipPlayers().remove(slot_); }

bool ClipPlayer::play() {
  if (clips.empty()) return false;  // nothing to play is not a mistake
  // An empty defaultClip means the first in the list; a wrong name is passed on and gets the
  // warning.
  return play(defaultClip.empty() && !clips.empty() ? std::string_view(clips.front().name) : defaultClip);
}

bool ClipPlayer::play(std::string_view clip) {
  if (!ready() || !machine_->play(clip)) {
    warnOnce(fmt::format("clip player on \"{}\" has no clip \"{}\"", object().path(), clip));
    return false;
  }
  playing_ = true;
  showFrame(*this, machine_->currentFrame());
  return true;
}

// Only halts advance(): the picture stays and currentClip() still names the clip.
void ClipPlayer::stop() { playing_ = false; }

bool ClipPlayer::isPlaying(std::string_view clip) const { return playing_ && currentClip() == clip; }

std::string_view ClipPlayer::currentClip() const { return machine_ ? machine_->stateName() : std::string_view(); }

// Writes the speed to clips, from which a graph is still to be built, and to the graph if there is
// one, so it takes effect in either case. The result tells whether clips has the name.
bool ClipPlayer::setClipSpeed(std::string_view clip, float s) {
  bool found = false;
  for (ClipPlayerClip& c : clips) {
    if (c.name == clip) {
      c.speed = s;
      found = true;
    }
  }
  if (graph_) {
    const int i = graph_->stateIndex(clip);
    if (i >= 0) graph_->states[std::size_t(i)].speed = s;
  }
  return found;
}

void ClipPlayer::advance(float dt) {
  if (!playing_ || !ready()) return;
  // The fired events point into this graph, so it is held until they have run.
  auto keep = graph_;
  auto fired = firedLists().lease();
  machine_->advance(dt * speed, *fired);
  showFrame(*this, machine_->currentFrame());
  // Cleared before the events run, so a handler that calls play() at the end of a clip is not
  // stopped again by this line.
  if (machine_->finished()) playing_ = false;
  runEvents(*this, *fired);
}

void ClipPlayer::describe(TypeBuilder<ClipPlayer>& t) {
  TARVOK_FIELDS(t, clips, defaultClip, speed, playOnCreate, updateMode);
  t.property<bool>("playing", [](const ClipPlayer& p) { return p.isPlaying(); });
}

}  // namespace tarvok

// --- parallax -------------------------------------------------------------------------------

namespace tarvok {

void Parallax::describe(TypeBuilder<Parallax>& t) { TARVOK_FIELDS(t, factor, camera); }

// Looked up on every call, so without a camera of its own the layer follows whichever camera is
// the main one at that moment.
Transform* Parallax::followed() const {
  if (camera) return camera.get();
  Camera* main = Camera::main();
  return main ? &main->transform() : nullptr;
}

// Records where both stand as the zero point of the movement. Without a camera anchored_ stays
// false and physicsTick() tries again.
void Parallax::onStart() {
  Transform* cam = followed();
  if (!cam) return;
  home_ = transform().position();
  cameraHome_ = cam->position();
  anchored_ = true;
}

void Parallax::physicsTick() {
  Transform* cam = followed();
  if (!cam) return;
  if (!anchored_) {
    onStart();
    return;
  }
  // Measured from the start positions rather than from the last tick, so rounding errors don't add
  // up. With a factor of 0.5, a camera 10 units from its start puts the object 5 units from its
  // own; z stays at home.
  const Vec3 travel = cam->position() - cameraHome_;
  const Vec3 target{home_.x + travel.x * factor.x, home_.y + travel.y * factor.y, home_.z};
  // A camera at rest gives the same target, and the transform is then not written.
  if (target != transform().position()) transform().setPosition(target);
}

}  // namespace tarvok
