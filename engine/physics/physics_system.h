#pragma once
// The physics system: one Box2D world for the running scene, kept in step with the scene objects,
// and the contact events of each step dispatched to the components after it.

#include <box2d/box2d.h>

#include <cstdint>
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

struct BodyState {
  PhysicsBody* component = nullptr;
  BodyPtr body;
  // The object's placement as last seen or written, to notice moves made by code.
  Affine2 seen;
  bool seenValid = false;
  float seenZ = 0;
  Frame2 frame;  // the body's frame this step
  Affine2 selfRel;  // its own object's placement in that frame (scale and mirror)
  bool selfRelValid = false;
  bool massDirty = true;
  bool hasMove = false;
  Vec2 moveTarget{0, 0};
  Vec2 moveVelocity{0, 0};
  Vec2 keptVelocity{0, 0};
};

struct ShapeState {
  Collider* component = nullptr;
  b2Fixture* fixture = nullptr;  // owned by anchor's body
  BodyState* owner = nullptr;    // null: static, on its own static body
  BodyPtr staticBody;            // for static colliders
  std::uint64_t ownerEpoch = 0;
  std::uint32_t generation = 0;  // bumped whenever the fixture is recreated or dropped
  // What the fixture was built from; unchanged input costs nothing.
  ShapeSpec builtSpec;
  Affine2 builtRel;
  bool builtTrigger = false;
  float builtFriction = -1, builtBounciness = -1;
  int layer = 0;
  Affine2 staticSeen;  // static colliders: their object's placement when last placed
};

class PhysicsSystem : public System {
 public:
  explicit PhysicsSystem(Runtime& runtime);
  ~PhysicsSystem() override;

  void physicsStep(float step) override;
  void sceneUnloading() override;
  void sceneLoaded() override;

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
  void outlines(std::vector<Outline>& out) const;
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

  // Box2D callbacks, collected for dispatch.
  struct Event;
  void onBegin(b2Contact* contact);
  void onEnd(b2Contact* contact);
  void onPreSolve(b2Contact* contact);
  bool shouldCollide(b2Fixture* a, b2Fixture* b) const;

 private:
  class Listener;
  b2World& ensureWorld();
  void releaseWorld();
  void syncIn();
  void syncOut();
  void dispatch();
  void dispatchNow();
  void deliver(const Event& e, bool checkPair);
  static bool live(const Ref<Collider>& c, std::uint32_t generation);
  void createBody(BodyState& s);
  void bindShape(ShapeState& s);
  void dropFixture(ShapeState& s, bool report);
  void rebuildFixture(ShapeState& s, b2Body& anchor, const ShapeSpec& spec, const Affine2& rel);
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
  std::vector<std::unique_ptr<ShapeState>> shapes_;
  std::unordered_map<const SceneObject*, BodyState*> bodyByObject_;
  std::uint64_t ownerEpoch_ = 1;

  std::vector<Event> stepEvents_;   // collected during the step
  std::vector<Event> nowEvents_;    // exits caused by disabling or destroying, sent at once
  std::vector<Event> dispatching_;  // the batch being sent
  std::size_t dispatchIndex_ = 0;
  std::vector<b2Contact*> sensorTouching_;  // touching contacts with a trigger, for stays
  std::uint32_t nextGeneration_ = 1;
  bool dispatchingNow_ = false;
  bool inStep_ = false;
  bool silent_ = false;
};

// Pointers stored in Box2D user data.
inline ShapeState* shapeOf(const b2Fixture* f) {
  return reinterpret_cast<ShapeState*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}

}  // namespace tarvok::engine
