#pragma once
// Contact delivery: hears Box2D's contact begins and ends, keeps them as events and sends them to
// the components of both colliders' objects once the world is unlocked, by the rules of
// docs/physics.md ("Contacts"): after a step, trigger enters, stays, exits, collision begins,
// ends; exits caused by taking a collider out of the world at once; and a pair whose enter is
// still waiting when one side goes away sends neither.

#include <box2d/box2d.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/physics/collision_matrix.h"
#include "engine/physics/physics_state.h"

namespace tarvok::engine {

class ContactDelivery : public b2ContactListener, public b2ContactFilter {
 public:
  explicit ContactDelivery(const CollisionMatrix& matrix);

  // Box2D's side.
  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact* contact) override;
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    return matrix_.collides(shapeOf(a)->layer, shapeOf(b)->layer);
  }

  // Around the world's step: what ends inside it waits for the batch after it.
  void beginStep() { inStep_ = true; }
  void endStep() { inStep_ = false; }
  // Sends the step's events (and the stays of every touching trigger contact), then the exits
  // that those callbacks caused.
  void sendStep();
  // Sends the exits caused since the last call by taking colliders out of the world.
  void sendNow();

  // While set, fixtures that go away report nothing (teardown, a detach that does not report).
  void setSilent(bool silent) { silent_ = silent; }
  // A collider slot changed generation (a fixture made, dropped or rebuilt, a collider gone): a
  // pair being sent is checked again only after a callback that moved this.
  void slotChanged() { ++changes_; }
  // The world goes: nothing of it is sent.
  void clear();

 private:
  struct Pair {
    ShapeState* a = nullptr;
    ShapeState* b = nullptr;
    std::uint32_t genA = 0, genB = 0;
  };
  struct Event {
    enum class Kind : std::uint8_t { TriggerEnter, TriggerStay, TriggerExit, CollisionBegin, CollisionEnd };
    Kind kind = Kind::TriggerEnter;
    bool cancelled = false;
    Pair pair;
    // Endings only: they are sent even when a collider has left the world since (not when it is
    // destroyed), so they hold the components themselves.
    Ref<Collider> refA, refB;
    Vec2 normal{0, 0};  // from a to b
    std::array<Vec2, 2> points{};
    int pointCount = 0;
    Vec2 velocityA{0, 0}, velocityB{0, 0};
  };

  bool pairLive(const Pair& p) const;
  void deliver(const Event& e, bool checkPair);
  template <int Kind>
  void deliverPair(Collider* a, Collider* b, const Event* e, const Pair* check);
  void sendStay(ShapeState& a, ShapeState& b);

  const CollisionMatrix& matrix_;
  std::vector<Event> stepEvents_;   // collected during the step
  std::vector<Event> nowEvents_;    // exits caused by disabling or destroying, sent at once
  std::vector<Event> dispatching_;  // the batch being sent (all but the stays)
  std::size_t dispatchIndex_ = 0;
  // Touching contacts with a trigger, for stays. While a batch is sent, ended ones leave a null
  // in place, so that the stays in flight keep their order.
  std::vector<b2Contact*> sensorTouching_;
  bool sendingBatch_ = false;
  bool sensorHoles_ = false;
  std::uint64_t changes_ = 0;
  bool sendingNow_ = false;
  bool inStep_ = false;
  bool silent_ = false;
};

}  // namespace tarvok::engine
