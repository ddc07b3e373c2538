#pragma once
// The physics system: one Box2D world for the running scene, kept in step with the scene objects,
// and the contact events of each step dispatched to the components after it.

#include <box2d/box2d.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/host/runtime.h"
#include "engine/physics/collision_matrix.h"
#include "engine/physics/geometry.h"
#include "platform/physics.h"

namespace tarvok::engine {

// Destroys a Box2D body with its world (RAII for the handle; the world outlives its bodies).
struct BodyDeleter {
  b2World* world = nullptr;
  void operator()(b2Body* body) const {
    if (world && body) world->DestroyBody(body);
  }
};
using BodyPtr = std::unique_ptr<b2Body, BodyDeleter>;

// A transform's own fields when last read. For an object at the scene root they are its world
// placement, so equal fields mean "not moved" without building a matrix. Objects under a parent
// never match and take the full path.
struct PoseKey {
  struct Fields {
    Vec3 position{0, 0, 0};
    Quat rotation{1, 0, 0, 0};
    Vec3 scale{1, 1, 1};
  };
  static_assert(sizeof(Fields) == 10 * sizeof(float), "compared as plain bytes");
  bool valid = false;
  Fields fields;

  // Bit for bit: cheaper than float compares, and anything else goes the full way.
  bool same(const Transform& t) const {
    if (!valid || t.parent()) return false;
    const Fields now{t.localPosition(), t.localRotation(), t.localScale()};
    return std::memcmp(&now, &fields, sizeof(Fields)) == 0;
  }
  void take(const Transform& t) {
    valid = !t.parent();
    fields = {t.localPosition(), t.localRotation(), t.localScale()};
  }
};

// What the step reads of every body each time comes first, in one cache line.
struct alignas(64) BodyState {
  const Transform* transform = nullptr;  // the component's, which never changes
  BodyPtr body;
  PoseKey key;  // the fields seen was derived from
  bool hasMove = false;
  bool selfRelValid = false;
  bool massDirty = true;
  PhysicsBody* component = nullptr;
  // The object's placement as last seen or written, to notice moves made by code.
  Affine2 seen;
  float seenZ = 0;
  Frame2 frame;                      // the body's frame this step
  Affine2 selfRel;                   // its own object's placement in that frame (scale and mirror)
  std::uint64_t selfRelVersion = 0;  // unique per computed selfRel
  Vec2 moveTarget{0, 0};
  Vec2 moveVelocity{0, 0};
  Vec2 keptVelocity{0, 0};
};

// One collider's place in the world. Slots are pooled for the system's lifetime, so a contact
// event can hold a raw slot and its generation and find out cheaply whether both still stand.
// What the step's check reads comes first, in one cache line.
struct alignas(64) ShapeState {
  b2Fixture* fixture = nullptr;          // owned by anchor's body
  BodyState* owner = nullptr;            // null: static, on its own static body
  const SceneObject* object = nullptr;   // the component's, which never changes
  const Transform* transform = nullptr;  // the component's, which never changes
  std::uint64_t ownerEpoch = 0;
  int layer = 0;
  std::uint32_t generation = 0;     // bumped whenever the fixture is recreated or dropped
  bool settingsDirty = true;        // a setting of the component changed since it was built
  bool ownerCheckedAtRoot = false;  // the object had no parent when its owner was looked up
  bool ownerIsSelf = false;         // the owner's body is on the collider's own object
  bool pending = false;             // attached, fixture not built yet
  Collider* component = nullptr;    // null while the slot is free
  PoseKey staticKey;                // static colliders: the fields staticSeen was derived from
  ColliderShape kind = ColliderShape::Box;
  BodyPtr staticBody;  // for static colliders
  // What the fixture was built from; unchanged input costs nothing.
  ShapeDesc builtDesc;
  Affine2 builtRel;
  std::uint64_t builtRelVersion = 0;  // the owner's selfRelVersion builtRel came from, or 0
  bool builtTrigger = false;
  float builtFriction = -1, builtBounciness = -1;
  Affine2 staticSeen;  // static colliders: their object's placement when last placed
};

class PhysicsSystem : public System {
 public:
  explicit PhysicsSystem(Runtime& runtime);
  ~PhysicsSystem() override;
  // The current runtime's physics, or null (looked up once per runtime: ray casts ask often).
  static PhysicsSystem* current();

  void physicsStep(float step) override;
  void sceneUnloading() override;
  void sceneLoaded() override;
  void checkSceneSettings(const Json& settings) const override;  // scene_settings.cpp

  Vec2 gravity() const { return gravity_; }
  void setGravity(Vec2 g);
  void setCollisionMatrix(const CollisionMatrix& m);
  const CollisionMatrix& collisionMatrix() const { return matrix_; }

  RaycastHit raycast(Vec2 origin, Vec2 direction, float length, LayerMask layers);

  // Outlines of every collider in world space (drawing and tests): a closed polygon or a circle.
  struct Outline {
    const Collider* collider = nullptr;
    bool circle = false;
    Vec2 center{0, 0};
    float radius = 0;
    int count = 0;
    std::array<Vec2, 8> points{};
  };
  void outlines(std::vector<Outline>& out);
  // The world as it stands (null before the first use in a scene). For benchmarks and tests.
  b2World* world() { return world_.get(); }

  Json dump() const override;
  const char* dumpName() const override { return "physics"; }

  // Component side. A detach that does not report sends no exits (teardown).
  void attach(PhysicsBody& body);
  void detach(PhysicsBody& body, bool report = true);
  void attach(Collider& collider);
  void detach(Collider& collider, bool report = true);
  void applyBodySettings(BodyState& s);
  static PhysicsBody* bodyOf(const Collider& c);
  // Colliders are built at the next step, or sooner when something needs them (a query, a force,
  // a new body), so that a collider configured right after it is added is built once.
  void flushPending() {
    if (anyPending_) bindPending();
  }

  // Box2D callbacks, collected for dispatch.
  struct Event;
  void onBegin(b2Contact* contact);
  void onEnd(b2Contact* contact);
  bool shouldCollide(b2Fixture* a, b2Fixture* b) const;

 private:
  class Listener;
  b2World& ensureWorld();
  void releaseWorld();
  void syncIn();
  void syncOut();
  void dispatch();
  void dispatchNow();
  struct Pair;
  bool pairLive(const Pair& p) const;
  void deliver(const Event& e, bool checkPair);
  template <int Kind>
  void deliverPair(Collider* a, Collider* b, const Event* e, const Pair* check);
  void invalidateSelfRel(BodyState& b) {
    b.selfRelValid = false;
    ++relInvalidations_;
  }
  bool shapeUnchanged(const ShapeState& s, bool relSettled) const;
  void sendStay(ShapeState& a, ShapeState& b);
  void createBody(BodyState& s);
  void bindPending();
  void bindShape(ShapeState& s);
  void releaseShape(ShapeState& s);
  void dropFixture(ShapeState& s, bool report);
  void rebuildFixture(ShapeState& s, b2Body& anchor, const ShapeDesc& desc, const Affine2& rel,
                      std::uint64_t relVersion);
  void updateMass(BodyState& b);
  BodyState* findOwner(const SceneObject& object) const;
  void loadMatrix();

  Runtime& runtime_;
  std::unique_ptr<Listener> listener_;
  std::unique_ptr<b2World> world_;
  Vec2 gravity_{0, -9.81f};
  CollisionMatrix matrix_;
  bool matrixLoaded_ = false;
  float step_ = 0.02f;

  std::vector<std::unique_ptr<BodyState>> bodies_;
  std::vector<std::unique_ptr<ShapeState>> shapePool_;  // every slot ever made
  std::vector<ShapeState*> freeShapes_;
  std::vector<ShapeState*> shapes_;  // attached colliders, in the order they were attached
  std::unordered_map<const SceneObject*, BodyState*> bodyByObject_;
  std::uint64_t ownerEpoch_ = 1;
  std::uint64_t relVersion_ = 0;
  // Counts the times any body's selfRel went stale; while it stands still, colliders on their
  // body's own object keep their placement without a look at the body.
  std::uint64_t relInvalidations_ = 0;
  std::uint64_t relInvalidationsSeen_ = ~std::uint64_t{0};
  bool anyPending_ = false;

  std::vector<Event> stepEvents_;   // collected during the step
  std::vector<Event> nowEvents_;    // exits caused by disabling or destroying, sent at once
  std::vector<Event> dispatching_;  // the batch being sent (all but the stays)
  std::size_t dispatchIndex_ = 0;
  // Touching contacts with a trigger, for stays. While a batch is sent, ended ones leave a null
  // in place, so that the stays in flight keep their order.
  std::vector<b2Contact*> sensorTouching_;
  bool sendingBatch_ = false;
  bool sensorHoles_ = false;
  std::uint32_t nextGeneration_ = 1;
  // Moves whenever a generation does (a fixture made, dropped or rebuilt, a collider gone), so
  // dispatch re-checks a pair only after a callback that changed something.
  std::uint64_t changes_ = 0;
  bool dispatchingNow_ = false;
  bool inStep_ = false;
  bool silent_ = false;
};

// Pointers stored in Box2D user data.
inline ShapeState* shapeOf(const b2Fixture* f) {
  return reinterpret_cast<ShapeState*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}

}  // namespace tarvok::engine
