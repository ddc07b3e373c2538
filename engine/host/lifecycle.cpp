// Activation, destruction and the object functions of platform/host.h.

#include <algorithm>
#include <functional>

#include "engine/content/scene_builder.h"
#include "engine/host/host_access.h"
#include "engine/host/runtime_impl.h"
#include "platform/log.h"

namespace tarvok {

using engine::HostAccess;
using engine::Runtime;

namespace engine {

namespace {
// Carries scene objects and components from creation through activation to destruction, and offers
// the lookup functions. Instantiating builds a tree with callbacks held back, places it, then
// activates it; components become live there, start later, and tick once they are both live and
// started. Destroy requests are queued, while the immediate teardown runs callbacks, unregisters
// components and frees memory. Callbacks may change the very objects being processed, so flags are
// set before callbacks run and loops check them again.
void collect(SceneObject& o, std::vector<SceneObject*>& out) {
  out.push_back(&o);
  for (Transform* c : o.transform().children()) collect(c->object(), out);
}
}  // namespace

// The scene's list owns the object. It holds pointers, so the returned reference survives growth
// of the list and a move to another scene.
SceneObject& HostAccess::newObject(Scene& scene, std::string name) {
  scene.objects_.push_back(std::unique_ptr<SceneObject>(new SceneObject(scene, std::move(name))));
  return *scene.objects_.back();
}

void HostAccess::activate(const std::vector<SceneObject*>& roots) {
  std::vector<SceneObject*> objects;
  for (SceneObject* r : roots) collect(*r, objects);
  auto& impl = Runtime::current().impl();
  // All creations first, so that every component can find the others in onEnable.
  for (SceneObject* o : objects) {
    if (o->destroying_ || !o->activeInHierarchy()) continue;
    // The index and the fresh size allow onCreate to attach components, which may reallocate the
    // vector; a range loop would break.
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component& c = *o->components_[i];
      if (c.created_ || c.destroying_) continue;
      // Set before the callback, so a nested activate does not create the component twice.
      c.created_ = true;
      c.onCreate();
    }
  }
  for (SceneObject* o : objects) {
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      // Checked for each component, because an earlier onEnable may have deactivated the object or
      // begun its teardown.
      if (o->destroying_ || !o->activeInHierarchy()) break;
      Component& c = *o->components_[i];
      if (!c.created_ || c.live_ || !c.enabled_ || c.destroying_) continue;
      setLive(c, true);
      // onStart is deferred through this queue. A component that has already started is not queued
      // again when it is re-enabled.
      if (!c.started_) impl.pendingStart.push_back(Ref<Component>(&c));
      c.onEnable();
    }
  }
}

// enabled_ is left untouched, so a later activate brings back the components that were enabled
// before.
void HostAccess::deactivate(SceneObject& root) {
  std::vector<SceneObject*> objects;
  collect(root, objects);
  for (SceneObject* o : objects) {
    if (o->activeInHierarchy()) continue;  // re-activated by a callback meanwhile
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component& c = *o->components_[i];
      if (!c.live_) continue;
      // Clearing live first takes the component off the tick lists before onDisable runs, and a
      // nested pass then skips it.
      setLive(c, false);
      c.stopAllRoutines();
      c.onDisable();
    }
  }
}

void HostAccess::destroyNow(Component& c, bool runCallbacks) {
  if (c.destroying_) return;
  c.destroying_ = true;
  if (runCallbacks) {
    if (c.live_) {
      setLive(c, false);
      c.onDisable();
    }
    // A component that was never active had no onCreate, so it gets no onDestroy either.
    if (c.created_) c.onDestroy();
  }
  // Also needed when callbacks are skipped: a live component would otherwise stay in the tick
  // lists after being freed.
  setLive(c, false);
  runtime(c).impl().removeComponent(c.slot_);
  SceneObject& o = *c.object_;
  // Only remove it here when the whole object is not being torn down (that frees it anyway).
  if (!o.destroying_) {
    // This frees c, so nothing may use it afterwards.
    std::erase_if(o.components_, [&](const std::unique_ptr<Component>& p) { return p.get() == &c; });
  }
}

void HostAccess::destroyNow(SceneObject& o, bool runCallbacks) {
  if (o.destroying_) return;
  // Stops re-entry from callbacks, and keeps the component overload from erasing entries while the
  // loop below indexes them.
  o.destroying_ = true;
  // Children first.
  const std::vector<Transform*> children = o.transform_.children();
  // Walks a copy, since each child erases itself from this object's child list.
  for (Transform* child : children) destroyNow(child->object(), runCallbacks);
  for (std::size_t i = 0; i < o.components_.size(); ++i) destroyNow(*o.components_[i], runCallbacks);
  if (Transform* p = o.transform_.parent_) std::erase(p->children_, &o.transform_);
  o.transform_.parent_ = nullptr;
  // The scene is read after the callbacks, so an object they moved is looked up in the list that
  // now owns it.
  auto& objects = o.scene_->objects_;
  auto it = std::find_if(objects.begin(), objects.end(), [&](const auto& p) { return p.get() == &o; });
  if (it != objects.end()) objects.erase(it);  // frees the object: its handles now read empty
}

void HostAccess::destroyAll(Scene& scene) {
  // Unlike destroyNow, this leaves objects and components allocated until the final clear, so
  // callbacks can still reach parents and siblings already torn down.
  std::function<void(SceneObject&)> teardown = [&](SceneObject& o) {
    if (o.destroying_) return;
    o.destroying_ = true;
    for (Transform* child : o.transform_.children()) teardown(child->object());
    for (std::size_t i = 0; i < o.components_.size(); ++i) destroyNow(*o.components_[i]);
  };
  for (SceneObject* root : scene.rootObjects()) teardown(*root);
  // Objects an onDestroy moved to another scene are gone from this list already.
  scene.objects_.clear();
}

void HostAccess::moveToScene(SceneObject& o, Scene& target) {
  if (o.scene_ == &target) return;
  std::vector<SceneObject*> tree;
  collect(o, tree);
  // Scene lists are flat, so each member of the tree changes owner separately. The pointer moves,
  // not the object, and existing references stay valid.
  for (SceneObject* member : tree) {
    auto& from = member->scene_->objects_;
    auto it = std::find_if(from.begin(), from.end(), [&](const auto& p) { return p.get() == member; });
    if (it == from.end()) continue;
    target.objects_.push_back(std::move(*it));
    from.erase(it);
    member->scene_ = &target;
  }
}

void HostAccess::callOnStart(Component& c) {
  // Must precede updateTicks, which reads it. The tick lists are current before onStart runs, so
  // an onStart that disables the component can take it off again.
  c.started_ = true;
  updateTicks(c);
  c.onStart();
}

void HostAccess::setLive(Component& c, bool live) {
  c.live_ = live;
  updateTicks(c);
}

// The in-list flags mirror membership, so a list is touched when the answer changes. A live,
// started component that overrides just frameTick enters one list and leaves it when live turns
// false.
void HostAccess::updateTicks(Component& c) {
  const bool ticking = c.live_ && c.started_;
  const bool frame = ticking && (c.overrides_ & Component::kOverridesFrameTick);
  const bool physics = ticking && (c.overrides_ & Component::kOverridesPhysicsTick);
  if (frame == c.inFrameTicks_ && physics == c.inPhysicsTicks_) return;
  auto& impl = runtime(c).impl();
  if (frame != c.inFrameTicks_) {
    c.inFrameTicks_ = frame;
    if (frame) {
      impl.frameTicks.insert(c, c.serial_);
    } else {
      impl.frameTicks.remove(c.serial_);
    }
  }
  if (physics != c.inPhysicsTicks_) {
    c.inPhysicsTicks_ = physics;
    if (physics) {
      impl.physicsTicks.insert(c, c.serial_);
    } else {
      impl.physicsTicks.remove(c.serial_);
    }
  }
}

bool HostAccess::building() { return Runtime::current().impl().buildDepth > 0; }
// A depth rather than a flag, so a nested build that ends does not end the outer one.
HostAccess::BuildScope::BuildScope() { ++Runtime::current().impl().buildDepth; }
HostAccess::BuildScope::~BuildScope() { --Runtime::current().impl().buildDepth; }

}  // namespace engine

// --- platform/host.h free functions ---------------------------------------------------------

SceneObject& createObject(std::string name) {
  return HostAccess::newObject(Runtime::current().activeScene(), std::move(name));
}

namespace {
SceneObject* instantiateAt(const TemplateRef& t, Transform* parent, const Vec3* position, const Quat* rotation) {
  if (!t) {
    logError("host", "instantiate was given no template");
    return nullptr;
  }
  Runtime& rt = Runtime::current();
  // With a parent, the instance must belong to the parent's scene, which may be the persistent
  // one.
  Scene& scene = parent ? parent->object().scene() : rt.activeScene();
  SceneObject* root = nullptr;
  try {
    // Ends with the try block, even on an exception, so the activation below runs outside build
    // mode.
    HostAccess::BuildScope scope;
    root = engine::buildInstance(*t.get(), scene, rt.content());
  } catch (const std::exception& e) {
    logError("host", "cannot instantiate \"{}\": {}", t.path(), e.what());
    return nullptr;
  }
  root->setName(root->name() + "(Clone)");
  if (parent) {
    // Keep the template's local placement under the new parent.
    const Vec3 p = root->transform().localPosition();
    const Quat q = root->transform().localRotation();
    const Vec3 s = root->transform().localScale();
    root->transform().setParent(parent, false);
    root->transform().setLocalPosition(p);
    root->transform().setLocalRotation(q);
    root->transform().setLocalScale(s);
  }
  if (position) root->transform().setPosition(*position);
  if (rotation) root->transform().setRotation(*rotation);
  // Comes last so that onCreate and onEnable see the final name, parent and placement.
  if (root->activeInHierarchy()) HostAccess::activate({root});
  return root;
}
}  // namespace

SceneObject* instantiate(const TemplateRef& t, Vec3 position, const Quat& rotation) {
  return instantiateAt(t, nullptr, &position, &rotation);
}

SceneObject* instantiate(const TemplateRef& t) { return instantiateAt(t, nullptr, nullptr, nullptr); }

SceneObject* instantiate(const TemplateRef& t, Transform& parent) {
  return instantiateAt(t, &parent, nullptr, nullptr);
}

void destroy(SceneObject& object, float delay) {
  Runtime& rt = Runtime::current();
  engine::PendingDestroy d;
  d.object = &object;
  // At time 10 a delay of 2 gives 12; zero or a negative delay gives -1. Until the teardown
  // begins, lookups can still return the object.
  d.due = delay > 0 ? rt.app().time() + delay : -1;
  rt.impl().pendingDestroy.push_back(std::move(d));
}

void destroy(Component& component, float delay) {
  Runtime& rt = Runtime::current();
  engine::PendingDestroy d;
  d.component = &component;
  d.due = delay > 0 ? rt.app().time() + delay : -1;
  rt.impl().pendingDestroy.push_back(std::move(d));
}

void keepAcrossSceneLoads(SceneObject& object) {
  SceneObject& root = object.transform().root().object();
  if (&root != &object) logWarning("host", "\"{}\" is kept across scene loads with its root", object.path());
  HostAccess::moveToScene(root, Runtime::current().persistentScene());
}

namespace {
// Visits the objects of the active scene and then the persistent one, roots in order, depth first.
bool visitAll(const std::function<bool(SceneObject&)>& f) {
  Runtime& rt = Runtime::current();
  std::function<bool(SceneObject&)> walk = [&](SceneObject& o) {
    // False ends the whole walk, not just this branch.
    if (!f(o)) return false;
    for (Transform* c : o.transform().children()) {
      if (!walk(c->object())) return false;
    }
    return true;
  };
  for (Scene* s : {&rt.activeScene(), &rt.persistentScene()}) {
    for (SceneObject* root : s->rootObjects()) {
      if (!walk(*root)) return false;
    }
  }
  return true;
}
}  // namespace

SceneObject* findObject(std::string_view nameOrPath) {
  SceneObject* found = nullptr;
  // "Street/Car" is compared with full paths, "Car" with names. The first match in visiting order
  // wins.
  const bool isPath = nameOrPath.find('/') != std::string_view::npos;
  visitAll([&](SceneObject& o) {
    if (!o.activeInHierarchy() || HostAccess::destroying(o)) return true;
    if (isPath ? o.path() == nameOrPath : o.name() == nameOrPath) {
      found = &o;
      return false;
    }
    return true;
  });
  return found;
}

std::vector<SceneObject*> findAllWithTag(std::string_view tag) {
  std::vector<SceneObject*> out;
  visitAll([&](SceneObject& o) {
    if (o.activeInHierarchy() && !HostAccess::destroying(o) && o.compareTag(tag)) out.push_back(&o);
    return true;
  });
  return out;
}

SceneObject* findWithTag(std::string_view tag) {
  auto all = findAllWithTag(tag);
  return all.empty() ? nullptr : all.front();
}

std::vector<Component*> findComponents(const std::function<bool(const Component&)>& match) {
  std::vector<Component*> out;
  // Follows the order of the runtime's list, not the hierarchy, and skips null entries.
  for (Component* c : Runtime::current().impl().components) {
    if (c && !HostAccess::destroying(*c) && c->object().activeInHierarchy() && match(*c)) out.push_back(c);
  }
  return out;
}

int layerNamed(std::string_view name) { return Runtime::current().layerNamed(name); }

int LayerName::id() const {
  const unsigned table = engine::layerTableVersion();
  // The cached id is looked up again when the layer table's version changes.
  if (table_ != table) {
    id_ = layerNamed(name_);
    table_ = table;
  }
  return id_;
}

int tagId(std::string_view tag) {
  // Tags are few and live for the run; the table only grows.
  static std::vector<std::string> tags{"Untagged"};
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (tags[i] == tag) return static_cast<int>(i);
  }
  // Asking for an unknown tag registers it: "Untagged" is 0 and the first new tag becomes 1.
  tags.emplace_back(tag);
  return static_cast<int>(tags.size() - 1);
}

int TagName::id() const {
  // Needs no version check, as tag ids keep their index for the whole run.
  if (id_ < 0) id_ = tagId(name_);
  return id_;
}

void SceneObject::setTag(std::string tag) {
  // Must come before the move, which takes the text out of tag.
  tagId_ = tagId(tag);
  tag_ = std::move(tag);
}
std::string_view layerName(int layer) { return Runtime::current().layerName(layer); }

}  // namespace tarvok
