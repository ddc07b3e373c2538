// The body and collider components: settings kept on the component, live state in the world.

#include <cmath>

#include "engine/physics/physics_system.h"

namespace tarvok {

using engine::PhysicsSystem;

namespace {

constexpr float kDegrees = 57.29578f;

PhysicsSystem* physics() { return PhysicsSystem::current(); }

b2Vec2 toB2(Vec2 v) { return {v.x, v.y}; }

}  // namespace

// --- PhysicsBody -----------------------------------------------------------------------------

PhysicsBody::PhysicsBody() = default;

PhysicsBody::~PhysicsBody() {
  if (state_)
    if (auto* p = physics()) p->detach(*this, false);
}

void PhysicsBody::describe(TypeBuilder<PhysicsBody>& t) {
  t.property<BodyType>("bodyType", &PhysicsBody::bodyType, &PhysicsBody::setBodyType);
  t.property<float>("gravityScale", &PhysicsBody::gravityScale, &PhysicsBody::setGravityScale);
  t.property<float>("mass", &PhysicsBody::mass, &PhysicsBody::setMass);
  t.property<bool>("fixedRotation", &PhysicsBody::fixedRotation, &PhysicsBody::setFixedRotation);
  t.property<float>("linearDamping", &PhysicsBody::linearDamping, &PhysicsBody::setLinearDamping);
  t.property<Vec2>("velocity", &PhysicsBody::velocity, &PhysicsBody::setVelocity);
  t.property<float>("angularVelocity", &PhysicsBody::angularVelocity, &PhysicsBody::setAngularVelocity);
}

void PhysicsBody::onEnable() {
  if (auto* p = physics()) p->attach(*this);
}

void PhysicsBody::onDisable() {
  if (auto* p = physics()) p->detach(*this);
}

void PhysicsBody::setBodyType(BodyType type) {
  type_ = type;
  if (state_) physics()->applyBodySettings(*state_);
}

void PhysicsBody::setGravityScale(float scale) {
  gravityScale_ = scale;
  if (state_ && state_->body) {
    state_->body->SetGravityScale(scale);
    state_->body->SetAwake(true);  // a body resting in the air would otherwise never feel it
  }
}

void PhysicsBody::setMass(float mass) {
  mass_ = mass;
  if (state_) {
    state_->massDirty = true;
    physics()->applyBodySettings(*state_);
  }
}

void PhysicsBody::setFixedRotation(bool fixed) {
  fixedRotation_ = fixed;
  if (state_) physics()->applyBodySettings(*state_);
}

void PhysicsBody::setLinearDamping(float damping) {
  linearDamping_ = damping;
  if (state_ && state_->body) state_->body->SetLinearDamping(damping);
}

Vec2 PhysicsBody::velocity() const {
  if (state_ && state_->body) {
    const b2Vec2 v = state_->body->GetLinearVelocity();
    return {v.x, v.y};
  }
  return velocity_;
}

void PhysicsBody::setVelocity(Vec2 v) {
  velocity_ = v;
  if (state_ && state_->body) state_->body->SetLinearVelocity(toB2(v));
}

float PhysicsBody::angularVelocity() const {
  if (state_ && state_->body) return state_->body->GetAngularVelocity() * kDegrees;
  return angularVelocity_;
}

void PhysicsBody::setAngularVelocity(float degreesPerSecond) {
  angularVelocity_ = degreesPerSecond;
  if (state_ && state_->body) state_->body->SetAngularVelocity(degreesPerSecond / kDegrees);
}

Vec2 PhysicsBody::position() const {
  if (state_ && state_->body) {
    const b2Vec2 p = state_->body->GetPosition();
    return {p.x, p.y};
  }
  const Vec3 p = transform().position();
  return {p.x, p.y};
}

void PhysicsBody::addForce(Vec2 force, ForceMode mode) {
  if (!state_ || !state_->body) return;  // a body out of the world feels nothing
  physics()->flushPending();             // its colliders give it its mass and centre
  if (mode == ForceMode::Force)
    state_->body->ApplyForceToCenter(toB2(force), true);
  else
    state_->body->ApplyLinearImpulseToCenter(toB2(force), true);
}

void PhysicsBody::addTorque(float torque, ForceMode mode) {
  if (!state_ || !state_->body) return;
  physics()->flushPending();
  if (mode == ForceMode::Force)
    state_->body->ApplyTorque(torque, true);
  else
    state_->body->ApplyAngularImpulse(torque, true);
}

void PhysicsBody::movePosition(Vec2 target) {
  if (!state_) return;
  state_->hasMove = true;
  state_->moveTarget = target;
  state_->sync->bodyChanged(*state_);
}

// --- colliders -------------------------------------------------------------------------------

Collider::Collider() = default;

Collider::~Collider() {
  if (state_)
    if (auto* p = physics()) p->detach(*this, false);
}

void Collider::describe(TypeBuilder<Collider>& t) {
  t.property<Vec2>("offset", &Collider::offset, &Collider::setOffset);
  t.property<bool>("isTrigger", &Collider::isTrigger, &Collider::setIsTrigger);
  t.property<float>("friction", &Collider::friction, &Collider::setFriction);
  t.property<float>("bounciness", &Collider::bounciness, &Collider::setBounciness);
}

void BoxCollider::describe(TypeBuilder<BoxCollider>& t) {
  t.inherits<Collider>();
  t.property<Vec2>("size", &BoxCollider::size, &BoxCollider::setSize);
}

void CircleCollider::describe(TypeBuilder<CircleCollider>& t) {
  t.inherits<Collider>();
  t.property<float>("radius", &CircleCollider::radius, &CircleCollider::setRadius);
}

void CapsuleCollider::describe(TypeBuilder<CapsuleCollider>& t) {
  t.inherits<Collider>();
  t.property<Vec2>("size", &CapsuleCollider::size, &CapsuleCollider::setSize);
  t.property<CapsuleDirection>("direction", &CapsuleCollider::direction, &CapsuleCollider::setDirection);
}

void Collider::onEnable() {
  if (auto* p = physics()) p->attach(*this);
}

void Collider::onDisable() {
  if (auto* p = physics()) p->detach(*this);
}

void Collider::settingsChanged() {
  if (state_) state_->sync->shapeChanged(*state_);
}

PhysicsBody* Collider::attachedBody() const {
  if (state_) physics()->flushPending();
  return PhysicsSystem::bodyOf(*this);
}

bool Collider::overlapsPoint(Vec2 worldPoint) const {
  if (state_) physics()->flushPending();
  return state_ && state_->fixture && state_->fixture->TestPoint(toB2(worldPoint));
}

// --- queries ---------------------------------------------------------------------------------

LayerMask LayerMask::named(std::initializer_list<std::string_view> names) {
  LayerMask m;
  for (std::string_view n : names) m.add(layerNamed(n));
  return m;
}

RaycastHit raycast(Vec2 origin, Vec2 direction, float length, LayerMask layers) {
  auto* p = physics();
  return p ? p->raycast(origin, direction, length, layers) : RaycastHit{};
}

RaycastHit raycast(Vec2 origin, Vec2 direction, float length, std::initializer_list<std::string_view> layers) {
  return raycast(origin, direction, length, LayerMask::named(layers));
}

Vec2 gravity() {
  auto* p = physics();
  return p ? p->gravity() : Vec2{0, -9.81f};
}

void setGravity(Vec2 g) {
  if (auto* p = physics()) p->setGravity(g);
}

}  // namespace tarvok

namespace tarvok {

void ContactCall::describe(TypeBuilder<ContactCall>& t) {
  TARVOK_FIELDS(t, tag, method, once);
  TARVOK_STATE(t, done);
}

void ContactCall::onTriggerEnter(Collider& other) {
  if ((once && done) || method.empty() || !other.object().compareTag(tag)) return;
  for (const auto& c : other.object().components()) {
    if (c->callMethod(method)) {
      done = true;
      return;
    }
  }
}

}  // namespace tarvok
