#pragma once
// The engine's access to the private state of the host types, and the lifecycle operations that
// the scene builder, the runtime and the host types share.

#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/registry.h"

namespace tarvok::engine {

class Runtime;

class HostAccess {
 public:
  // Objects and scenes.
  static SceneObject& newObject(Scene& scene, std::string name);
  static std::vector<std::unique_ptr<SceneObject>>& objects(Scene& scene) { return scene.objects_; }
  static void setRuntime(Scene& scene, Runtime& runtime) { scene.runtime_ = &runtime; }
  // The runtime that owns what a component or object is attached to.
  static Runtime& runtime(const Scene& scene) { return *scene.runtime_; }
  static Runtime& runtime(const SceneObject& object) { return *object.scene_->runtime_; }
  static Runtime& runtime(const Component& component) { return runtime(*component.object_); }
  static void setSceneIdentity(Scene& scene, std::string name, int buildIndex) {
    scene.name_ = std::move(name);
    scene.buildIndex_ = buildIndex;
  }
  static bool destroying(const SceneObject& o) { return o.destroying_; }
  static bool destroying(const Component& c) { return c.destroying_; }
  static void setAssetIdentity(SharedAsset& a, std::string path, const TypeInfo* type) {
    a.assetPath_ = std::move(path);
    a.type_ = type;
  }
  static void setTypeInfo(Component& c, const TypeInfo* type) { c.type_ = type; }
  static bool live(const Component& c) { return c.live_; }
  static bool started(const Component& c) { return c.started_; }

  // Runs onCreate and then onEnable for every component in these trees that is now active in the
  // hierarchy and has not had them yet (a new instance, a loaded scene, an activated subtree).
  static void activate(const std::vector<SceneObject*>& roots);
  // Runs onDisable for every live component in this tree that is no longer active.
  static void deactivate(SceneObject& root);
  // Tears an object down now: children first, onDisable / onDestroy, then frees it.
  static void destroyNow(SceneObject& object, bool runCallbacks = true);
  static void destroyNow(Component& component, bool runCallbacks = true);
  // Tears down every object of a scene (callbacks child first), then frees them all at once.
  static void destroyAll(Scene& scene);
  // Moves a root object into another scene (the persistent one).
  static void moveToScene(SceneObject& object, Scene& target);

  // Callback moments, for the runtime and the physics and drawing systems.
  static void callOnStart(Component& c);
  static void setLive(Component& c, bool live);
  static void callFrameTick(Component& c) { c.frameTick(); }
  static void callPhysicsTick(Component& c) { c.physicsTick(); }
  static void callApplicationQuit(Component& c) { c.onApplicationQuit(); }
  static void callTriggerEnter(Component& c, Collider& other) { c.onTriggerEnter(other); }
  static void callTriggerStay(Component& c, Collider& other) { c.onTriggerStay(other); }
  static void callTriggerExit(Component& c, Collider& other) { c.onTriggerExit(other); }
  static void callCollisionBegin(Component& c, const Collision& col) { c.onCollisionBegin(col); }
  static void callCollisionEnd(Component& c, const Collision& col) { c.onCollisionEnd(col); }
  static void callBecameVisible(Component& c) { c.onBecameVisible(); }
  static void callBecameInvisible(Component& c) { c.onBecameInvisible(); }

  // While building a scene or an instance, attaching components runs no callbacks.
  static bool building();
  struct BuildScope {
    BuildScope();
    ~BuildScope();
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;
  };

  static RoutineHandle makeRoutineHandle(std::weak_ptr<RoutineHandle::State> s) { return RoutineHandle(std::move(s)); }
  static void setEnabledFlag(Component& c, bool enabled) { c.enabled_ = enabled; }
  static void setSlot(Component& c, std::size_t slot) { c.slot_ = slot; }
};

}  // namespace tarvok::engine
