// Transforms, scene objects and components.

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/host/host_access.h"
#include "engine/host/runtime_impl.h"
#include "platform/log.h"

namespace tarvok {

using engine::HostAccess;
using engine::Runtime;

// --- Transform ---------------------------------------------------------------------------------

std::weak_ptr<const void> Transform::lifeToken() const { return owner_->lifeToken(); }

// Applied to a point, this scales first, then rotates, then translates.
glm::mat4 Transform::localMatrix() const {
  glm::mat4 m = glm::translate(glm::mat4(1), localPosition_);
  m *= glm::mat4_cast(localRotation_);
  return glm::scale(m, localScale_);
}

// Each ancestor's matrix goes on the left, so a point passes through the nearest parent first and
// the root last.
glm::mat4 Transform::localToWorldMatrix() const {
  glm::mat4 m = localMatrix();
  for (const Transform* p = parent_; p; p = p->parent_) m = p->localMatrix() * m;
  return m;
}

Vec3 Transform::position() const {
  if (!parent_) return localPosition_;
  return Vec3(parent_->localToWorldMatrix() * glm::vec4(localPosition_, 1));
}

// The world point is taken into the parent's space, since localPosition_ is relative to the
// parent. Without a parent the two are the same.
void Transform::setPosition(Vec3 world) {
  if (!parent_) {
    localPosition_ = world;
    return;
  }
  localPosition_ = Vec3(parent_->worldToLocalMatrix() * glm::vec4(world, 1));
}

Quat Transform::rotation() const {
  Quat q = localRotation_;
  for (const Transform* p = parent_; p; p = p->parent_) q = p->localRotation_ * q;
  return q;
}

// Solves parent * local = world for local. Under a parent turned 90° about y, a world turn of 120°
// about y is stored as 30°.
void Transform::setRotation(const Quat& world) {
  localRotation_ = parent_ ? glm::inverse(parent_->rotation()) * world : world;
}

// Multiplies the scales per axis and leaves rotations out, so under a rotated, unevenly scaled
// parent it only approximates the true world scale.
Vec3 Transform::lossyScale() const {
  Vec3 s = localScale_;
  for (const Transform* p = parent_; p; p = p->parent_) s *= p->localScale_;
  return s;
}

Vec3 Transform::transformPoint(Vec3 local) const { return Vec3(localToWorldMatrix() * glm::vec4(local, 1)); }

Vec3 Transform::inverseTransformPoint(Vec3 world) const { return Vec3(worldToLocalMatrix() * glm::vec4(world, 1)); }

// The walk starts at this transform, so it counts as a child of itself. setParent relies on that
// to refuse an object as its own parent.
bool Transform::isChildOf(const Transform& ancestor) const {
  for (const Transform* p = this; p; p = p->parent_) {
    if (p == &ancestor) return true;
  }
  return false;
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

// Relinks the transform, then corrects its local values and its active state. Without
// keepWorldPlacement the local values stay as they are, so the object shifts along with its new
// parent. A null parent makes it a root in the scene it is already in.
void Transform::setParent(Transform* parent, bool keepWorldPlacement) {
  if (parent == parent_) return;
  if (parent && parent->isChildOf(*this)) {
    logError("host", "cannot put \"{}\" under its own descendant \"{}\"", owner_->path(), parent->owner_->path());
    return;
  }
  if (parent && &parent->object().scene() != &owner_->scene()) {
    // An object joins its new parent's scene (a child of a persistent object is persistent too).
    HostAccess::moveToScene(*owner_, parent->object().scene());
  }
  // The active state and world placement must be read before the relink, because they are all
  // worked out through parent_.
  const bool wasActive = owner_->activeInHierarchy();
  const Vec3 worldPos = position();
  const Quat worldRot = rotation();
  const Vec3 worldScale = lossyScale();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  if (keepWorldPlacement) {
    setPosition(worldPos);
    setRotation(worldRot);
    // The local scale is the world scale divided by the new parent's: a world scale of 6 under a
    // parent scale of 2 becomes 3. An axis on which the parent's scale is zero keeps the world
    // value, which avoids a division by zero.
    const Vec3 parentScale = parent_ ? parent_->lossyScale() : Vec3(1);
    localScale_ = Vec3(parentScale.x != 0 ? worldScale.x / parentScale.x : worldScale.x,
                       parentScale.y != 0 ? worldScale.y / parentScale.y : worldScale.y,
                       parentScale.z != 0 ? worldScale.z / parentScale.z : worldScale.z);
  }
  if (HostAccess::building()) return;
  // Activation is told only of a change: moving an active object under an inactive parent
  // deactivates it, while a move between two active parents calls neither.
  const bool nowActive = owner_->activeInHierarchy();
  if (!wasActive && nowActive) HostAccess::activate({owner_});
  if (wasActive && !nowActive) HostAccess::deactivate(*owner_);
}

// Takes the path one name at a time and looks among direct children only: "arm/hand" finds the
// child "arm", then its child "hand". Among children of the same name the first wins, with no
// going back to try the next. An empty path gives this transform itself, and inactive objects are
// found too.
Transform* Transform::find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    const Transform* next = nullptr;
    for (const Transform* c : t->children_) {
      if (c->owner_->name() == name) {
        next = c;
        break;
      }
    }
    if (!next) return nullptr;
    t = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(t);
}

// --- Routines ----------------------------------------------------------------------------------

bool RoutineHandle::running() const {
  auto s = state_.lock();
  return s && !s->stopped && !s->ownerLife.expired();
}

void RoutineHandle::stop() {
  // Only sets a flag; the entry in the runtime's list is not removed here. If the state is already
  // gone there is nothing to do.
  if (auto s = state_.lock()) s->stopped = true;
}

// --- Component ---------------------------------------------------------------------------------

Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }
Scene& Component::scene() const { return object_->scene(); }
std::string_view Component::typeName() const { return type_ ? std::string_view(type_->name) : std::string_view{}; }

bool Component::isActiveAndEnabled() const { return enabled_ && object_ && object_->activeInHierarchy(); }

// enabled_ is the wish and live_ is whether the component is switched on now. The wish is stored
// even when nothing can be called yet, such as under an inactive object or while building.
void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!created_ || HostAccess::building() || destroying_) return;
  auto& impl = HostAccess::runtime(*this).impl();
  if (enabled && !live_ && object_->activeInHierarchy()) {
    // live_ is set before the callback, so an onEnable that disables its own component finds it
    // live and gets its onDisable.
    HostAccess::setLive(*this, true);
    // Queued only until it has started, so enabling it again later does not ask for a second
    // start.
    if (!started_) impl.pendingStart.push_back(Ref<Component>(this));
    onEnable();
  } else if (!enabled && live_) {
    HostAccess::setLive(*this, false);
    onDisable();
  }
}

void Component::invoke(std::string_view method, float delay) { schedule(methodFor(method), delay, -1); }

void Component::invokeRepeating(std::string_view method, float delay, float period) {
  schedule(methodFor(method), delay, period);
}

void Component::cancelInvoke(std::string_view method) { cancel(methodFor(method)); }

bool Component::isInvoking(std::string_view method) const { return invoking(methodFor(method)); }

// An unknown name is reported and gives null, which schedule, cancel and invoking accept as
// nothing to do. Asking isInvoking about an unknown name therefore reports it as well.
const MethodInfo* Component::methodFor(std::string_view name) const {
  if (const MethodInfo* m = type_ ? type_->method(name) : nullptr) return m;
  HostAccess::runtime(*this).reportUnknownMethod(typeName(), name);
  return nullptr;
}

const MethodInfo* Component::methodFor(const MethodKey& key) const {
  if (type_) {
    for (const auto& m : type_->methods) {
      // The result points into the type's method list. Delayed calls are matched by this pointer,
      // so the list must not be reallocated while calls are pending.
      if (m.key == key) return &m;
    }
  }
  HostAccess::runtime(*this).reportUnknownMethod(typeName(), "(a method not registered)");
  return nullptr;
}

// Adds an entry without looking for an earlier one, so scheduling a method twice leaves two calls
// pending.
void Component::schedule(const MethodInfo* method, float delay, float period) {
  if (!method) return;
  auto& rt = HostAccess::runtime(*this);
  engine::DelayedCall call;
  call.owner = this;
  call.ownerLife = lifeToken();
  call.method = method;
  // A negative delay counts as zero: at time 10, a delay of -2 is due at 10.
  call.due = rt.app().time() + std::max(delay, 0.0f);
  call.period = period;
  rt.impl().delayedCalls.push_back(std::move(call));
}

void Component::cancel(const MethodInfo* method) {
  if (!method) return;
  for (auto& c : HostAccess::runtime(*this).impl().delayedCalls) {
    // Marked rather than erased, so the list keeps its size and order for code that may be walking
    // it. All pending calls of the method are marked, not just the first.
    if (c.owner == this && c.method == method) c.cancelled = true;
  }
}

void Component::cancelInvoke() {
  for (auto& c : HostAccess::runtime(*this).impl().delayedCalls) {
    if (c.owner == this) c.cancelled = true;
  }
}

bool Component::invoking(const MethodInfo* method) const {
  if (!method) return false;
  for (const auto& c : HostAccess::runtime(*this).impl().delayedCalls) {
    // The life check matters beside the pointer: a new component can be allocated at the address
    // of a destroyed one, whose leftover calls must not count as its own.
    if (c.owner == this && !c.cancelled && c.method == method && !c.ownerLife.expired()) return true;
  }
  return false;
}

bool Component::isInvoking() const {
  for (const auto& c : HostAccess::runtime(*this).impl().delayedCalls) {
    if (c.owner == this && !c.cancelled && !c.ownerLife.expired()) return true;
  }
  return false;
}

// Calls the method at once, whether or not the component is enabled. Unlike the delayed calls, an
// unknown name is not reported but returned as false.
bool Component::callMethod(std::string_view method) {
  const MethodInfo* m = type_ ? type_->method(method) : nullptr;
  if (!m) return false;
  m->call(this);
  return true;
}

// No step runs here; the routine is only queued. The runtime's list shares ownership of the state,
// while the handle refers to it weakly and so can be kept after the routine is gone.
RoutineHandle Component::startRoutine(RoutineStep step) {
  auto state = std::make_shared<RoutineHandle::State>();
  state->owner = this;
  state->ownerLife = lifeToken();
  state->step = std::move(step);
  HostAccess::runtime(*this).impl().routines.push_back(state);
  return HostAccess::makeRoutineHandle(state);
}

void Component::stopAllRoutines() {
  for (auto& r : HostAccess::runtime(*this).impl().routines) {
    if (r->owner == this) r->stopped = true;
  }
}

// --- SceneObject -------------------------------------------------------------------------------

SceneObject::SceneObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() = default;

// One inactive object on the way up to the root is enough to make everything below it inactive.
bool SceneObject::activeInHierarchy() const {
  for (const Transform* t = &transform_; t; t = t->parent()) {
    if (!t->object().activeSelf_) return false;
  }
  return true;
}

// Switching an object on under an inactive parent only stores the flag: it was inactive before and
// still is, so neither activate nor deactivate is called.
void SceneObject::setActive(bool active) {
  if (activeSelf_ == active) return;
  const bool wasActive = activeInHierarchy();
  activeSelf_ = active;
  if (HostAccess::building() || destroying_) return;
  const bool nowActive = activeInHierarchy();
  if (!wasActive && nowActive) HostAccess::activate({this});
  if (wasActive && !nowActive) HostAccess::deactivate(*this);
}

bool SceneObject::persistent() const { return scene_ == &HostAccess::runtime(*this).persistentScene(); }

// Names are put in front while walking up, giving "root/arm/hand" for hand. Siblings may share a
// name, so a path need not be unique.
std::string SceneObject::path() const {
  std::string p = name_;
  for (const Transform* t = transform_.parent(); t; t = t->parent()) p = t->object().name_ + "/" + p;
  return p;
}

// The back pointer and type are set before the runtime registers the component, and ownership
// passes to components_ before activation, so callbacks run on a component that is already part of
// its object.
Component* SceneObject::attach(std::unique_ptr<Component> component, std::type_index type) {
  Component* c = component.get();
  c->object_ = this;
  c->type_ = types().find(type);
  auto& rt = HostAccess::runtime(*this);
  rt.impl().addComponent(*c, c->slot_);
  components_.push_back(std::move(component));
  if (!HostAccess::building() && !destroying_ && activeInHierarchy()) HostAccess::activate({this});
  return c;
}

Component* SceneObject::addComponent(std::string_view typeName) {
  const TypeInfo* info = types().find(typeName);
  if (!info || !info->createComponent) {
    logError("host", "no component type named \"{}\"", typeName);
    return nullptr;
  }
  return attach(info->createComponent(), info->type);
}

// Visits parents before their children. An inactive branch is skipped but returns true, so its
// siblings are still visited; false from the callback ends the whole walk and is passed up to the
// caller.
bool SceneObject::visit(bool includeInactive, const std::function<bool(const SceneObject&)>& f) const {
  if (!includeInactive && !activeInHierarchy()) return true;
  if (!f(*this)) return false;
  for (const Transform* c : transform_.children()) {
    if (!c->object().visit(includeInactive, f)) return false;
  }
  return true;
}

// --- Scene -------------------------------------------------------------------------------------

std::vector<SceneObject*> Scene::rootObjects() const {
  // The pointers are borrowed, as the scene keeps ownership, and inactive roots are included.
  std::vector<SceneObject*> roots;
  for (const auto& o : objects_) {
    if (!o->transform().parent()) roots.push_back(o.get());
  }
  return roots;
}

}  // namespace tarvok
