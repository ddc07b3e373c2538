#pragma once
// Scene objects, transforms and components: the host every game component lives in.
//
// A scene object has a name, a tag, a layer, an active flag and a transform. Components are
// attached to one object and receive the callback moments below while they and their object are
// active. Destruction is queued and happens at the end of the frame (or after a delay in scaled
// seconds). Ref<T> handles read as empty once their target is gone.

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/callback_list.h"
#include "platform/math.h"
#include "platform/ref.h"

namespace tarvok {

class Component;
class SceneObject;
class Scene;
class Collider;
struct Collision;
struct TypeInfo;
struct MethodInfo;
class LayerName;
class TagName;

// Identifies a registered method by its member function pointer (&T::Method), so that code can
// name the method it means and the compiler checks the name.
struct MethodKey {
  std::array<unsigned char, 2 * sizeof(void*)> bytes{};
  template <class C>
  static MethodKey of(void (C::*m)()) {
    static_assert(sizeof(m) <= sizeof(MethodKey::bytes));
    MethodKey k;
    std::memcpy(k.bytes.data(), &m, sizeof(m));
    return k;
  }
  friend bool operator==(const MethodKey&, const MethodKey&) = default;
};
class Template;

namespace engine {
class HostAccess;  // the engine's door into the private state below
class Runtime;
}  // namespace engine

class Transform;
namespace detail {
// The engine's watchers of transform changes, one bit each (engine/host/transform_watch.h).
extern std::uint8_t transformWatchers;
void noteTransformChanged(Transform& t);
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Transform: placement of a scene object relative to its parent.
class Transform {
 public:
  SceneObject& object() const { return *owner_; }
  std::weak_ptr<const void> lifeToken() const;

  Vec3 localPosition() const { return localPosition_; }
  void setLocalPosition(Vec3 p) {
    if (p == localPosition_) return;
    changing();
    localPosition_ = p;
  }
  Quat localRotation() const { return localRotation_; }
  void setLocalRotation(const Quat& q) {
    if (q == localRotation_) return;
    changing();
    localRotation_ = q;
  }
  Vec3 localEulerAngles() const { return eulerFromQuat(localRotation_); }
  void setLocalEulerAngles(Vec3 degrees) { setLocalRotation(quatFromEuler(degrees)); }
  Vec3 localScale() const { return localScale_; }
  void setLocalScale(Vec3 s) {
    if (s == localScale_) return;
    changing();
    localScale_ = s;
  }

  // World placement, derived from the parents.
  Vec3 position() const;
  void setPosition(Vec3 world);
  Quat rotation() const;
  void setRotation(const Quat& world);
  Vec3 eulerAngles() const { return eulerFromQuat(rotation()); }
  void setEulerAngles(Vec3 degrees) { setRotation(quatFromEuler(degrees)); }
  Vec3 lossyScale() const;
  void translate(Vec3 worldDelta) { setPosition(position() + worldDelta); }
  void rotate(Vec3 localEulerDegrees) { setLocalRotation(localRotation_ * quatFromEuler(localEulerDegrees)); }

  glm::mat4 localMatrix() const;
  glm::mat4 localToWorldMatrix() const;
  glm::mat4 worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }
  Vec3 transformPoint(Vec3 local) const;
  Vec3 inverseTransformPoint(Vec3 world) const;
  Vec3 transformDirection(Vec3 local) const { return rotation() * local; }
  Vec3 right() const { return transformDirection({1, 0, 0}); }
  Vec3 up() const { return transformDirection({0, 1, 0}); }
  Vec3 forward() const { return transformDirection({0, 0, 1}); }

  // Hierarchy. Re-parenting keeps the world placement unless told otherwise; a null parent moves
  // the object to the scene root.
  Transform* parent() const { return parent_; }
  void setParent(Transform* parent, bool keepWorldPlacement = true);
  const std::vector<Transform*>& children() const { return children_; }
  std::size_t childCount() const { return children_.size(); }
  Transform* child(std::size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
  // A descendant by a slash-separated path of names ("Gun/Muzzle"), or null.
  Transform* find(std::string_view path) const;
  Transform& root();
  bool isChildOf(const Transform& ancestor) const;

 private:
  friend class SceneObject;
  friend class engine::HostAccess;
  friend void detail::noteTransformChanged(Transform& t);
  explicit Transform(SceneObject& owner) : owner_(&owner) {}
  // Every change of the placement comes here first, while the old placement can still be read.
  // Only transforms an engine system keeps state for, any change while the fixed steps run
  // (smooth drawing records those), or the first change since a change watcher last looked
  // (engine/host/transform_watch.h: the drawing system's bounds) go further.
  void changing() {
    if (watch_ != 0 || recordingMoves_ || journaled_ != detail::transformWatchers) noteChange();
  }
  void noteChange(bool placement = true);

  SceneObject* owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vec3 localPosition_{0, 0, 0};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1, 1, 1};
  std::uint8_t watch_ = 0;   // watched by an engine system, listed as changed (HostAccess::watch)
  std::uint8_t moving_ = 0;  // smooth drawing keeps a record of this transform
  static inline bool recordingMoves_ = false;
  std::uint8_t journaled_ = 0;  // the change watchers that have it listed (transform_watch.h)
};

// ---------------------------------------------------------------------------------------------
// A routine resumed once per frame (after the delayed calls) until its step returns false.
using RoutineStep = std::function<bool()>;

class RoutineHandle {
 public:
  RoutineHandle() = default;
  bool running() const;
  void stop();
  struct State;  // the engine's

 private:
  friend class engine::HostAccess;
  explicit RoutineHandle(std::weak_ptr<State> s) : state_(std::move(s)) {}
  std::weak_ptr<State> state_;
};

// ---------------------------------------------------------------------------------------------
// Component: a behaviour attached to one scene object.
class Component : public Tracked {
 public:
  Component() = default;
  virtual ~Component();

  SceneObject& object() const { return *object_; }
  Transform& transform() const;
  Scene& scene() const;
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool isActiveAndEnabled() const;
  // The registered type name ("PlayerController"), or "" for unregistered types.
  std::string_view typeName() const;
  const TypeInfo* typeInfo() const { return type_; }

  template <class T>
  T* getComponent() const;
  Ref<Component> ref() { return Ref<Component>(this); }

  // Named delayed calls on scaled time. They stop while the time scale is 0, keep running while
  // the component is disabled and die with it. An unknown name is logged once and ignored. The
  // method is found once, when the call is made: invoke(&Hero::Jump, 1) or invoke("Jump", 1).
  void invoke(std::string_view method, float delay);
  void invokeRepeating(std::string_view method, float delay, float period);
  void cancelInvoke(std::string_view method);
  void cancelInvoke();
  bool isInvoking(std::string_view method) const;
  bool isInvoking() const;
  template <class C>
  void invoke(void (C::*m)(), float delay) {
    schedule(methodFor(MethodKey::of(m)), delay, -1);
  }
  template <class C>
  void invokeRepeating(void (C::*m)(), float delay, float period) {
    schedule(methodFor(MethodKey::of(m)), delay, period);
  }
  template <class C>
  void cancelInvoke(void (C::*m)()) {
    cancel(methodFor(MethodKey::of(m)));
  }
  template <class C>
  bool isInvoking(void (C::*m)()) const {
    return invoking(methodFor(MethodKey::of(m)));
  }
  // Calls a registered method now (animation events do this). False when the name is unknown.
  bool callMethod(std::string_view method);

  // Timed routines: the step runs once per frame until it returns false or is stopped. They die
  // with the component and stop when its object is deactivated.
  RoutineHandle startRoutine(RoutineStep step);
  void stopAllRoutines();

  // The callback moments a component type overrides, found when the type is compiled: the
  // runtime keeps only those components in its tick lists and calls only those on visibility.
  enum Overrides : std::uint8_t {
    kOverridesFrameTick = 1,
    kOverridesPhysicsTick = 2,
    kOverridesVisibility = 4,  // onBecameVisible or onBecameInvisible
    kOverridesAll = 0xff,      // what a type of unknown make is taken to do
  };
  template <class T>
  static constexpr std::uint8_t overridesOf() {
    // Named through T, a callback T does not override is Component's own (and accessible here);
    // an override is T's, whether it is public or not.
    constexpr bool frame = !requires { requires std::is_same_v<decltype(&T::frameTick), void (Component::*)()>; };
    constexpr bool physics = !requires { requires std::is_same_v<decltype(&T::physicsTick), void (Component::*)()>; };
    constexpr bool visible = !requires {
      requires std::is_same_v<decltype(&T::onBecameVisible), void (Component::*)()>;
    };
    constexpr bool invisible = !requires {
      requires std::is_same_v<decltype(&T::onBecameInvisible), void (Component::*)()>;
    };
    return static_cast<std::uint8_t>((frame ? kOverridesFrameTick : 0) | (physics ? kOverridesPhysicsTick : 0) |
                                     (visible || invisible ? kOverridesVisibility : 0));
  }
  std::uint8_t overrides() const { return overrides_; }

 protected:
  // Callback moments; see docs/runtime.md for their exact order.
  virtual void onCreate() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void onStart() {}
  virtual void frameTick() {}
  virtual void physicsTick() {}
  virtual void onTriggerEnter(Collider&) {}
  virtual void onTriggerStay(Collider&) {}
  virtual void onTriggerExit(Collider&) {}
  virtual void onCollisionBegin(const Collision&) {}
  virtual void onCollisionEnd(const Collision&) {}
  virtual void onBecameVisible() {}
  virtual void onBecameInvisible() {}
  virtual void onDestroy() {}
  virtual void onApplicationQuit() {}

 private:
  friend class SceneObject;
  friend class engine::HostAccess;

  // Null (and reported once) when this type registered no such method.
  const MethodInfo* methodFor(const MethodKey& key) const;
  const MethodInfo* methodFor(std::string_view name) const;
  void schedule(const MethodInfo* method, float delay, float period);
  void cancel(const MethodInfo* method);
  bool invoking(const MethodInfo* method) const;

  SceneObject* object_ = nullptr;
  const TypeInfo* type_ = nullptr;
  std::size_t slot_ = 0;      // place in the runtime's creation-ordered list
  std::uint64_t serial_ = 0;  // creation order, for good
  std::uint8_t overrides_ = kOverridesAll;
  std::uint8_t role_ = 0;        // what the engine's systems know it as (a renderer...), 0: nothing
  bool inFrameTicks_ = false;    // in the runtime's list of frame ticks
  bool inPhysicsTicks_ = false;  // in the runtime's list of physics ticks
  bool enabled_ = true;
  bool created_ = false;     // onCreate has run
  bool live_ = false;        // onEnable has run and onDisable has not
  bool started_ = false;     // onStart has run
  bool destroying_ = false;  // queued for destruction
};

// ---------------------------------------------------------------------------------------------
// SceneObject: an entity of a scene.
class SceneObject : public Tracked {
 public:
  ~SceneObject();

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag);
  bool compareTag(std::string_view tag) const { return tag_ == tag; }
  bool compareTag(const TagName& tag) const;
  // Layer index into the collision layer table (see layerNamed); 0 is "Default".
  int layer() const { return layer_; }
  void setLayer(int layer) {
    if (layer == layer_) return;
    layer_ = layer;
    if (transform_.watch_ != 0) transform_.noteChange(false);
  }
  bool onLayer(const LayerName& layer) const;

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  void setActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Scene& scene() const { return *scene_; }
  bool persistent() const;
  // Slash-separated names from the scene root ("Hero/Gun").
  std::string path() const;
  Ref<SceneObject> ref() { return Ref<SceneObject>(this); }

  template <class T>
  T* addComponent() {
    return static_cast<T*>(attach(std::make_unique<T>(), std::type_index(typeid(T)), Component::overridesOf<T>()));
  }
  // By registered type name; null (and a log line) when the name is unknown.
  Component* addComponent(std::string_view typeName);

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  template <class T>
  T* getComponent() const {
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) out.push_back(t);
    }
    return out;
  }
  // This object first, then its descendants depth first. Inactive objects are skipped unless asked.
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    T* found = nullptr;
    visit(includeInactive, [&](const SceneObject& o) {
      found = o.getComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    visit(includeInactive, [&](const SceneObject& o) {
      for (T* t : o.getComponents<T>()) out.push_back(t);
      return true;
    });
    return out;
  }
  // This object first, then its parents.
  template <class T>
  T* getComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->parent()) {
      if (T* found = t->object().getComponent<T>()) return found;
    }
    return nullptr;
  }

 private:
  friend class engine::HostAccess;
  friend class Transform;
  SceneObject(Scene& scene, std::string name);
  Component* attach(std::unique_ptr<Component> component, std::type_index type, std::uint8_t overrides);
  // Calls f on this object and its descendants until f returns false.
  bool visit(bool includeInactive, const std::function<bool(const SceneObject&)>& f) const;

  Scene* scene_;
  std::string name_;
  std::string tag_ = "Untagged";
  int tagId_ = 0;  // tag_ interned
  int layer_ = 0;
  bool activeSelf_ = true;
  bool destroying_ = false;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::getComponent() const {
  return object_->getComponent<T>();
}

// ---------------------------------------------------------------------------------------------
// Scene: one loaded level or menu. Objects kept across scene loads live in a scene of their own.
class Scene {
 public:
  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }
  std::vector<SceneObject*> rootObjects() const;
  std::size_t objectCount() const { return objects_.size(); }

 private:
  friend class engine::HostAccess;
  std::string name_;
  int buildIndex_ = -1;
  engine::Runtime* runtime_ = nullptr;  // the runtime that owns this scene
  std::vector<std::unique_ptr<SceneObject>> objects_;
};

// ---------------------------------------------------------------------------------------------
// Templates: stored object trees, loaded from content/templates.
class TemplateRef {
 public:
  TemplateRef() = default;
  explicit TemplateRef(std::shared_ptr<const Template> t) : template_(std::move(t)) {}
  explicit operator bool() const { return template_ != nullptr; }
  const std::string& name() const;  // the root object's name
  const std::string& path() const;  // "templates/bullet"
  const Template* get() const { return template_.get(); }

 private:
  std::shared_ptr<const Template> template_;
};

// ---------------------------------------------------------------------------------------------
// Creating, finding and destroying objects in the running scene.

// A new empty object at the root of the active scene.
SceneObject& createObject(std::string name);
// An instance of a template at the scene root; its name starts with the template's name.
SceneObject* instantiate(const TemplateRef& t, Vec3 position, const Quat& rotation = Quat(1, 0, 0, 0));
// An instance at the scene root, placed where the template's own root is placed.
SceneObject* instantiate(const TemplateRef& t);
// An instance under a parent, keeping the template's local placement.
SceneObject* instantiate(const TemplateRef& t, Transform& parent);
// Queues destruction at the end of the frame, or after a delay in scaled seconds.
void destroy(SceneObject& object, float delay = 0);
void destroy(Component& component, float delay = 0);
// Keeps a root object (and its children) alive across scene loads.
void keepAcrossSceneLoads(SceneObject& object);

// The first active object with this name, or this path ("Canvas/HUD"), in the loaded scenes.
SceneObject* findObject(std::string_view nameOrPath);
SceneObject* findWithTag(std::string_view tag);
std::vector<SceneObject*> findAllWithTag(std::string_view tag);
// All live components of a type on active objects, in creation order.
std::vector<Component*> findComponents(const std::function<bool(const Component&)>& match);
template <class T>
T* findComponent() {
  auto all = findComponents([](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; });
  return all.empty() ? nullptr : static_cast<T*>(all.front());
}
template <class T>
std::vector<T*> findAllComponents() {
  std::vector<T*> out;
  for (Component* c : findComponents([](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; }))
    out.push_back(static_cast<T*>(c));
  return out;
}

// Collision layers by name, from content/layers.json. -1 for an unknown name.
int layerNamed(std::string_view name);
std::string_view layerName(int layer);

// A collision layer named in code ("Floor"). Its index is looked up once per layer table, so
// asking an object whether it is on the layer compares two integers.
class LayerName {
 public:
  constexpr explicit LayerName(const char* name) : name_(name) {}
  const char* name() const { return name_; }
  int id() const;

 private:
  const char* name_;
  mutable int id_ = -1;
  mutable unsigned table_ = 0;  // which layer table id_ was looked up in
};

// A tag named in code ("NoEnemy"). Tags are interned: comparing one compares two integers.
class TagName {
 public:
  constexpr explicit TagName(const char* name) : name_(name) {}
  const char* name() const { return name_; }
  int id() const;

 private:
  const char* name_;
  mutable int id_ = -1;
};
// The interned id of a tag; "Untagged" is 0.
int tagId(std::string_view tag);

inline bool SceneObject::onLayer(const LayerName& layer) const { return layer_ == layer.id(); }
inline bool SceneObject::compareTag(const TagName& tag) const { return tagId_ == tag.id(); }

}  // namespace tarvok
