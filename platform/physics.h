#pragma once
// 2D physics: bodies, colliders, contacts and ray casts.
//
// One world unit is one metre. A collider belongs to the nearest PhysicsBody on its own object or
// up its hierarchy (several colliders make one compound body); without one it is static. Shapes
// follow their object's transform: position, parenting, scale, and the mirror of a 180° turn
// about y. Contacts are collected during the physics step and dispatched after it to the
// components of both colliders' objects, so any callback may create or destroy objects.
//
// The contact normal as reported to an object points from the other body into that object: a
// body landing on it from above gives (0, -1). See docs/physics.md for the exact rules.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/math.h"
#include "platform/registry.h"

namespace tarvok {

namespace engine {
class PhysicsSystem;
class PhysicsSync;
class ContactDelivery;
struct BodyState;
struct ShapeState;
}  // namespace engine

enum class BodyType { Dynamic, Kinematic, Static };
template <>
struct EnumNames<BodyType> {
  static constexpr std::array<std::pair<const char*, BodyType>, 3> table{
      {{"Dynamic", BodyType::Dynamic}, {"Kinematic", BodyType::Kinematic}, {"Static", BodyType::Static}}};
};

// A continuous force acts over the next physics step; an impulse changes momentum at once.
enum class ForceMode { Force, Impulse };

// ---------------------------------------------------------------------------------------------
class PhysicsBody : public Component {
 public:
  PhysicsBody();
  ~PhysicsBody() override;
  static void describe(TypeBuilder<PhysicsBody>& t);

  BodyType bodyType() const { return type_; }
  void setBodyType(BodyType type);
  bool isKinematic() const { return type_ == BodyType::Kinematic; }
  float gravityScale() const { return gravityScale_; }
  void setGravityScale(float scale);
  float mass() const { return mass_; }
  void setMass(float mass);
  bool fixedRotation() const { return fixedRotation_; }
  void setFixedRotation(bool fixed);
  float linearDamping() const { return linearDamping_; }
  void setLinearDamping(float damping);

  Vec2 velocity() const;
  void setVelocity(Vec2 v);
  // Degrees per second, counter-clockwise.
  float angularVelocity() const;
  void setAngularVelocity(float degreesPerSecond);
  // The body's place in the world as of the last step (or the last move by code).
  Vec2 position() const;

  void addForce(Vec2 force, ForceMode mode = ForceMode::Force);
  void addTorque(float torque, ForceMode mode = ForceMode::Force);
  // Moves the body to a world position over the coming physics step; contacts on the way act on
  // what it pushes. The velocity it had before the move is kept afterwards.
  void movePosition(Vec2 target);

 protected:
  void onEnable() override;
  void onDisable() override;
  // The physics components never listen to contacts themselves (which lets dispatch pass them by).
  void onTriggerEnter(Collider&) final {}
  void onTriggerStay(Collider&) final {}
  void onTriggerExit(Collider&) final {}
  void onCollisionBegin(const Collision&) final {}
  void onCollisionEnd(const Collision&) final {}

 private:
  friend class engine::PhysicsSystem;
  friend class engine::PhysicsSync;
  friend class engine::ContactDelivery;
  BodyType type_ = BodyType::Dynamic;
  float gravityScale_ = 1;
  float mass_ = 1;
  float linearDamping_ = 0;
  bool fixedRotation_ = false;
  // Kept while the body is out of the world (disabled, or between scenes).
  Vec2 velocity_{0, 0};
  float angularVelocity_ = 0;
  engine::BodyState* state_ = nullptr;  // owned by the physics system
};

// ---------------------------------------------------------------------------------------------
enum class ColliderShape { Box, Circle, Capsule };
enum class CapsuleDirection { Vertical, Horizontal };
template <>
struct EnumNames<CapsuleDirection> {
  static constexpr std::array<std::pair<const char*, CapsuleDirection>, 2> table{
      {{"Vertical", CapsuleDirection::Vertical}, {"Horizontal", CapsuleDirection::Horizontal}}};
};

class Collider : public Component {
 public:
  Collider();
  ~Collider() override;
  static void describe(TypeBuilder<Collider>& t);

  virtual ColliderShape shape() const = 0;

  // Offset and size are read by the next physics step; setting an unchanged value costs nothing.
  // Numbers beyond what physics handles are clamped, and not-a-number keeps the old value.
  Vec2 offset() const { return offset_; }
  void setOffset(Vec2 offset);
  bool isTrigger() const { return isTrigger_; }
  void setIsTrigger(bool trigger) { change(isTrigger_, trigger); }
  float friction() const { return friction_; }
  void setFriction(float f);
  float bounciness() const { return bounciness_; }
  void setBounciness(float b);

  // The body this collider belongs to as of the last step, or null when static.
  PhysicsBody* attachedBody() const;

  // What a contact's receiver asks of the other side: its layer, and a component of its object
  // or the nearest up its parents (the enemy that owns a hit area, say), in one call.
  bool onLayer(const LayerName& layer) const { return object().onLayer(layer); }
  template <class T>
  T* find() const {
    return object().getComponentInParent<T>();
  }
  // Whether a world point lies inside the shape as last built.
  bool overlapsPoint(Vec2 worldPoint) const;

 protected:
  void onEnable() override;
  void onDisable() override;
  // The physics components never listen to contacts themselves (which lets dispatch pass them by).
  void onTriggerEnter(Collider&) final {}
  void onTriggerStay(Collider&) final {}
  void onTriggerExit(Collider&) final {}
  void onCollisionBegin(const Collision&) final {}
  void onCollisionEnd(const Collision&) final {}

  // Every setting goes through here, so that the physics step can tell at a glance that none
  // changed since it last looked.
  template <class T>
  void change(T& field, T value) {
    if (field == value) return;
    field = value;
    settingsChanged();
  }

  Vec2 size_{1, 1};
  float radius_ = 0.5f;
  CapsuleDirection direction_ = CapsuleDirection::Vertical;

 private:
  friend class engine::PhysicsSystem;
  friend class engine::PhysicsSync;
  friend class engine::ContactDelivery;
  void settingsChanged();
  Vec2 offset_{0, 0};
  bool isTrigger_ = false;
  float friction_ = 0.4f;
  float bounciness_ = 0;
  engine::ShapeState* state_ = nullptr;  // owned by the physics system
};

class BoxCollider : public Collider {
 public:
  static void describe(TypeBuilder<BoxCollider>& t);
  ColliderShape shape() const override { return ColliderShape::Box; }
  Vec2 size() const { return size_; }
  void setSize(Vec2 size);
};

class CircleCollider : public Collider {
 public:
  static void describe(TypeBuilder<CircleCollider>& t);
  ColliderShape shape() const override { return ColliderShape::Circle; }
  float radius() const { return radius_; }
  void setRadius(float r);
};

// A box with half-circle ends along its direction.
class CapsuleCollider : public Collider {
 public:
  static void describe(TypeBuilder<CapsuleCollider>& t);
  ColliderShape shape() const override { return ColliderShape::Capsule; }
  Vec2 size() const { return size_; }
  void setSize(Vec2 size);
  CapsuleDirection direction() const { return direction_; }
  void setDirection(CapsuleDirection d) { change(direction_, d); }
};

// ---------------------------------------------------------------------------------------------
// A zone that pushes: every physics step, each dynamic body with a collider inside one of the
// trigger colliders of this object gets the continuous force `force` (once a step, however many of
// its colliders are inside). An air vent's lift, a current, a wind.
class ForceZone : public Component {
 public:
  Vec2 force{0, 0};
  static void describe(TypeBuilder<ForceZone>& t);

 protected:
  void physicsTick() override { pushed_.clear(); }
  void onTriggerStay(Collider& other) override;

 private:
  std::vector<PhysicsBody*> pushed_;  // this step's, kept for its capacity
};

// ---------------------------------------------------------------------------------------------
// What a collision begin or end tells one of the two objects.
struct Collision {
  Collider* collider = nullptr;     // the other collider
  PhysicsBody* body = nullptr;      // the other collider's body, null when it is static
  Collider* ownCollider = nullptr;  // this object's collider in the contact
  // From the other body into this object. Zero for a collision end.
  Vec2 normal{0, 0};
  // World contact points of the first touch (none for a collision end).
  std::array<Vec2, 2> points{};
  int pointCount = 0;
  // This object's velocity minus the other's, at the moment of the report.
  Vec2 relativeVelocity{0, 0};

  SceneObject& object() const { return collider->object(); }
  bool onLayer(const LayerName& layer) const { return collider->onLayer(layer); }
  template <class T>
  T* find() const {
    return collider->find<T>();
  }
};

// ---------------------------------------------------------------------------------------------
// A set of collision layers (indices 0..63 of the layer table).
class LayerMask {
 public:
  LayerMask() = default;
  explicit LayerMask(std::uint64_t bits) : bits_(bits) {}
  // Unknown names are left out: a mask of only unknown names finds nothing.
  static LayerMask named(std::initializer_list<std::string_view> names);
  static LayerMask everything() { return LayerMask(~std::uint64_t{0}); }
  bool contains(int layer) const { return layer >= 0 && layer < 64 && ((bits_ >> layer) & 1u); }
  LayerMask& add(int layer) {
    if (layer >= 0 && layer < 64) bits_ |= std::uint64_t{1} << layer;
    return *this;
  }
  std::uint64_t bits() const { return bits_; }

 private:
  std::uint64_t bits_ = 0;
};

struct RaycastHit {
  Collider* collider = nullptr;
  Vec2 point{0, 0};
  Vec2 normal{0, 0};
  float distance = 0;
  explicit operator bool() const { return collider != nullptr; }
};

// The first collider along the segment from origin, in direction (normalised here), for length,
// on one of the layers. Colliders that contain the origin are not reported; triggers are.
RaycastHit raycast(Vec2 origin, Vec2 direction, float length, LayerMask layers);
RaycastHit raycast(Vec2 origin, Vec2 direction, float length, std::initializer_list<std::string_view> layers);

// The gravity of the running scene's world; each scene starts with (0, -9.81).
Vec2 gravity();
void setGravity(Vec2 g);

}  // namespace tarvok
