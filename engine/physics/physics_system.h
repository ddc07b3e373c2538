#pragma once
// The physics system: one Box2D world for the running scene and the order of a physics step. Its
// parts each have one job: the sync (physics_sync.h) keeps bodies and fixtures in step with the
// scene, contact delivery (contact_delivery.h) sends the contact events, the queries
// (physics_queries.h) answer ray casts and outlines.

#include <box2d/box2d.h>

#include <memory>
#include <vector>

#include "engine/host/runtime.h"
#include "engine/physics/collision_matrix.h"
#include "engine/physics/contact_delivery.h"
#include "engine/physics/physics_queries.h"
#include "engine/physics/physics_state.h"
#include "engine/physics/physics_sync.h"
#include "platform/physics.h"

namespace tarvok::engine {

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
  using Outline = ColliderOutline;
  // Outlines of every collider in world space (drawing and tests).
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
  void applyBodySettings(BodyState& s) { sync_.applyBodySettings(s); }
  static PhysicsBody* bodyOf(const Collider& c) {
    return c.state_ && c.state_->owner ? c.state_->owner->component : nullptr;
  }
  void flushPending() { sync_.flushPending(); }

 private:
  b2World& ensureWorld();
  void releaseWorld();
  void loadMatrix();

  Runtime& runtime_;
  Vec2 gravity_{0, -9.81f};
  CollisionMatrix matrix_;
  bool matrixLoaded_ = false;
  std::unique_ptr<b2World> world_;  // outlives the parts, which point into it
  ContactDelivery delivery_;
  PhysicsSync sync_;
};

}  // namespace tarvok::engine
