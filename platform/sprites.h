#pragma once
// Sprites and what draws them: sprite resources and clips, materials, sprite renderers, sprite
// masks, cameras, animators, clip players and particle emitters.
//
// World units: 64 atlas pixels make one unit unless the atlas says otherwise. Screen points are
// picture pixels with the origin at the bottom left (the letterboxed 16:9 picture, not the window).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/math.h"
#include "platform/registry.h"

namespace tarvok {

namespace engine {
class RenderAccess;  // the drawing system's door into the private state below
class AnimatorMachine;
struct AnimatorGraph;
}  // namespace engine

// ---------------------------------------------------------------------------------------------
// Resources.

// One rectangle of an atlas image. Named in content as "<atlas>/<name>".
struct Sprite {
  std::string name;
  int texture = 0;               // the drawing system's texture id of the atlas image
  Vec2 textureSize{1, 1};        // atlas image size in pixels
  glm::vec4 rect{0, 0, 1, 1};    // x, y, w, h in pixels from the image's top-left corner
  Vec2 pivot{0.5f, 0.5f};        // fractions of the rect from its bottom-left corner
  glm::vec4 border{0, 0, 0, 0};  // nine-slice borders in pixels: left, bottom, right, top
  float pixelsPerUnit = 64;
  // The part of rect holding every pixel that is not fully transparent (x, y, w, h like rect).
  // Drawing covers only this part; bounds and pivots keep to rect. Known (trimmed) only when the
  // window backend has looked at the image.
  glm::vec4 opaqueRect{0, 0, 0, 0};
  // The opaque part in pieces (x, y, w, h like rect) that leave out its fully transparent cells:
  // `solid` pieces hold only fully opaque pixels and keep a pixel away from any other pixel. Solid
  // pieces are drawn without blending, which a software rasterizer does far faster and which lets
  // it drop what lies under them. Empty when the sprite is drawn whole (small, or all soft).
  struct Piece {
    glm::vec4 rect{0, 0, 0, 0};
    bool solid = false;
  };
  std::vector<Piece> pieces;
  bool hasSolidPieces = false;
  bool trimmed = false;
  // Drawn size in world units.
  Vec2 size() const { return {rect.z / pixelsPerUnit, rect.w / pixelsPerUnit}; }
};

// A list of frames played at a rate. Named in content as "<atlas>/<clip>".
struct SpriteClip {
  std::string name;
  std::vector<std::shared_ptr<const Sprite>> frames;
  float fps = 12;
  bool loop = true;
  float length() const { return fps > 0 ? static_cast<float>(frames.size()) / fps : 0.f; }
};

template <>
struct ResourceKind<Sprite> {
  static constexpr const char* name = "sprite";
};
template <>
struct ResourceKind<SpriteClip> {
  static constexpr const char* name = "spriteclip";
};
template <>
struct ResourceKind<engine::AnimatorGraph> {
  static constexpr const char* name = "animator";
};

using SpriteRef = ResourceRef<Sprite>;
using SpriteClipRef = ResourceRef<SpriteClip>;
using AnimatorGraphRef = ResourceRef<engine::AnimatorGraph>;

// Named float parameters of a material ("_FlashAmount": 0.5).
template <>
struct FieldTraits<std::map<std::string, float, std::less<>>> {
  static void load(const Json& j, std::map<std::string, float, std::less<>>& v, LoadContext&) {
    if (!j.is_object()) detail::expected("an object of named numbers", j);
    std::map<std::string, float, std::less<>> out;
    for (const auto& [key, value] : j.items()) {
      if (!value.is_number()) throw ContentError("a number").within(key);
      out[key] = value.get<float>();
    }
    v = std::move(out);
  }
  static Json dump(const std::map<std::string, float, std::less<>>& v) {
    Json out = Json::object();
    for (const auto& [key, value] : v) out[key] = value;
    return out;
  }
};

// A shader parameter name turned into a number once ("_Alpha" -> id), for hot paths.
int shaderPropertyId(std::string_view name);
std::string_view shaderPropertyName(int id);

// ---------------------------------------------------------------------------------------------
// Material: a shader by name, a main colour and named float parameters. Materials stored in
// content are shared assets; a renderer's material() is its own instance.
//
// Built-in shaders: "sprite" (the default), "flash" ("_FlashAmount" 0..1 blends toward white),
// and the full-screen tints "tint/dialog", "tint/die", "tint/win", "tint/newlevel" ("_Alpha" 0..1).
class Material : public SharedAsset {
 public:
  Material() = default;
  explicit Material(std::string shader) : shader_(std::move(shader)) {}

  const std::string& shader() const { return shader_; }
  void setShader(std::string shader) {
    shader_ = std::move(shader);
    ++version_;
  }
  Color color() const { return color_; }
  void setColor(Color c) {
    color_ = c;
    ++version_;
  }
  // Unknown names read as 0.
  float getFloat(std::string_view name) const;
  float getFloat(int propertyId) const { return getFloat(shaderPropertyName(propertyId)); }
  void setFloat(std::string_view name, float value);
  void setFloat(int propertyId, float value) { setFloat(shaderPropertyName(propertyId), value); }
  bool hasFloat(std::string_view name) const { return floats_.find(name) != floats_.end(); }
  const std::map<std::string, float, std::less<>>& floats() const { return floats_; }
  // Whether this material's shader compiled and linked here (headless: whether it is a known one).
  bool shaderSupported() const;
  // Bumped on every change, so the drawing side can tell a stale copy.
  std::uint64_t version() const { return version_; }

  // A new, unshared material with the same shader and values.
  std::unique_ptr<Material> clone() const;

  static void describe(TypeBuilder<Material>& t);

 private:
  std::string shader_ = "sprite";
  Color color_{1, 1, 1, 1};
  std::map<std::string, float, std::less<>> floats_;
  std::uint64_t version_ = 0;
};

bool shaderSupported(std::string_view shader);

// ---------------------------------------------------------------------------------------------
enum class SpriteDrawMode { Simple, Tiled };
enum class SpriteMaskInteraction { None, VisibleInsideMask, VisibleOutsideMask };

template <>
struct EnumNames<SpriteDrawMode> {
  static constexpr std::pair<const char*, SpriteDrawMode> table[] = {{"Simple", SpriteDrawMode::Simple},
                                                                     {"Tiled", SpriteDrawMode::Tiled}};
};
template <>
struct EnumNames<SpriteMaskInteraction> {
  static constexpr std::pair<const char*, SpriteMaskInteraction> table[] = {
      {"None", SpriteMaskInteraction::None},
      {"VisibleInsideMask", SpriteMaskInteraction::VisibleInsideMask},
      {"VisibleOutsideMask", SpriteMaskInteraction::VisibleOutsideMask}};
};

// Axis-aligned world bounds.
struct Bounds2 {
  Vec2 min{0, 0};
  Vec2 max{0, 0};
  bool overlaps(const Bounds2& o) const {
    return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y;
  }
};

class Renderer;
namespace detail {
// Tells the drawing system that what a renderer covers has changed.
void noteCoverChanged(Renderer& renderer);
}  // namespace detail

// The value of a CoverField; a 2D one also reads as `.x` and `.y` (read only).
template <class V>
class CoverValue {
 protected:
  explicit CoverValue(V v) : value_(std::move(v)) {}
  V value_;
};
template <>
class CoverValue<Vec2> {
 protected:
  explicit CoverValue(Vec2 v) : value_(v) {}
  Vec2 value_;

 public:
  const float& x = value_.x;
  const float& y = value_.y;
};

// A renderer's field that decides what it covers: its sprite, drawn size, draw mode and flips.
// It reads as its value; writing a different value tells the drawing system, which works the
// renderer's bounds out again then, and only then. Write whole values (`r.size = {2, 1}`).
template <class V>
class CoverField : public CoverValue<V> {
  using CoverValue<V>::value_;

 public:
  CoverField(Renderer& owner, V value) : CoverValue<V>(std::move(value)), owner_(&owner) {}
  CoverField(const CoverField&) = delete;
  CoverField& operator=(const CoverField& other) { return *this = other.value_; }
  CoverField& operator=(const V& value) {
    if (!(value == value_)) {
      value_ = value;  // a copy into the old value keeps its storage (a sprite's name)
      detail::noteCoverChanged(*owner_);
    }
    return *this;
  }
  CoverField& operator=(V&& value) {
    if (!(value == value_)) {
      value_ = std::move(value);
      detail::noteCoverChanged(*owner_);
    }
    return *this;
  }

  const V& value() const { return value_; }
  operator const V&() const { return value_; }  // NOLINT: reads as the value on purpose
  // Member access, through to the resource for a sprite (`r.sprite->rect`).
  decltype(auto) operator->() const {
    if constexpr (requires { value_.operator->(); }) {
      return value_.operator->();
    } else {
      return &value_;
    }
  }
  decltype(auto) operator*() const requires requires(const V& v) { *v; }
  { return *value_; }
  explicit operator bool() const requires(!std::is_same_v<V, bool> && std::is_constructible_v<bool, const V&>) {
    return static_cast<bool>(value_);
  }
  // What a sprite reference offers.
  auto get() const requires requires(const V& v) { v.get(); }
  { return value_.get(); }
  decltype(auto) path() const requires requires(const V& v) { v.path(); }
  { return value_.path(); }
  decltype(auto) shared() const requires requires(const V& v) { v.shared(); }
  { return value_.shared(); }
  friend bool operator==(const CoverField& a, const V& b) { return a.value_ == b; }

 private:
  Renderer* owner_;
};

template <class V>
struct FieldTraits<CoverField<V>> {
  static void load(const Json& j, CoverField<V>& v, LoadContext& ctx) {
    V value = v.value();
    FieldTraits<V>::load(j, value, ctx);
    v = std::move(value);
  }
  static Json dump(const CoverField<V>& v) { return FieldTraits<V>::dump(v.value()); }
};

// Something the drawing system sorts and whose visibility it follows.
class Renderer : public Component {
 public:
  ~Renderer() override;
  std::string sortingLayer = "Default";
  int sortingOrder = 0;

  // Drawn by at least one camera in the last frame's visibility pass.
  bool isVisible() const { return visible_; }
  // World bounds of what it draws; false when it draws nothing.
  virtual bool worldBounds(Bounds2& out) const = 0;

 protected:
  enum class Kind : std::uint8_t { Sprite, Mask, Particles };
  explicit Renderer(Kind kind);
  void onEnable() override;
  void onDisable() override;

 private:
  friend class engine::RenderAccess;
  std::size_t slot_ = static_cast<std::size_t>(-1);
  std::uint64_t serial_ = 0;
  std::uint32_t indexId_ = static_cast<std::uint32_t>(-1);  // in the drawing system's spatial index
  Kind kind_;
  bool visible_ = false;
};

class SpriteRenderer : public Renderer {
 public:
  SpriteRenderer() : Renderer(Kind::Sprite) {}
  CoverField<SpriteRef> sprite{*this, {}};
  Color color{1, 1, 1, 1};
  CoverField<bool> flipX{*this, false};
  CoverField<bool> flipY{*this, false};
  CoverField<SpriteDrawMode> drawMode{*this, SpriteDrawMode::Simple};
  // The drawn size in world units in tiled mode (the sprite repeats across it).
  CoverField<Vec2> size{*this, {1, 1}};
  SpriteMaskInteraction maskInteraction = SpriteMaskInteraction::None;
  // The material set in content (null: the default sprite material).
  Material* sharedMaterial = nullptr;

  void setSprite(SpriteRef s) { sprite = std::move(s); }
  // This renderer's own material: made from the shared one on first use, then kept.
  Material& material();
  bool hasOwnMaterial() const { return ownMaterial_ != nullptr; }
  const Material* drawnMaterial() const { return ownMaterial_ ? ownMaterial_.get() : sharedMaterial; }

  bool worldBounds(Bounds2& out) const override;
  // The same from a world matrix already at hand.
  bool worldBounds(const glm::mat4& world, Bounds2& out) const;
  static void describe(TypeBuilder<SpriteRenderer>& t);

 private:
  std::unique_ptr<Material> ownMaterial_;
};

// Writes its sprite's shape (pixels that are not transparent) into the mask that renderers with
// a mask interaction test against.
class SpriteMask : public Renderer {
 public:
  SpriteMask() : Renderer(Kind::Mask) {}
  CoverField<SpriteRef> sprite{*this, {}};
  bool worldBounds(Bounds2& out) const override;
  static void describe(TypeBuilder<SpriteMask>& t);
};

// ---------------------------------------------------------------------------------------------
// An orthographic camera: `orthographicSize` is half the picture's height in world units.
// The main camera is the first enabled camera on an object tagged "MainCamera".
class Camera : public Component {
 public:
  ~Camera() override;
  float orthographicSize = 5;
  Color backgroundColor{0.1f, 0.1f, 0.12f, 1};
  int depth = 0;

  static Camera* main();
  static std::vector<Camera*> all();

  // Picture size in pixels (1280x720 headless) and its aspect.
  static Vec2 pictureSize();
  float aspect() const;
  // The world rectangle this camera shows.
  Bounds2 viewBounds() const;
  // World point <-> screen point (picture pixels, origin bottom left; z kept).
  Vec3 worldToScreenPoint(Vec3 world) const;
  Vec3 screenToWorldPoint(Vec3 screen) const;
  // World point <-> viewport point (0..1 across the picture).
  Vec3 worldToViewportPoint(Vec3 world) const;
  Vec3 viewportToWorldPoint(Vec3 viewport) const;
  glm::mat4 viewProjection() const;

  static void describe(TypeBuilder<Camera>& t);

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  friend class engine::RenderAccess;
  std::size_t slot_ = static_cast<std::size_t>(-1);
};

// ---------------------------------------------------------------------------------------------
// An animation event: at a frame, call a method by name on the components of the animator's
// object, or switch a child object (a path below the object) on or off.
struct AnimationEventSpec {
  int frame = 0;       // fires when the playhead passes the start of this frame
  bool atEnd = false;  // instead: fires when the clip reaches its end
  std::string call;    // method name, or ""
  std::string child;   // child path, or ""
  bool active = true;  // what the child is switched to
  static void describe(RecordBuilder<AnimationEventSpec>& b);
};

enum class AnimatorUpdateMode { Normal, UnscaledTime };
template <>
struct EnumNames<AnimatorUpdateMode> {
  static constexpr std::pair<const char*, AnimatorUpdateMode> table[] = {
      {"Normal", AnimatorUpdateMode::Normal}, {"UnscaledTime", AnimatorUpdateMode::UnscaledTime}};
};

// The sprite animation state machine of an object (graphs in content/animators/). It shows its
// frames on the SpriteRenderer of its own object.
class Animator : public Component {
 public:
  Animator();
  ~Animator() override;
  AnimatorGraphRef graph;
  float speed = 1;
  AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;

  void setBool(std::string_view name, bool value);
  bool getBool(std::string_view name) const;
  void setTrigger(std::string_view name);
  void resetTrigger(std::string_view name);
  // Switches straight to a state, from its start. False when there is no such state.
  bool play(std::string_view state);
  std::string_view currentState() const;
  bool isInState(std::string_view state) const { return currentState() == state; }
  // Playhead of the current state as a fraction of its clip (grows past 1 while looping).
  float normalizedTime() const;

  // Advances by dt seconds: time, transitions, frames and events. The drawing system calls this.
  void advance(float dt);

  static void describe(TypeBuilder<Animator>& t);

 protected:
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;

 private:
  friend class engine::RenderAccess;
  bool ready();
  void applyFrame();
  std::unique_ptr<engine::AnimatorMachine> machine_;
  const void* machineGraph_ = nullptr;
  std::size_t slot_ = static_cast<std::size_t>(-1);
};

// One named clip of a clip player: sprite frames, or just a length for a clip with events only.
struct ClipPlayerClip {
  std::string name;
  SpriteClipRef clip;
  float length = 0;  // seconds, used when `clip` is empty
  float speed = 1;
  bool loop = false;
  std::vector<AnimationEventSpec> events;
  static void describe(RecordBuilder<ClipPlayerClip>& b);
};

// Plays named clips one at a time, with a default clip and a speed.
class ClipPlayer : public Component {
 public:
  ClipPlayer();
  ~ClipPlayer() override;
  std::vector<ClipPlayerClip> clips;
  std::string defaultClip;
  float speed = 1;
  bool playOnCreate = true;
  AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;

  // The default clip from its start. False when there is none.
  bool play();
  bool play(std::string_view clip);
  void stop();
  bool isPlaying() const { return playing_; }
  bool isPlaying(std::string_view clip) const;
  std::string_view currentClip() const;
  // The speed of one named clip (false when unknown).
  bool setClipSpeed(std::string_view clip, float speed);

  void advance(float dt);
  static void describe(TypeBuilder<ClipPlayer>& t);

 protected:
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;

 private:
  friend class engine::RenderAccess;
  bool ready();
  std::shared_ptr<engine::AnimatorGraph> graph_;
  std::unique_ptr<engine::AnimatorMachine> machine_;
  bool playing_ = false;
  std::size_t slot_ = static_cast<std::size_t>(-1);
};

// ---------------------------------------------------------------------------------------------
enum class SimulationSpace { Local, World };
template <>
struct EnumNames<SimulationSpace> {
  static constexpr std::pair<const char*, SimulationSpace> table[] = {{"Local", SimulationSpace::Local},
                                                                      {"World", SimulationSpace::World}};
};

struct Particle {
  Vec3 position{0, 0, 0};  // local or world, per the emitter's simulation space
  Vec3 velocity{0, 0, 0};
  Vec3 rotation{0, 0, 0};  // radians about x, y, z
  float age = 0;
  float lifetime = 1;
};

// Emits sprite particles: bursts of N, or a steady rate while playing.
class ParticleEmitter : public Renderer {
 public:
  ParticleEmitter();
  ~ParticleEmitter() override;
  SpriteRef sprite;               // empty: a plain square
  float lifetime = 1;             // seconds
  float speed = 2;                // world units per second
  float spread = 30;              // degrees either side of `direction`
  float direction = 90;           // degrees, 0 = +x, 90 = up (in the emitter's frame)
  Vec2 gravity{0, 0};             // world units per second squared
  Vec3 startRotation3D{0, 0, 0};  // radians; a turn of pi about y mirrors the particle
  float startRotation = 0;        // degrees about z, added to startRotation3D.z
  Color startColor{1, 1, 1, 1};
  Color endColor{1, 1, 1, 0};
  float startSize = 0.2f;  // world units
  float endSize = 0.2f;
  float rate = 0;      // particles per second while playing
  int burst = 0;       // emitted at once by play()
  float duration = 1;  // seconds a non-looping emitter plays
  bool looping = false;
  bool playOnCreate = false;
  int maxParticles = 1000;
  SimulationSpace simulationSpace = SimulationSpace::World;

  void emit(int count);
  void play();
  void stop(bool clear = false);
  void clear();
  bool isPlaying() const { return playing_; }
  bool isAlive() const { return playing_ || !particles_.empty(); }
  std::size_t particleCount() const { return particles_.size(); }
  const std::vector<Particle>& particles() const { return particles_; }

  void simulate(float dt);
  bool worldBounds(Bounds2& out) const override;
  static void describe(TypeBuilder<ParticleEmitter>& t);

 protected:
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;

 private:
  friend class engine::RenderAccess;
  std::vector<Particle> particles_;
  std::size_t emitterSlot_ = static_cast<std::size_t>(-1);
  std::uint32_t randomState_ = 0x9e3779b9u;
  bool playing_ = false;
  float playTime_ = 0;
  float rateCarry_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Moves its object with a camera by `factor` of the camera's travel: 0 stays in the world, 1 moves
// with the camera, values between scroll slower than the street (far backgrounds). The object
// stands where the scene puts it while the camera is where it was when this component started.
// It follows on the physics tick, where cameras move, so its picture is smoothed with theirs;
// created after the camera (later in the scene), it follows the camera's step of the same tick.
class Parallax : public Component {
 public:
  Vec2 factor{0.5f, 0};
  Ref<Transform> camera;  // none: the main camera

  static void describe(TypeBuilder<Parallax>& t);

 protected:
  void onStart() override;
  void physicsTick() override;

 private:
  Transform* followed() const;
  bool anchored_ = false;
  Vec3 home_{0, 0, 0};
  Vec3 cameraHome_{0, 0, 0};
};

}  // namespace tarvok
