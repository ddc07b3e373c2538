/*
 * Drives a kinematic body from physicsTick towards realTarget, which swaps between `target` and
 * `origin` as either end comes near. onStart fixes both ends from the starting position. The
 * collision handlers record or forget the hero's body, and the tick gives that body the platform's
 * own step while it is still.
 */
#include "props/platform_move_physics.h"

#include <fmt/format.h>

#include "platform/application.h"
#include "player/player_controller.h"
#include "props/prop_contacts.h"

namespace tarvok {

namespace {
constexpr float kStill = 0.00001f;  // a velocity closer than this to zero counts as standing still

Vec2 flat(Vec3 v) { return {v.x, v.y}; }
}  // namespace

void PlatformMovePhysics::describe(TypeBuilder<PlatformMovePhysics>& t) {
  TARVOK_FIELDS(t, xDisplacement, speed);
  TARVOK_STATE(t, origin, target, realTarget, playerRigidbody2D);
  t.check(&PlatformMovePhysics::check);
}

void PlatformMovePhysics::check(const PlatformMovePhysics& p) {
  // At 0.02 s a tick, a speed of 9 steps 0.18 and passes, while 10 steps 0.2 and is refused. The
  // negated tests below also refuse NaN.
  const float step = p.speed * Application::kFixedStep;
  // Below by more than rounding: 10 units a second steps 0.2 exactly.
  if (!(p.speed >= 0) || !(step < kMaxStep - 1e-6f))
    throw ContentError(fmt::format("a speed of 0 or more whose step per physics tick (speed x {} s) stays below {} "
                                   "units, not {} (a step of {} units)",
                                   Application::kFixedStep, kMaxStep, p.speed, step),
                       "/speed");
}

void PlatformMovePhysics::onStart() {
  origin = transform().position();
  target = origin + Vec3(xDisplacement, 0, 0);
  realTarget = target;
  myRigidbody = getComponent<PhysicsBody>();
}

void PlatformMovePhysics::physicsTick() {
  if (!myRigidbody) return;
  const Vec3 here = transform().position();
  const Vec2 toTarget = flat(realTarget) - flat(here);
  const float distance = glm::length(toTarget);
  // At zero distance the direction is zero, since dividing would give NaN.
  const Vec2 dir = distance > 0 ? toTarget / distance : Vec2(0, 0);
  const Vec2 step = dir * speed * app().fixedDeltaTime();
  // From 0.11 short of `target`, a 0.18 step lands 0.07 past it, still inside the 0.1 window, so
  // the next tick sets realTarget to the origin.
  myRigidbody->movePosition(flat(here) + step);
  if (playerRigidbody2D && glm::length(playerRigidbody2D->velocity()) < kStill)
    playerRigidbody2D->movePosition(playerRigidbody2D->position() + step);
  // Where it stood when this tick began; the start wins when both ends are this close.
  if (glm::distance(flat(here), flat(target)) < kArrival) realTarget = origin;
  if (glm::distance(flat(here), flat(origin)) < kArrival) realTarget = target;
}

void PlatformMovePhysics::onCollisionBegin(const Collision& collision) {
  if (!LandedOnTop(collision)) return;
  if (!collision.object().getComponent<PlayerController>()) return;
  playerRigidbody2D = collision.body;
  playerTransform = &collision.object().transform();
}

void PlatformMovePhysics::onCollisionEnd(const Collision& collision) {
  // Forgetting the body ends the ride when the contact does.
  if (collision.object().getComponent<PlayerController>()) playerRigidbody2D = nullptr;
}

}  // namespace tarvok
