#pragma once
// The sync: keeps a Box2D body for every PhysicsBody and a fixture for every collider, in step with
// the scene. Before a step it brings into the world only what changed since the last one: bodies
// and colliders whose transform (or a parent's) was set, whose settings or layer changed, that
// were added, that gained or lost a body above them, or that a movePosition waits for. After the
// step it writes the awake bodies' poses back to their transforms.
//
// Colliders without a body share static bodies, one for each region of the world they stand in
// (kStaticRegion metres square), so that what stands still adds no body for Box2D to walk every
// step. Each keeps its own fixture (layer, trigger flag, material, contact identity); a static
// collider moved or resized by code reshapes its fixture in place and refreshes its broad-phase
// box alone.

#include <box2d/box2d.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/physics/physics_state.h"

namespace tarvok::engine {

class ContactDelivery;
class Runtime;

class PhysicsSync {
 public:
  PhysicsSync(Runtime& runtime, ContactDelivery& delivery);
  ~PhysicsSync();

  // The world bodies are made in. The world's owner calls worldGone() before it drops it: bodies
  // keep their velocities, and everything is built again in the next world.
  void setWorld(b2World* world) { world_ = world; }
  void worldGone();
  // Takes every component out of the sync without touching the world (the system is going).
  void unhookAll();

  // A detach that does not report sends no exits (teardown).
  void attach(PhysicsBody& body);
  void detach(PhysicsBody& body, bool report);
  void attach(Collider& collider);
  void detach(Collider& collider, bool report);
  void applyBodySettings(BodyState& s);

  // The component side tells of what the next step must look at.
  void bodyChanged(BodyState& s) { queue(s); }
  void shapeChanged(ShapeState& s) {
    s.settingsDirty = true;
    queue(s);
  }

  // Colliders are built at the next step, or sooner when something needs them (a query, a force,
  // a new body), so that a collider configured right after it is added is built once.
  void flushPending() {
    if (!pending_.empty()) bindPending();
  }

  // Scene → world before a step, world → scene after it.
  void syncIn(float step);
  void syncOut();

  const std::vector<ShapeState*>& shapes() const { return shapes_; }
  std::size_t bodyCount() const { return bodies_.size(); }

 private:
  // What the sync keeps for one watched transform.
  struct Watch {
    BodyState* body = nullptr;
    std::vector<ShapeState*> shapes;
  };

  void queue(BodyState& s) {
    if (s.queued) return;
    s.queued = true;
    queuedBodies_.push_back(&s);
  }
  void queue(ShapeState& s) {
    if (s.queued) return;
    s.queued = true;
    queuedShapes_.push_back(&s);
  }
  void markMass(BodyState& s) {
    s.massDirty = true;
    if (s.massQueued) return;
    s.massQueued = true;
    massQueued_.push_back(&s);
  }
  void invalidateSelfRel(BodyState& b) { b.selfRelValid = false; }

  Watch& watchOf(Transform& t);
  void unwatch(Transform& t, const BodyState* body, const ShapeState* shape);
  // Queues what the transforms changed since the last step carry, at or below them.
  void takeChanges();
  bool queueChanged(Transform& t);
  template <class F>
  void forEachShapeAtOrBelow(Transform& t, const F& f);

  // The shared static body of the region around `centre`, made on first use.
  b2Body* staticAnchor(Vec2 centre, ShapeState& s);
  void dropStaticAnchorIfEmpty(std::uint64_t region, b2Body* body);
  // After a fixture of a shared static body changed shape: its own broad-phase boxes, not the
  // body's every fixture.
  void refreshProxies(b2Fixture& f);

  void createBody(BodyState& s);
  void bindPending();
  void bindShape(ShapeState& s);
  void setOwner(ShapeState& s, BodyState* owner);
  void releaseShape(ShapeState& s);
  void dropFixture(ShapeState& s, bool report);
  void rebuildFixture(ShapeState& s, b2Body& anchor, const ShapeDesc& desc, const Affine2& rel,
                      std::uint64_t relVersion);
  void updateMass(BodyState& b);
  void updateMasses();
  BodyState* findOwner(const Transform& t) const;
  void newGeneration(ShapeState& s);

  Runtime& runtime_;
  ContactDelivery& delivery_;
  b2World* world_ = nullptr;
  float step_ = 0.02f;

  std::vector<std::unique_ptr<BodyState>> bodies_;
  std::vector<std::unique_ptr<ShapeState>> shapePool_;  // every slot ever made
  std::vector<ShapeState*> freeShapes_;
  std::vector<ShapeState*> shapes_;   // attached colliders
  std::vector<ShapeState*> pending_;  // attached, not built yet, in the order they came
  std::unordered_map<const Transform*, Watch> watches_;
  std::vector<BodyState*> queuedBodies_;
  std::vector<ShapeState*> queuedShapes_;
  std::vector<BodyState*> massQueued_;
  std::vector<Transform*> changed_;                           // the changes being taken
  std::unordered_map<std::uint64_t, BodyPtr> staticAnchors_;  // by region
  bool proxiesMoved_ = false;                                 // Box2D must look for new pairs before the step
  std::uint64_t relVersion_ = 0;
  std::uint32_t nextGeneration_ = 1;
};

}  // namespace tarvok::engine
