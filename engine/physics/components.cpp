// The body and collider components: settings kept on the component, live state in the world.

#include <fmt/format.h>

#include <cmath>
#include <functional>

#include "engine/physics/limits.h"
#include "engine/physics/physics_system.h"

namespace tarvok {

using engine::PhysicsSystem;

namespace {

// May be null. Enabling, disabling and the destructors test for that, while code that has found
// state_ set uses the result directly.
PhysicsSystem* physics() { return PhysicsSystem::current(); }

namespace lim = engine::physics_limits;

// Setters for content files: a value outside the range refuses the file, where the setter used by
// code would clamp it.
template <class T>
std::function<void(T&, float)> loaded(void (T::*set)(float), float lo, float hi) {
  return [set, lo, hi](T& target, float v) {
    // Written as a negated "inside" test because NaN fails both comparisons and so is refused too;
    // "v < lo || v > hi" would let it through.
    if (!(v >= lo && v <= hi)) throw ContentError(fmt::format("a number from {:g} to {:g}, got {:g}", lo, hi, v));
    (target.*set)(v);
  };
}
template <class T>
std::function<void(T&, Vec2)> loaded(void (T::*set)(Vec2), float limit) {
  return [set, limit](T& target, Vec2 v) {
    // The limit holds for each part, not for the length: with a limit of 100, [100, 100] loads
    // although it is about 141 long. NaN in either part is refused.
    if (!(std::abs(v.x) <= limit && std::abs(v.y) <= limit))
      throw ContentError(
          fmt::format("a vector with parts from {:g} to {:g}, got [{:g}, {:g}]", -limit, limit, v.x, v.y));
    (target.*set)(v);
  };
}

}  // namespace

// --- PhysicsBody -----------------------------------------------------------------------------

PhysicsBody::PhysicsBody() = default;

// A component that is still attached must be taken out before its memory goes, since the system's
// state refers back to it.
PhysicsBody::~PhysicsBody() {
  if (state_)
    if (auto* p = physics()) p->detach(*this, false);
}

// The ranges given here are the ones the setters clamp to. Keep the two in step: with a wider
// range here, a file value would pass the check and then be changed silently by the setter.
void PhysicsBody::describe(TypeBuilder<PhysicsBody>& t) {
  t.property<BodyType>("bodyType", &PhysicsBody::bodyType, &PhysicsBody::setBodyType);
  t.property<float>("gravityScale", &PhysicsBody::gravityScale,
                    loaded(&PhysicsBody::setGravityScale, -lim::kMaxGravityScale, lim::kMaxGravityScale));
  t.property<float>("mass", &PhysicsBody::mass, loaded(&PhysicsBody::setMass, lim::kMinMass, lim::kMaxMass));
  t.property<bool>("fixedRotation", &PhysicsBody::fixedRotation, &PhysicsBody::setFixedRotation);
  t.property<float>("linearDamping", &PhysicsBody::linearDamping,
                    loaded(&PhysicsBody::setLinearDamping, 0, lim::kMaxDamping));
  t.property<Vec2>("velocity", &PhysicsBody::velocity, loaded(&PhysicsBody::setVelocity, lim::kMaxSpeed));
  t.property<float>("angularVelocity", &PhysicsBody::angularVelocity,
                    loaded(&PhysicsBody::setAngularVelocity, -lim::kMaxAngularSpeed, lim::kMaxAngularSpeed));
}

void PhysicsBody::onEnable() {
  if (auto* p = physics()) p->attach(*this);
}

void PhysicsBody::onDisable() {
  if (auto* p = physics()) p->detach(*this);
}

// The field is the lasting copy, so the type can be set before the body is in the world; an
// attached body also gets it applied now.
void PhysicsBody::setBodyType(BodyType type) {
  type_ = type;
  if (state_) physics()->applyBodySettings(*state_);
}

void PhysicsBody::setGravityScale(float scale) {
  scale = lim::keep(scale, -lim::kMaxGravityScale, lim::kMaxGravityScale, gravityScale_);
  gravityScale_ = scale;
  if (state_ && state_->body) {
    state_->body->SetGravityScale(scale);
    state_->body->SetAwake(true);  // a body resting in the air would otherwise never feel it
  }
}

void PhysicsBody::setMass(float mass) {
  mass_ = lim::keep(mass, lim::kMinMass, lim::kMaxMass, mass_);
  if (state_) {
    // Raised before applyBodySettings so that the call already sees that the mass has changed.
    state_->massDirty = true;
    physics()->applyBodySettings(*state_);
  }
}

void PhysicsBody::setFixedRotation(bool fixed) {
  fixedRotation_ = fixed;
  if (state_) physics()->applyBodySettings(*state_);
}

void PhysicsBody::setLinearDamping(float damping) {
  linearDamping_ = lim::keep(damping, 0, lim::kMaxDamping, linearDamping_);
  // Unlike a change of gravity scale, this needs no waking: damping only slows a body that is
  // already moving.
  if (state_ && state_->body) state_->body->SetLinearDamping(linearDamping_);
}

Vec2 PhysicsBody::velocity() const {
  // While a Box2D body exists, its velocity is the true one, since steps and contacts change it
  // without touching velocity_. The field answers when there is no body, and state_ alone does not
  // guarantee one.
  if (state_ && state_->body) {
    const b2Vec2 v = state_->body->GetLinearVelocity();
    return {v.x, v.y};
  }
  return velocity_;
}

void PhysicsBody::setVelocity(Vec2 v) {
  // The current value comes from velocity(), not from velocity_, which may be older than the last
  // step.
  v = lim::keep(v, lim::kMaxSpeed, velocity());
  velocity_ = v;
  if (state_ && state_->body) state_->body->SetLinearVelocity(engine::toB2(v));
}

float PhysicsBody::angularVelocity() const {
  // Box2D works in radians and this interface in degrees: setting 180 hands the body about 3.14,
  // and reading multiplies it back to 180.
  if (state_ && state_->body) return state_->body->GetAngularVelocity() * engine::kDegreesPerRadian;
  return angularVelocity_;
}

void PhysicsBody::setAngularVelocity(float degreesPerSecond) {
  degreesPerSecond = lim::keep(degreesPerSecond, -lim::kMaxAngularSpeed, lim::kMaxAngularSpeed, angularVelocity());
  angularVelocity_ = degreesPerSecond;
  if (state_ && state_->body) state_->body->SetAngularVelocity(degreesPerSecond / engine::kDegreesPerRadian);
}

Vec2 PhysicsBody::position() const {
  if (state_ && state_->body) {
    const b2Vec2 p = state_->body->GetPosition();
    return {p.x, p.y};
  }
  // Without a body the transform gives the place, with its z dropped.
  const Vec3 p = transform().position();
  return {p.x, p.y};
}

void PhysicsBody::addForce(Vec2 force, ForceMode mode) {
  if (!state_ || !state_->body) return;  // a body out of the world feels nothing
  force = lim::keep(force, lim::kMaxForce, Vec2{0, 0});
  physics()->flushPending();  // its colliders give it its mass and centre
  // A force acts over the next step and an impulse changes the velocity at once: on a dynamic body
  // of mass 2, an impulse of (4, 0) adds 2 to the x velocity, while the same force adds 2 per
  // second. The final argument wakes a sleeping body, which would otherwise ignore the push.
  if (mode == ForceMode::Force)
    state_->body->ApplyForceToCenter(engine::toB2(force), true);
  else
    state_->body->ApplyLinearImpulseToCenter(engine::toB2(force), true);
}

void PhysicsBody::addTorque(float torque, ForceMode mode) {
  if (!state_ || !state_->body) return;
  torque = lim::keep(torque, -lim::kMaxForce, lim::kMaxForce, 0);
  // Pending collider changes go in first because the colliders also decide the rotational inertia
  // that the torque works against.
  physics()->flushPending();
  if (mode == ForceMode::Force)
    state_->body->ApplyTorque(torque, true);
  else
    state_->body->ApplyAngularImpulse(torque, true);
}

// Records a target and reports the body to the sync; the body itself is not moved here, so
// position() still gives the old place right after the call. A second call before the target is
// used replaces the first.
void PhysicsBody::movePosition(Vec2 target) {
  if (!state_) return;
  state_->hasMove = true;
  state_->moveTarget = lim::keep(target, engine::kMaxCoordinate, position());
  state_->sync->bodyChanged(*state_);
}

// --- colliders -------------------------------------------------------------------------------

Collider::Collider() = default;

Collider::~Collider() {
  if (state_)
    if (auto* p = physics()) p->detach(*this, false);
}

void Collider::describe(TypeBuilder<Collider>& t) {
  t.property<Vec2>("offset", &Collider::offset, loaded(&Collider::setOffset, engine::kMaxCoordinate));
  t.property<bool>("isTrigger", &Collider::isTrigger, &Collider::setIsTrigger);
  t.property<float>("friction", &Collider::friction, loaded(&Collider::setFriction, 0, lim::kMaxFriction));
  t.property<float>("bounciness", &Collider::bounciness, loaded(&Collider::setBounciness, 0, lim::kMaxBounciness));
}

void BoxCollider::describe(TypeBuilder<BoxCollider>& t) {
  t.inherits<Collider>();
  t.property<Vec2>("size", &BoxCollider::size, loaded(&BoxCollider::setSize, lim::kMaxColliderSize));
}

void CircleCollider::describe(TypeBuilder<CircleCollider>& t) {
  t.inherits<Collider>();
  // Negative radii are within range because buildGeometry takes the absolute value: -0.5 gives the
  // same circle as 0.5.
  t.property<float>("radius", &CircleCollider::radius,
                    loaded(&CircleCollider::setRadius, -lim::kMaxColliderSize, lim::kMaxColliderSize));
}

void CapsuleCollider::describe(TypeBuilder<CapsuleCollider>& t) {
  t.inherits<Collider>();
  // Signs matter here, unlike for a box: a box of size -2 is built as 2, but capsuleOutline raises
  // a negative part to the smallest extent.
  t.property<Vec2>("size", &CapsuleCollider::size, loaded(&CapsuleCollider::setSize, lim::kMaxColliderSize));
  t.property<CapsuleDirection>("direction", &CapsuleCollider::direction, &CapsuleCollider::setDirection);
}

void Collider::onEnable() {
  if (auto* p = physics()) p->attach(*this);
}

void Collider::onDisable() {
  if (auto* p = physics()) p->detach(*this);
}

// These setters hand change() both the field and the limited value, so the limit is applied before
// the new value is compared or stored.
void Collider::setOffset(Vec2 offset) { change(offset_, lim::keep(offset, engine::kMaxCoordinate, offset_)); }
void Collider::setFriction(float f) { change(friction_, lim::keep(f, 0, lim::kMaxFriction, friction_)); }
void Collider::setBounciness(float b) { change(bounciness_, lim::keep(b, 0, lim::kMaxBounciness, bounciness_)); }
void BoxCollider::setSize(Vec2 size) { change(size_, lim::keep(size, lim::kMaxColliderSize, size_)); }
void CircleCollider::setRadius(float r) {
  change(radius_, lim::keep(r, -lim::kMaxColliderSize, lim::kMaxColliderSize, radius_));
}
void CapsuleCollider::setSize(Vec2 size) { change(size_, lim::keep(size, lim::kMaxColliderSize, size_)); }

// Only marks the shape as changed. Code that needs the up-to-date fixture calls flushPending
// first, as attachedBody and overlapsPoint do. A collider outside the world has nothing to mark.
void Collider::settingsChanged() {
  if (state_) state_->sync->shapeChanged(*state_);
}

PhysicsBody* Collider::attachedBody() const {
  // Waiting changes are applied first so that the answer fits the current settings; a collider
  // without state has none waiting.
  if (state_) physics()->flushPending();
  return PhysicsSystem::bodyOf(*this);
}

bool Collider::overlapsPoint(Vec2 worldPoint) const {
  if (state_) physics()->flushPending();
  // The fixture is looked up after the flush, which may have made or replaced it. A collider
  // without one contains no point.
  return state_ && state_->fixture && state_->fixture->TestPoint(engine::toB2(worldPoint));
}

// --- queries ---------------------------------------------------------------------------------

LayerMask LayerMask::named(std::initializer_list<std::string_view> names) {
  LayerMask m;
  for (std::string_view n : names) m.add(layerNamed(n));
  return m;
}

RaycastHit raycast(Vec2 origin, Vec2 direction, float length, LayerMask layers) {
  auto* p = physics();
  // A ray from nowhere hits nothing; one from far away starts at the edge of the world.
  if (!p || !std::isfinite(origin.x) || !std::isfinite(origin.y)) return RaycastHit{};
  // The larger part is used instead of the length, whose squares could overflow: (3e30, 4e30) is
  // divided by 4e30 and becomes (0.75, 1). A zero direction has no span and hits nothing.
  const float span = std::max(std::abs(direction.x), std::abs(direction.y));
  if (!std::isfinite(span) || !(span > 0)) return RaycastHit{};
  direction /= span;  // so that its length cannot overflow
  origin = lim::keep(origin, engine::kMaxCoordinate, origin);
  // The cap turns an infinite length into a finite one without shortening a useful ray: the
  // diagonal of the whole coordinate range is about 2.83 times kMaxCoordinate, less than 4.
  return p->raycast(origin, direction, std::min(length, 4 * engine::kMaxCoordinate), layers);
}

RaycastHit raycast(Vec2 origin, Vec2 direction, float length, std::initializer_list<std::string_view> layers) {
  return raycast(origin, direction, length, LayerMask::named(layers));
}

Vec2 gravity() {
  auto* p = physics();
  // The default answers when no physics system is running.
  return p ? p->gravity() : Vec2{0, -9.81f};
}

void setGravity(Vec2 g) {
  // Without a system the call has no effect and the value is not remembered, so gravity() goes on
  // giving its default.
  if (auto* p = physics()) p->setGravity(lim::keep(g, lim::kMaxGravity, p->gravity()));
}

}  // namespace tarvok

// --- ForceZone -------------------------------------------------------------------------------

namespace tarvok {

// A plain field without a range check; addForce limits the value when it is used.
void ForceZone::describe(TypeBuilder<ForceZone>& t) { t.field("force", &ForceZone::force); }

// Stays arrive per pair of touching colliders, so a body with two colliders in the zone is
// reported twice. pushed_ holds the bodies already served, so that the second report adds no
// second push. A body is skipped for as long as it is listed, so the list must be emptied before
// it can be pushed again.
void ForceZone::onTriggerStay(Collider& other) {
  PhysicsBody* body = other.attachedBody();
  // Static and kinematic bodies do not respond to forces, so they are left out of the list as
  // well.
  if (!body || body->bodyType() != BodyType::Dynamic) return;
  // Entries are compared by address and not dereferenced here.
  for (PhysicsBody* b : pushed_)
    if (b == body) return;
  pushed_.push_back(body);
  body->addForce(force);
}

}  // namespace tarvok
