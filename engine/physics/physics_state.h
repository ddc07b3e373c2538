#pragma once
// What the physics module keeps for each body and collider in the world, shared by its parts: the
// sync (physics_sync.h) owns and updates these, contact delivery (contact_delivery.h) reads the
// collider slots of the contacts it sends, the queries read both.

#include <box2d/box2d.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/physics/geometry.h"
#include "platform/host.h"
#include "platform/physics.h"

namespace tarvok::engine {

class PhysicsSync;

inline b2Vec2 toB2(Vec2 v) { return {v.x, v.y}; }
inline Vec2 fromB2(const b2Vec2& v) { return {v.x, v.y}; }
constexpr float kDegreesPerRadian = 57.29578f;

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

struct ShapeState;

// What the step reads of a body comes first, in one cache line.
struct alignas(64) BodyState {
  Transform* transform = nullptr;  // the component's, which never changes
  BodyPtr body;
  PoseKey key;  // the fields seen was derived from
  bool hasMove = false;
  bool selfRelValid = false;
  bool massDirty = true;
  bool queued = false;      // in the sync's list of bodies to look at
  bool massQueued = false;  // in the sync's list of masses to work out
  PhysicsBody* component = nullptr;
  PhysicsSync* sync = nullptr;
  // The object's placement as last seen or written, to notice moves made by code.
  Affine2 seen;
  float seenZ = 0;
  Frame2 frame;                      // the body's frame this step
  Affine2 selfRel;                   // its own object's placement in that frame (scale and mirror)
  std::uint64_t selfRelVersion = 0;  // unique per computed selfRel
  Vec2 moveTarget{0, 0};
  Vec2 moveVelocity{0, 0};
  Vec2 keptVelocity{0, 0};
  std::vector<ShapeState*> shapes;  // the colliders it carries
};

// One collider's place in the world. Slots are pooled for the system's lifetime, so a contact
// event can hold a raw slot and its generation and find out cheaply whether both still stand.
// What the contact delivery reads comes first, in one cache line.
struct alignas(64) ShapeState {
  b2Fixture* fixture = nullptr;         // owned by anchor's body
  BodyState* owner = nullptr;           // null: static, on the static body of its region
  const SceneObject* object = nullptr;  // the component's, which never changes
  Transform* transform = nullptr;       // the component's, which never changes
  int layer = 0;
  std::uint32_t generation = 0;     // bumped whenever the fixture is recreated or dropped
  bool settingsDirty = true;        // a setting of the component changed since it was built
  bool ownerStale = true;           // a body may have come or gone above it since its owner was found
  bool ownerCheckedAtRoot = false;  // the object had no parent when its owner was looked up
  bool ownerIsSelf = false;         // the owner's body is on the collider's own object
  bool pending = false;             // attached, fixture not built yet
  bool queued = false;              // in the sync's list of colliders to look at
  Collider* component = nullptr;    // null while the slot is free
  PhysicsSync* sync = nullptr;
  PoseKey staticKey;  // static colliders: the transform's fields when last placed
  ColliderShape kind = ColliderShape::Box;
  b2Body* staticBody = nullptr;  // static colliders: the shared body of their region (the sync owns it)
  Frame2 staticFrame;            // that body's placement
  std::uint64_t staticRegion = 0;
  // What the fixture was built from; unchanged input costs nothing.
  ShapeDesc builtDesc;
  Affine2 builtRel;
  std::uint64_t builtRelVersion = 0;  // the owner's selfRelVersion builtRel came from, or 0
  bool builtTrigger = false;
  float builtFriction = -1, builtBounciness = -1;
};

// Pointers stored in Box2D user data.
inline ShapeState* shapeOf(const b2Fixture* f) {
  return reinterpret_cast<ShapeState*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}

}  // namespace tarvok::engine
