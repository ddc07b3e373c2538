#include "engine/physics/physics_system.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>

#include "engine/content/content_loader.h"
#include "engine/host/host_access.h"
#include "platform/log.h"

namespace tarvok::engine {

namespace {

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

b2Vec2 toB2(Vec2 v) { return {v.x, v.y}; }
Vec2 fromB2(const b2Vec2& v) { return {v.x, v.y}; }

bool near(float a, float b, float eps) { return std::abs(a - b) <= eps; }
// Placements read back from a transform differ from what was written by rounding only.
bool samePlacement(const Affine2& x, const Affine2& y) {
  constexpr float kLinear = 1e-5f;
  const float kMove = 1e-5f * (1 + std::max(std::abs(x.tx), std::abs(x.ty)));
  return near(x.a, y.a, kLinear) && near(x.b, y.b, kLinear) && near(x.c, y.c, kLinear) && near(x.d, y.d, kLinear) &&
         near(x.tx, y.tx, kMove) && near(x.ty, y.ty, kMove);
}

b2BodyType toB2(BodyType t) {
  switch (t) {
    case BodyType::Kinematic:
      return b2_kinematicBody;
    case BodyType::Static:
      return b2_staticBody;
    case BodyType::Dynamic:
      break;
  }
  return b2_dynamicBody;
}

void setPolygon(b2PolygonShape& p, const ShapeGeometry& g) {
  p.m_count = g.count;
  Vec2 centroid{0, 0};
  for (int i = 0; i < g.count; ++i) {
    p.m_vertices[i] = toB2(g.vertices[i]);
    centroid += g.vertices[i];
  }
  // Our outlines are centrally symmetric, so the vertex mean is the centroid.
  p.m_centroid = toB2(centroid / static_cast<float>(g.count));
  for (int i = 0; i < g.count; ++i) {
    const b2Vec2 e = p.m_vertices[(i + 1) % g.count] - p.m_vertices[i];
    b2Vec2 n(e.y, -e.x);
    n.Normalize();
    p.m_normals[i] = n;
  }
}

}  // namespace

// Two colliders as they stood when an event was made; the pair is live while both slots keep
// their generations.
struct PhysicsSystem::Pair {
  ShapeState* a = nullptr;
  ShapeState* b = nullptr;
  std::uint32_t genA = 0, genB = 0;
};

struct PhysicsSystem::Event {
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

class PhysicsSystem::Listener : public b2ContactListener, public b2ContactFilter {
 public:
  explicit Listener(PhysicsSystem& s) : s_(s) {}
  void BeginContact(b2Contact* c) override { s_.onBegin(c); }
  void EndContact(b2Contact* c) override { s_.onEnd(c); }
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override { return s_.shouldCollide(a, b); }

 private:
  PhysicsSystem& s_;
};

PhysicsSystem::PhysicsSystem(Runtime& runtime) : runtime_(runtime), listener_(std::make_unique<Listener>(*this)) {
  stepEvents_.reserve(256);
  nowEvents_.reserve(64);
  dispatching_.reserve(256);
  sensorTouching_.reserve(128);
}

namespace {
struct CurrentPhysics {
  const Runtime* runtime = nullptr;
  PhysicsSystem* system = nullptr;
} gCurrentPhysics;
}  // namespace

PhysicsSystem* PhysicsSystem::current() {
  if (!Runtime::exists()) return nullptr;
  Runtime& r = Runtime::current();
  if (gCurrentPhysics.runtime == &r) return gCurrentPhysics.system;
  PhysicsSystem* p = r.system<PhysicsSystem>();
  if (p) gCurrentPhysics = {&r, p};
  return p;
}

PhysicsSystem::~PhysicsSystem() {
  if (gCurrentPhysics.system == this) gCurrentPhysics = {};
  for (ShapeState* s : shapes_) s->component->state_ = nullptr;
  for (auto& b : bodies_) b->component->state_ = nullptr;
  releaseWorld();
}

// --- world lifetime --------------------------------------------------------------------------

b2World& PhysicsSystem::ensureWorld() {
  if (!world_) {
    if (!matrixLoaded_) loadMatrix();
    world_ = std::make_unique<b2World>(toB2(gravity_));
    world_->SetContactListener(listener_.get());
    world_->SetContactFilter(listener_.get());
  }
  return *world_;
}

void PhysicsSystem::releaseWorld() {
  if (!world_) return;
  world_->SetContactListener(nullptr);  // leaving a scene reports no exits
  for (ShapeState* s : shapes_) {
    s->fixture = nullptr;
    s->staticBody.reset();
    s->staticKey.valid = false;
    s->generation = nextGeneration_++;
  }
  ++changes_;
  for (auto& b : bodies_) {
    if (b->body) {
      b->component->velocity_ = fromB2(b->body->GetLinearVelocity());
      b->component->angularVelocity_ = b->body->GetAngularVelocity() * 57.29578f;
    }
    b->body.reset();
    b->key.valid = false;
    invalidateSelfRel(*b);
    b->hasMove = false;
  }
  sensorTouching_.clear();
  stepEvents_.clear();
  world_.reset();
}

void PhysicsSystem::sceneUnloading() {
  releaseWorld();
  gravity_ = Vec2{0, -9.81f};
}

void PhysicsSystem::sceneLoaded() {
  const Json& settings = runtime_.sceneSettings();
  if (settings.is_object() && settings.contains("gravity")) {
    const Json& g = settings["gravity"];
    if (g.is_array() && g.size() == 2 && g[0].is_number() && g[1].is_number())
      setGravity({g[0].get<float>(), g[1].get<float>()});
    else
      logError("physics", "scene \"{}\": at \"/settings/gravity\": expected [x, y] numbers; using (0, -9.81)",
               runtime_.activeScene().name());
  }
  // Persistent objects' bodies come back into the new world at once, so queries work in onStart.
  ensureWorld();
  syncIn();
  dispatchNow();
}

void PhysicsSystem::setGravity(Vec2 g) {
  gravity_ = g;
  if (world_) world_->SetGravity(toB2(g));
}

void PhysicsSystem::setCollisionMatrix(const CollisionMatrix& m) {
  matrix_ = m;
  matrixLoaded_ = true;
  if (!world_) return;
  for (ShapeState* s : shapes_)
    if (s->fixture) s->fixture->Refilter();
}

void PhysicsSystem::loadMatrix() {
  matrixLoaded_ = true;
  const auto file = runtime_.config().contentRoot / "layers.json";
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return;  // every layer touches every layer
  try {
    matrix_ = CollisionMatrix::fromJson(ContentLoader::readJson(file), runtime_.layers());
  } catch (const ContentError& e) {
    logError("physics", "{}: at \"{}\": expected {}; every layer collides with every layer", file.string(), e.pointer(),
             e.expected());
  } catch (const std::exception& e) {
    logError("physics", "{}; every layer collides with every layer", e.what());
  }
}

// --- bodies and colliders --------------------------------------------------------------------

void PhysicsSystem::attach(PhysicsBody& component) {
  if (component.state_) return;
  auto state = std::make_unique<BodyState>();
  state->component = &component;
  state->transform = &component.transform();
  BodyState& s = *state;
  component.state_ = &s;
  bodies_.push_back(std::move(state));
  bodyByObject_[&component.object()] = &s;
  ++ownerEpoch_;
  createBody(s);
  // Colliders already on this object or below it join the body now, so that its mass is right
  // for forces applied before the next step. Those not built yet are built on it directly.
  bindPending();
  for (ShapeState* shape : shapes_) {
    for (const Transform* t = &shape->component->transform(); t; t = t->parent()) {
      if (&t->object() != &component.object()) continue;
      bindShape(*shape);
      break;
    }
  }
  if (s.massDirty) updateMass(s);
  dispatchNow();
}

void PhysicsSystem::createBody(BodyState& s) {
  b2World& w = ensureWorld();
  PhysicsBody& c = *s.component;
  const glm::mat4 m = c.transform().localToWorldMatrix();
  s.seen = affineFromMatrix(m);
  s.key.take(c.transform());
  s.seenZ = m[3][2];
  s.frame = rigidPart(s.seen);
  invalidateSelfRel(s);
  b2BodyDef def;
  def.type = toB2(c.type_);
  def.position = toB2(s.frame.position);
  def.angle = s.frame.angle;
  def.linearVelocity = toB2(c.velocity_);
  def.angularVelocity = c.angularVelocity_ / 57.29578f;
  def.gravityScale = c.gravityScale_;
  def.fixedRotation = c.fixedRotation_;
  def.linearDamping = c.linearDamping_;
  def.userData.pointer = reinterpret_cast<std::uintptr_t>(&s);
  s.body = BodyPtr(w.CreateBody(&def), BodyDeleter{&w});
  s.massDirty = true;
}

void PhysicsSystem::detach(PhysicsBody& component, bool report) {
  BodyState* s = component.state_;
  if (!s) return;
  if (s->body) {
    component.velocity_ = fromB2(s->body->GetLinearVelocity());
    component.angularVelocity_ = s->body->GetAngularVelocity() * 57.29578f;
  }
  // Its colliders move to the next body up, or become static, at the next step.
  for (ShapeState* shape : shapes_) {
    if (shape->owner != s) continue;
    dropFixture(*shape, report);
    shape->owner = nullptr;
  }
  silent_ = !report;
  s->body.reset();
  silent_ = false;
  bodyByObject_.erase(&component.object());
  component.state_ = nullptr;
  ++ownerEpoch_;
  std::erase_if(bodies_, [s](const auto& b) { return b.get() == s; });
  if (report) dispatchNow();
}

void PhysicsSystem::attach(Collider& component) {
  if (component.state_) return;
  ShapeState* slot;
  if (freeShapes_.empty()) {
    shapePool_.push_back(std::make_unique<ShapeState>());
    slot = shapePool_.back().get();
    slot->generation = nextGeneration_++;
  } else {
    slot = freeShapes_.back();
    freeShapes_.pop_back();
  }
  ShapeState& s = *slot;
  s.component = &component;
  s.object = &component.object();
  s.transform = &component.transform();
  s.kind = component.shape();
  s.pending = true;
  component.state_ = &s;
  shapes_.push_back(&s);
  anyPending_ = true;
  ensureWorld();
}

void PhysicsSystem::detach(Collider& component, bool report) {
  ShapeState* s = component.state_;
  if (!s) return;
  BodyState* owner = s->owner;
  dropFixture(*s, report);
  silent_ = !report;
  s->staticBody.reset();
  silent_ = false;
  component.state_ = nullptr;
  releaseShape(*s);
  if (owner) owner->massDirty = true;
  if (report) dispatchNow();
}

void PhysicsSystem::releaseShape(ShapeState& s) {
  std::erase(shapes_, &s);
  s = ShapeState{};
  s.generation = nextGeneration_++;
  ++changes_;
  freeShapes_.push_back(&s);
}

void PhysicsSystem::bindPending() {
  anyPending_ = false;
  bool bound = false;
  for (ShapeState* s : shapes_) {
    if (!s->pending) continue;
    s->pending = false;
    bindShape(*s);
    bound = true;
  }
  if (!bound) return;
  for (auto& bp : bodies_)
    if (bp->massDirty) updateMass(*bp);
}

void PhysicsSystem::applyBodySettings(BodyState& s) {
  if (!s.body) return;
  const PhysicsBody& c = *s.component;
  b2Body& b = *s.body;
  if (b.GetType() != toB2(c.type_)) {
    b.SetType(toB2(c.type_));
    s.massDirty = true;
  }
  b.SetGravityScale(c.gravityScale_);
  b.SetLinearDamping(c.linearDamping_);
  if (b.IsFixedRotation() != c.fixedRotation_) {
    b.SetFixedRotation(c.fixedRotation_);
    s.massDirty = true;
  }
  if (s.massDirty) updateMass(s);
}

void PhysicsSystem::updateMass(BodyState& s) {
  s.massDirty = false;
  if (!s.body || s.body->GetType() != b2_dynamicBody) return;
  b2Body& b = *s.body;
  b.ResetMassData();
  b2MassData md;
  b.GetMassData(&md);
  const float mass = std::max(s.component->mass_, 1e-4f);
  // Box2D gives a body with no solid shape a mass of 1 and no inertia; scale to the set mass.
  const float scale = md.mass > 0 ? mass / md.mass : 1;
  md.I *= scale;
  md.mass = mass;
  b.SetMassData(&md);
}

BodyState* PhysicsSystem::findOwner(const SceneObject& object) const {
  for (const Transform* t = &object.transform(); t; t = t->parent()) {
    auto it = bodyByObject_.find(&t->object());
    if (it != bodyByObject_.end()) return it->second;
  }
  return nullptr;
}

void PhysicsSystem::dropFixture(ShapeState& s, bool report) {
  if (!s.fixture) return;
  b2Body* body = s.fixture->GetBody();
  silent_ = !report;
  body->DestroyFixture(s.fixture);
  silent_ = false;
  s.fixture = nullptr;
  s.generation = nextGeneration_++;
  ++changes_;
  if (s.owner) s.owner->massDirty = true;
}

// The usual case at a step: same owner, same placement, same settings. Anything else goes
// through bindShape, which compares as it always has. Reads only the slot and the object.
bool PhysicsSystem::shapeUnchanged(const ShapeState& s, bool relSettled) const {
  if (!s.fixture || s.settingsDirty || s.ownerEpoch != ownerEpoch_) return false;
  if (const BodyState* o = s.owner) {
    if (!s.ownerIsSelf) return false;
    if (!relSettled && (!o->selfRelValid || s.builtRelVersion != o->selfRelVersion)) return false;
  } else if (!s.ownerCheckedAtRoot || !s.staticKey.same(*s.transform)) {
    return false;
  }
  return s.object->layer() == s.layer;
}

// Places or rebuilds one collider's fixture from its component and transform. Called for every
// collider at every step, so the usual case (nothing changed) must stay a handful of compares.
void PhysicsSystem::bindShape(ShapeState& s) {
  Collider& c = *s.component;
  const SceneObject& object = c.object();
  const Transform& t = c.transform();
  // Owner: the nearest body up the hierarchy. Without a new or departed body anywhere (the
  // epoch), a body on the collider's own object stays its owner, and so does "none" for an
  // object that was and still is at the scene root.
  const bool ownerSure = s.ownerEpoch == ownerEpoch_ && ((s.owner && &s.owner->component->object() == &object) ||
                                                         (!s.owner && s.ownerCheckedAtRoot && !t.parent()));
  if (!ownerSure) {
    BodyState* owner = findOwner(object);
    s.ownerEpoch = ownerEpoch_;
    s.ownerCheckedAtRoot = !t.parent();
    if (owner != s.owner) {
      dropFixture(s, true);
      s.staticBody.reset();
      s.staticKey.valid = false;
      s.owner = owner;
      s.ownerIsSelf = owner && &owner->component->object() == &object;
    }
  }

  b2Body* anchor = nullptr;
  Affine2 rel;
  std::uint64_t relVersion = 0;
  bool placed = false;  // rel is known to be what the fixture was built from
  if (BodyState* o = s.owner) {
    if (!o->body) createBody(*o);
    anchor = o->body.get();
    if (&o->component->object() == &object) {
      if (!o->selfRelValid) {
        o->selfRel = relativeTo(o->frame, o->seen);
        o->selfRelValid = true;
        o->selfRelVersion = ++relVersion_;
      }
      rel = o->selfRel;
      relVersion = o->selfRelVersion;
      placed = s.fixture && s.builtRelVersion == relVersion;
    } else {
      rel = relativeTo(o->frame, affineFromMatrix(t.localToWorldMatrix()));
    }
  } else if (s.staticBody && s.fixture && s.staticKey.same(t)) {
    anchor = s.staticBody.get();
    placed = true;  // same fields as when last placed, so the same placement
  } else {
    const Affine2 w = affineFromMatrix(t.localToWorldMatrix());
    const Frame2 f = rigidPart(w);
    if (!s.staticBody) {
      b2BodyDef def;
      def.type = b2_staticBody;
      def.position = toB2(f.position);
      def.angle = f.angle;
      s.staticBody = BodyPtr(world_->CreateBody(&def), BodyDeleter{world_.get()});
      s.staticSeen = w;
    } else if (!samePlacement(w, s.staticSeen)) {
      s.staticBody->SetTransform(toB2(f.position), f.angle);
      s.staticSeen = w;
    }
    s.staticKey.take(t);
    anchor = s.staticBody.get();
    rel = relativeTo(f, s.staticSeen);
  }

  ShapeDesc desc;
  desc.kind = s.kind;
  desc.offset = c.offset_;
  desc.size = c.size_;
  desc.radius = c.radius_;
  desc.direction = c.direction_;
  if (!placed && s.fixture && samePlacement(rel, s.builtRel)) {
    placed = true;
    if (relVersion) s.builtRelVersion = relVersion;  // rounding only: no need to compare again
  }
  if (!s.fixture || !placed || !(desc == s.builtDesc))
    rebuildFixture(s, *anchor, desc, placed ? s.builtRel : rel, relVersion);
  const bool trigger = c.isTrigger_;
  if (trigger != s.builtTrigger) {
    s.fixture->SetSensor(trigger);
    s.fixture->SetDensity(trigger ? 0.0f : 1.0f);
    s.builtTrigger = trigger;
    if (s.owner) s.owner->massDirty = true;
  }
  if (c.friction_ != s.builtFriction) {
    s.fixture->SetFriction(c.friction_);
    s.builtFriction = c.friction_;
  }
  if (c.bounciness_ != s.builtBounciness) {
    s.fixture->SetRestitution(c.bounciness_);
    s.builtBounciness = c.bounciness_;
  }
  if (object.layer() != s.layer) {
    s.layer = object.layer();
    s.fixture->Refilter();
  }
  s.settingsDirty = false;
}

void PhysicsSystem::rebuildFixture(ShapeState& s, b2Body& anchor, const ShapeDesc& desc, const Affine2& rel,
                                   std::uint64_t relVersion) {
  const ShapeGeometry g = buildGeometry(desc, rel);
  s.builtDesc = desc;
  s.builtRel = rel;
  s.builtRelVersion = relVersion;
  if (s.owner) s.owner->massDirty = true;
  if (s.fixture) {
    // Change the shape in place: its contacts stay, so a resize reports no exit and enter.
    b2Shape* shape = s.fixture->GetShape();
    if (g.circle) {
      auto* circle = static_cast<b2CircleShape*>(shape);
      circle->m_p = toB2(g.center);
      circle->m_radius = g.radius;
    } else {
      setPolygon(*static_cast<b2PolygonShape*>(shape), g);
    }
    anchor.SetTransform(anchor.GetPosition(), anchor.GetAngle());  // refreshes the broad-phase boxes
    return;
  }
  const Collider& c = *s.component;
  b2FixtureDef def;
  b2CircleShape circle;
  b2PolygonShape polygon;
  if (g.circle) {
    circle.m_p = toB2(g.center);
    circle.m_radius = g.radius;
    def.shape = &circle;
  } else {
    setPolygon(polygon, g);
    def.shape = &polygon;
  }
  def.isSensor = c.isTrigger_;
  def.density = c.isTrigger_ ? 0.0f : 1.0f;  // triggers add no mass
  def.friction = c.friction_;
  def.restitution = c.bounciness_;
  def.userData.pointer = reinterpret_cast<std::uintptr_t>(&s);
  s.layer = c.object().layer();
  s.builtTrigger = c.isTrigger_;
  s.builtFriction = c.friction_;
  s.builtBounciness = c.bounciness_;
  s.generation = nextGeneration_++;
  ++changes_;
  s.fixture = anchor.CreateFixture(&def);
}

// --- the step --------------------------------------------------------------------------------

void PhysicsSystem::syncIn() {
  for (auto& bp : bodies_) {
    BodyState& s = *bp;
    if (!s.body) createBody(s);
    const Transform& t = *s.transform;
    if (!s.key.same(t)) {
      const glm::mat4 m = t.localToWorldMatrix();
      const Affine2 w = affineFromMatrix(m);
      if (!samePlacement(w, s.seen)) {
        // Moved by code: the body jumps there.
        s.seen = w;
        s.seenZ = m[3][2];
        s.frame = rigidPart(w);
        invalidateSelfRel(s);
        s.body->SetTransform(toB2(s.frame.position), s.frame.angle);
        s.body->SetAwake(true);
      }
      s.key.take(t);
    }
    if (s.hasMove) {
      const b2Vec2 v = s.body->GetLinearVelocity();
      s.keptVelocity = fromB2(v);
      s.moveVelocity = (s.moveTarget - s.frame.position) / step_;
      s.body->SetLinearVelocity(toB2(s.moveVelocity));
      s.body->SetAwake(true);
    }
  }
  anyPending_ = false;
  // Every collider on its body's own object was placed against its body's current selfRel at
  // the last pass or since; only a stale selfRel can have changed that.
  const bool relSettled = relInvalidations_ == relInvalidationsSeen_;
  for (ShapeState* sp : shapes_) {
    sp->pending = false;
    if (!shapeUnchanged(*sp, relSettled)) bindShape(*sp);
  }
  relInvalidationsSeen_ = relInvalidations_;
  for (auto& bp : bodies_) {
    if (bp->massDirty) updateMass(*bp);
  }
}

void PhysicsSystem::syncOut() {
  for (auto& bp : bodies_) {
    BodyState& s = *bp;
    b2Body* b = s.body.get();
    if (!b || b->GetType() == b2_staticBody) continue;
    if (s.hasMove) {
      s.hasMove = false;
      const Vec2 v = fromB2(b->GetLinearVelocity());
      b->SetLinearVelocity(
          toB2(b->GetType() == b2_kinematicBody ? s.keptVelocity : v - s.moveVelocity + s.keptVelocity));
    } else if (!b->IsAwake()) {
      continue;
    }
    const Vec2 p = fromB2(b->GetPosition());
    const float angle = b->GetAngle();
    if (p == s.frame.position && angle == s.frame.angle) continue;
    Transform& t = s.component->transform();
    t.setPosition(Vec3(p.x, p.y, s.seenZ));
    const bool turned = angle != s.frame.angle;
    const float turn = angle - s.frame.angle;
    s.frame = {p, angle};
    if (turned || t.parent()) {
      if (turned) {
        t.setRotation(glm::normalize(glm::angleAxis(turn, Vec3(0, 0, 1)) * t.rotation()));
        invalidateSelfRel(s);
      }
      // Read back what the transform now says, so that rounding is not taken for a move by code
      // (which would teleport the body and keep it from ever sleeping).
      s.seen = affineFromMatrix(t.localToWorldMatrix());
    } else {
      s.seen.tx = p.x;  // a root object's position is stored as given
      s.seen.ty = p.y;
    }
    s.key.take(t);
  }
}

void PhysicsSystem::physicsStep(float step) {
  step_ = step;
  ensureWorld();
  syncIn();
  dispatchNow();
  inStep_ = true;
  world_->Step(step, kVelocityIterations, kPositionIterations);
  inStep_ = false;
  syncOut();
  dispatch();
}

// --- contacts --------------------------------------------------------------------------------

bool PhysicsSystem::shouldCollide(b2Fixture* a, b2Fixture* b) const {
  return matrix_.collides(shapeOf(a)->layer, shapeOf(b)->layer);
}

void PhysicsSystem::onBegin(b2Contact* contact) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  ShapeState* a = shapeOf(fa);
  ShapeState* b = shapeOf(fb);
  Event e;
  e.pair = {a, b, a->generation, b->generation};
  if (fa->IsSensor() || fb->IsSensor()) {
    e.kind = Event::Kind::TriggerEnter;
    sensorTouching_.push_back(contact);
  } else {
    e.kind = Event::Kind::CollisionBegin;
    // A moving platform carries nothing by friction; its own component decides what rides along.
    // A contact keeps its friction for its life, and a body that changes type loses its contacts.
    if (fa->GetBody()->GetType() == b2_kinematicBody || fb->GetBody()->GetType() == b2_kinematicBody)
      contact->SetFriction(0);
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    e.normal = fromB2(wm.normal);
    e.pointCount = contact->GetManifold()->pointCount;
    for (int i = 0; i < e.pointCount; ++i) e.points[static_cast<std::size_t>(i)] = fromB2(wm.points[i]);
    e.velocityA = fromB2(fa->GetBody()->GetLinearVelocity());
    e.velocityB = fromB2(fb->GetBody()->GetLinearVelocity());
  }
  stepEvents_.push_back(e);
}

void PhysicsSystem::onEnd(b2Contact* contact) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  ShapeState* a = shapeOf(fa);
  ShapeState* b = shapeOf(fb);
  const bool trigger = fa->IsSensor() || fb->IsSensor();
  if (trigger) {
    auto it = std::find(sensorTouching_.begin(), sensorTouching_.end(), contact);
    if (it != sensorTouching_.end()) {
      if (sendingBatch_) {
        *it = nullptr;
        sensorHoles_ = true;
      } else {
        *it = sensorTouching_.back();
        sensorTouching_.pop_back();
      }
    }
  }
  if (silent_) return;
  const Pair pair{a, b, a->generation, b->generation};
  if (!inStep_) {
    // A collider is going away now: if this batch still holds the pair's enter, neither is sent.
    for (std::size_t i = dispatchIndex_; i < dispatching_.size(); ++i) {
      Event& pending = dispatching_[i];
      if (pending.cancelled ||
          (pending.kind != Event::Kind::TriggerEnter && pending.kind != Event::Kind::CollisionBegin))
        continue;
      const Pair& q = pending.pair;
      const bool same = (q.a == pair.a && q.b == pair.b && q.genA == pair.genA && q.genB == pair.genB) ||
                        (q.a == pair.b && q.b == pair.a && q.genA == pair.genB && q.genB == pair.genA);
      if (same) {
        pending.cancelled = true;
        return;
      }
    }
  }
  Event e;
  e.kind = trigger ? Event::Kind::TriggerExit : Event::Kind::CollisionEnd;
  e.pair = pair;
  e.refA = a->component;
  e.refB = b->component;
  if (!trigger) {
    e.velocityA = fromB2(fa->GetBody()->GetLinearVelocity());
    e.velocityB = fromB2(fb->GetBody()->GetLinearVelocity());
  }
  (inStep_ ? stepEvents_ : nowEvents_).push_back(e);
}

bool PhysicsSystem::pairLive(const Pair& p) const {
  // A slot that keeps its generation is still attached, so its component exists.
  return p.a->generation == p.genA && p.b->generation == p.genB && p.a->component->isActiveAndEnabled() &&
         p.b->component->isActiveAndEnabled();
}

PhysicsBody* PhysicsSystem::bodyOf(const Collider& c) {
  return c.state_ && c.state_->owner ? c.state_->owner->component : nullptr;
}

void PhysicsSystem::deliver(const Event& e, bool checkPair) {
  Collider* a;
  Collider* b;
  const Pair* check = nullptr;
  if (checkPair) {
    if (!pairLive(e.pair)) return;
    a = e.pair.a->component;
    b = e.pair.b->component;
    check = &e.pair;
  } else {
    // An ending is sent even when a collider has gone since the step, as long as it exists.
    a = e.refA.get();
    b = e.refB.get();
    if (!a || !b) return;
  }
  using K = Event::Kind;
  switch (e.kind) {
    case K::TriggerEnter:
      deliverPair<static_cast<int>(K::TriggerEnter)>(a, b, &e, check);
      break;
    case K::TriggerStay:
      deliverPair<static_cast<int>(K::TriggerStay)>(a, b, &e, check);
      break;
    case K::TriggerExit:
      deliverPair<static_cast<int>(K::TriggerExit)>(a, b, &e, check);
      break;
    case K::CollisionBegin:
      deliverPair<static_cast<int>(K::CollisionBegin)>(a, b, &e, check);
      break;
    case K::CollisionEnd:
      deliverPair<static_cast<int>(K::CollisionEnd)>(a, b, &e, check);
      break;
  }
}

// Sends one event to the components of both objects. With check, the pair must stay live: a
// callback that takes either collider out of the world stops the rest. A live pair means both
// objects are active (an object going inactive takes its colliders out), so each component then
// needs only its own flags; endings, which may be sent from inside a deactivation, check all.
template <int KindIndex>
void PhysicsSystem::deliverPair(Collider* a, Collider* b, const Event* e, const Pair* check) {
  using K = Event::Kind;
  constexpr K kind = static_cast<K>(KindIndex);
  std::uint64_t seen = changes_;
  auto stillLive = [&] {
    if (!check) return e->refA.get() && e->refB.get();
    if (changes_ == seen) return true;
    seen = changes_;
    return pairLive(*check);
  };
  for (int side = 0; side < 2; ++side) {
    if (side == 1 && !stillLive()) return;
    Collider* self = side == 0 ? a : b;
    Collider* other = side == 0 ? b : a;
    SceneObject& object = self->object();
    // Skipped: the collider itself and a body on its object, whose handlers are final and empty.
    const ShapeState* own = self->state_;
    const Component* ownBody = own && own->ownerIsSelf ? own->owner->component : nullptr;
    [[maybe_unused]] Collision info;
    if constexpr (kind == K::CollisionBegin || kind == K::CollisionEnd) {
      info.collider = other;
      info.body = bodyOf(*other);
      info.ownCollider = self;
      if constexpr (kind == K::CollisionBegin) {
        info.normal = side == 0 ? -e->normal : e->normal;
        info.points = e->points;
        info.pointCount = e->pointCount;
      }
      info.relativeVelocity = side == 0 ? e->velocityA - e->velocityB : e->velocityB - e->velocityA;
    }
    // Components a callback adds wait for the next event; only a callback can shorten the list.
    const auto& components = object.components();
    std::size_t count = components.size();
    for (std::size_t i = 0; i < count; ++i) {
      Component& c = *components[i];
      if (&c == self || &c == ownBody) continue;
      if (!HostAccess::live(c) || HostAccess::destroying(c) || (!check && !c.isActiveAndEnabled())) continue;
      if constexpr (kind == K::TriggerEnter) HostAccess::callTriggerEnter(c, *other);
      if constexpr (kind == K::TriggerStay) HostAccess::callTriggerStay(c, *other);
      if constexpr (kind == K::TriggerExit) HostAccess::callTriggerExit(c, *other);
      if constexpr (kind == K::CollisionBegin) HostAccess::callCollisionBegin(c, info);
      if constexpr (kind == K::CollisionEnd) HostAccess::callCollisionEnd(c, info);
      if (!stillLive()) return;
      count = std::min(count, components.size());
    }
  }
}

// A stay is the most frequent event by far: deliverPair's rules, read from the slots alone.
void PhysicsSystem::sendStay(ShapeState& a, ShapeState& b) {
  const Pair pair{&a, &b, a.generation, b.generation};
  assert(pairLive(pair));
  const std::uint64_t seen = changes_;
  for (int side = 0; side < 2; ++side) {
    if (side == 1 && changes_ != seen && !pairLive(pair)) return;
    const ShapeState& own = side == 0 ? a : b;
    Collider* self = own.component;
    Collider& other = *(side == 0 ? b : a).component;
    const Component* ownBody = own.ownerIsSelf ? own.owner->component : nullptr;
    const auto& components = own.object->components();
    std::size_t count = components.size();
    for (std::size_t i = 0; i < count; ++i) {
      Component& c = *components[i];
      if (&c == self || &c == ownBody || !HostAccess::live(c) || HostAccess::destroying(c)) continue;
      HostAccess::callTriggerStay(c, other);
      if (changes_ != seen && !pairLive(pair)) return;
      count = std::min(count, components.size());
    }
  }
}

void PhysicsSystem::dispatch() {
  using K = Event::Kind;
  dispatching_.clear();
  for (const Event& e : stepEvents_)
    if (e.kind == K::TriggerEnter) dispatching_.push_back(e);
  const std::size_t enters = dispatching_.size();
  if (!stepEvents_.empty())
    for (K kind : {K::TriggerExit, K::CollisionBegin, K::CollisionEnd})
      for (const Event& e : stepEvents_)
        if (e.kind == kind) dispatching_.push_back(e);
  stepEvents_.clear();

  auto sendFromBatch = [this](std::size_t i) {
    const Event e = dispatching_[i];  // a copy: a callback may cancel entries of the batch
    if (e.cancelled) return;
    const bool ending = e.kind == K::TriggerExit || e.kind == K::CollisionEnd;
    deliver(e, !ending);
  };
  sendingBatch_ = true;
  for (dispatchIndex_ = 0; dispatchIndex_ < enters; ++dispatchIndex_) sendFromBatch(dispatchIndex_);
  // Stays: every trigger contact still touching. One that ends meanwhile leaves a null, and no
  // contact begins outside the step, so the list only loses entries while it is walked. A contact
  // still in it has both fixtures, so both colliders are in the world.
  const std::size_t stays = sensorTouching_.size();
  for (std::size_t i = 0; i < stays && i < sensorTouching_.size(); ++i) {  // a scene load empties it
    b2Contact* contact = sensorTouching_[i];
    if (!contact) continue;
    sendStay(*shapeOf(contact->GetFixtureA()), *shapeOf(contact->GetFixtureB()));
  }
  for (; dispatchIndex_ < dispatching_.size(); ++dispatchIndex_) sendFromBatch(dispatchIndex_);
  sendingBatch_ = false;
  if (sensorHoles_) {
    std::erase(sensorTouching_, nullptr);
    sensorHoles_ = false;
  }
  dispatching_.clear();
  dispatchIndex_ = 0;
  dispatchNow();
}

void PhysicsSystem::dispatchNow() {
  if (dispatchingNow_) return;  // the outer call sends what nested ones add
  dispatchingNow_ = true;
  for (std::size_t i = 0; i < nowEvents_.size(); ++i) {
    const Event e = nowEvents_[i];
    deliver(e, false);
  }
  nowEvents_.clear();
  dispatchingNow_ = false;
}

// --- queries ---------------------------------------------------------------------------------

namespace {

class ClosestRay : public b2RayCastCallback {
 public:
  explicit ClosestRay(LayerMask mask) : mask_(mask) {}
  float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
    ShapeState* s = shapeOf(fixture);
    if (!mask_.contains(s->object->layer())) return -1;
    // Box2D already skips shapes that contain the ray's start.
    hit_ = s;
    point_ = point;
    normal_ = normal;
    fraction_ = fraction;
    return fraction;
  }
  ShapeState* hit_ = nullptr;
  b2Vec2 point_, normal_;
  float fraction_ = 0;

 private:
  LayerMask mask_;
};

}  // namespace

RaycastHit PhysicsSystem::raycast(Vec2 origin, Vec2 direction, float length, LayerMask layers) {
  RaycastHit out;
  const float dl = std::sqrt(direction.x * direction.x + direction.y * direction.y);
  if (!(dl > 0) || !(length > 0) || layers.bits() == 0 || !std::isfinite(length)) return out;
  b2World& w = ensureWorld();
  flushPending();
  const Vec2 end = origin + direction / dl * length;
  ClosestRay cb(layers);
  w.RayCast(&cb, toB2(origin), toB2(end));
  if (!cb.hit_) return out;
  out.collider = cb.hit_->component;
  out.point = fromB2(cb.point_);
  out.normal = fromB2(cb.normal_);
  out.distance = cb.fraction_ * length;
  return out;
}

void PhysicsSystem::outlines(std::vector<Outline>& out) {
  flushPending();
  out.clear();
  for (const ShapeState* sp : shapes_) {
    const ShapeState& s = *sp;
    if (!s.fixture) continue;
    const b2Transform& xf = s.fixture->GetBody()->GetTransform();
    Outline o;
    o.collider = s.component;
    const b2Shape* shape = s.fixture->GetShape();
    if (shape->GetType() == b2Shape::e_circle) {
      const auto* c = static_cast<const b2CircleShape*>(shape);
      o.circle = true;
      o.center = fromB2(b2Mul(xf, c->m_p));
      o.radius = c->m_radius;
    } else {
      const auto* p = static_cast<const b2PolygonShape*>(shape);
      o.count = p->m_count;
      for (int i = 0; i < p->m_count; ++i) o.points[static_cast<std::size_t>(i)] = fromB2(b2Mul(xf, p->m_vertices[i]));
    }
    out.push_back(o);
  }
}

Json PhysicsSystem::dump() const {
  Json j = Json::object();
  j["gravity"] = Json::array({gravity_.x, gravity_.y});
  j["bodies"] = bodies_.size();
  j["colliders"] = shapes_.size();
  return j;
}

}  // namespace tarvok::engine
