#include "engine/physics/physics_sync.h"

#include <algorithm>
#include <cmath>

#include "engine/host/host_access.h"
#include "engine/physics/contact_delivery.h"

namespace tarvok::engine {

namespace {

// Static colliders share one body per square of this many metres, anchored at its centre. One that
// is moved more than kStaticReach from its anchor goes to the body of its new square (its contacts
// then end and begin again); within it, its shape stays precise in floats.
constexpr float kStaticRegion = 256.0f;
constexpr float kStaticReach = 1024.0f;

bool near(float a, float b, float eps) { return std::abs(a - b) <= eps; }
// Placements read back from a transform differ from what was written by rounding only.
bool samePlacement(const Affine2& x, const Affine2& y) {
  constexpr float kLinear = 1e-5f;
  const float kMove = 1e-5f * (1 + std::max(std::abs(x.tx), std::abs(x.ty)));
  return near(x.a, y.a, kLinear) && near(x.b, y.b, kLinear) && near(x.c, y.c, kLinear) && near(x.d, y.d, kLinear) &&
         near(x.tx, y.tx, kMove) && near(x.ty, y.ty, kMove);
}

b2BodyType toB2BodyType(BodyType t) {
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
    p.m_vertices[i] = engine::toB2(g.vertices[i]);
    centroid += g.vertices[i];
  }
  // Our outlines are centrally symmetric, so the vertex mean is the centroid.
  p.m_centroid = engine::toB2(centroid / static_cast<float>(g.count));
  for (int i = 0; i < g.count; ++i) {
    const b2Vec2 e = p.m_vertices[(i + 1) % g.count] - p.m_vertices[i];
    b2Vec2 n(e.y, -e.x);
    n.Normalize();
    p.m_normals[i] = n;
  }
}

}  // namespace

PhysicsSync::PhysicsSync(Runtime& runtime, ContactDelivery& delivery) : runtime_(runtime), delivery_(delivery) {
  queuedBodies_.reserve(64);
  queuedShapes_.reserve(128);
  massQueued_.reserve(16);
  changed_.reserve(64);
}

PhysicsSync::~PhysicsSync() { unhookAll(); }

void PhysicsSync::unhookAll() {
  for (ShapeState* s : shapes_) s->component->state_ = nullptr;
  for (auto& b : bodies_) b->component->state_ = nullptr;
}

void PhysicsSync::newGeneration(ShapeState& s) {
  s.generation = nextGeneration_++;
  delivery_.slotChanged();
}

void PhysicsSync::worldGone() {
  for (ShapeState* s : shapes_) {
    s->fixture = nullptr;
    s->staticBody = nullptr;
    s->staticKey.valid = false;
    newGeneration(*s);
    queue(*s);
  }
  staticAnchors_.clear();
  proxiesMoved_ = false;
  for (auto& b : bodies_) {
    if (b->body) {
      b->component->velocity_ = fromB2(b->body->GetLinearVelocity());
      b->component->angularVelocity_ = b->body->GetAngularVelocity() * kDegreesPerRadian;
    }
    b->body.reset();
    b->key.valid = false;
    invalidateSelfRel(*b);
    b->hasMove = false;
    queue(*b);
  }
}

// --- watched transforms ----------------------------------------------------------------------

PhysicsSync::Watch& PhysicsSync::watchOf(Transform& t) {
  HostAccess::watch(t);
  return watches_[&t];
}

void PhysicsSync::unwatch(Transform& t, const BodyState* body, const ShapeState* shape) {
  auto it = watches_.find(&t);
  if (it == watches_.end()) return;
  Watch& w = it->second;
  if (body && w.body == body) w.body = nullptr;
  if (shape) std::erase(w.shapes, shape);
  // The transform's flag goes when a change next finds nothing below it.
  if (!w.body && w.shapes.empty()) watches_.erase(it);
}

void PhysicsSync::takeChanges() {
  std::vector<Transform*>& changed = HostAccess::changedTransforms(runtime_);
  if (changed.empty()) return;
  changed_.swap(changed);  // callbacks of this step list into the other buffer
  for (Transform* t : changed_) {
    HostAccess::unlist(*t);
    queueChanged(*t);
  }
  changed_.clear();
}

// Queues the bodies and colliders at t and below it; false when there are none left (t is then
// no longer watched).
bool PhysicsSync::queueChanged(Transform& t) {
  bool any = false;
  if (auto it = watches_.find(&t); it != watches_.end()) {
    any = true;
    if (BodyState* b = it->second.body) queue(*b);
    for (ShapeState* s : it->second.shapes) queue(*s);
  }
  for (Transform* c : t.children())
    if (HostAccess::watched(*c) && queueChanged(*c)) any = true;
  if (!any) HostAccess::unwatch(t);
  return any;
}

template <class F>
void PhysicsSync::forEachShapeAtOrBelow(Transform& t, const F& f) {
  if (!HostAccess::watched(t)) return;
  if (auto it = watches_.find(&t); it != watches_.end())
    for (ShapeState* s : it->second.shapes) f(*s);
  for (Transform* c : t.children()) forEachShapeAtOrBelow(*c, f);
}

BodyState* PhysicsSync::findOwner(const Transform& t) const {
  for (const Transform* p = &t; p; p = p->parent()) {
    if (!HostAccess::watched(*p)) continue;
    auto it = watches_.find(p);
    if (it != watches_.end() && it->second.body) return it->second.body;
  }
  return nullptr;
}

// --- bodies and colliders --------------------------------------------------------------------

void PhysicsSync::attach(PhysicsBody& component) {
  if (component.state_) return;
  auto state = std::make_unique<BodyState>();
  state->component = &component;
  state->transform = &component.transform();
  state->sync = this;
  BodyState& s = *state;
  component.state_ = &s;
  bodies_.push_back(std::move(state));
  watchOf(*s.transform).body = &s;
  createBody(s);
  // Colliders already on this object or below it join the body now, so that its mass is right
  // for forces applied before the next step. Those not built yet are built on it directly.
  bindPending();
  forEachShapeAtOrBelow(*s.transform, [&](ShapeState& shape) {
    shape.ownerStale = true;
    bindShape(shape);
  });
  if (s.massDirty) updateMass(s);
}

void PhysicsSync::createBody(BodyState& s) {
  b2World& w = *world_;
  PhysicsBody& c = *s.component;
  const glm::mat4 m = c.transform().localToWorldMatrix();
  s.seen = affineFromMatrix(m);
  s.key.take(c.transform());
  s.seenZ = m[3][2];
  s.frame = rigidPart(s.seen);
  invalidateSelfRel(s);
  b2BodyDef def;
  def.type = toB2BodyType(c.type_);
  def.position = engine::toB2(s.frame.position);
  def.angle = s.frame.angle;
  def.linearVelocity = engine::toB2(c.velocity_);
  def.angularVelocity = c.angularVelocity_ / kDegreesPerRadian;
  def.gravityScale = c.gravityScale_;
  def.fixedRotation = c.fixedRotation_;
  def.linearDamping = c.linearDamping_;
  def.userData.pointer = reinterpret_cast<std::uintptr_t>(&s);
  s.body = BodyPtr(w.CreateBody(&def), BodyDeleter{&w});
  markMass(s);
}

void PhysicsSync::detach(PhysicsBody& component, bool report) {
  BodyState* s = component.state_;
  if (!s) return;
  if (s->body) {
    component.velocity_ = fromB2(s->body->GetLinearVelocity());
    component.angularVelocity_ = s->body->GetAngularVelocity() * kDegreesPerRadian;
  }
  // Its colliders move to the next body up, or become static, at the next step.
  for (ShapeState* shape : s->shapes) {
    dropFixture(*shape, report);
    shape->owner = nullptr;
    shape->ownerIsSelf = false;
    shape->ownerStale = true;
    queue(*shape);
  }
  s->shapes.clear();
  delivery_.setSilent(!report);
  s->body.reset();
  delivery_.setSilent(false);
  unwatch(*s->transform, s, nullptr);
  component.state_ = nullptr;
  std::erase(queuedBodies_, s);
  std::erase(massQueued_, s);
  std::erase_if(bodies_, [s](const auto& b) { return b.get() == s; });
}

void PhysicsSync::attach(Collider& component) {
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
  s.sync = this;
  component.state_ = &s;
  shapes_.push_back(&s);
  pending_.push_back(&s);
  watchOf(*s.transform).shapes.push_back(&s);
}

void PhysicsSync::detach(Collider& component, bool report) {
  ShapeState* s = component.state_;
  if (!s) return;
  BodyState* owner = s->owner;
  dropFixture(*s, report);
  component.state_ = nullptr;
  releaseShape(*s);
  if (owner) markMass(*owner);
}

void PhysicsSync::releaseShape(ShapeState& s) {
  std::erase(shapes_, &s);
  if (s.pending) std::erase(pending_, &s);
  if (s.owner) std::erase(s.owner->shapes, &s);
  unwatch(*s.transform, nullptr, &s);
  s = ShapeState{};
  newGeneration(s);
  freeShapes_.push_back(&s);
}

void PhysicsSync::setOwner(ShapeState& s, BodyState* owner) {
  if (s.owner) std::erase(s.owner->shapes, &s);
  s.owner = owner;
  s.ownerIsSelf = owner && owner->transform == s.transform;
  if (owner) owner->shapes.push_back(&s);
}

void PhysicsSync::bindPending() {
  // Binding may add nothing to the list, but a new body's attach binds pending ones first.
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    ShapeState* s = pending_[i];
    s->pending = false;
    bindShape(*s);
  }
  const bool bound = !pending_.empty();
  pending_.clear();
  if (bound) updateMasses();
}

void PhysicsSync::applyBodySettings(BodyState& s) {
  if (!s.body) return;
  const PhysicsBody& c = *s.component;
  b2Body& b = *s.body;
  if (b.GetType() != toB2BodyType(c.type_)) {
    b.SetType(toB2BodyType(c.type_));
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

void PhysicsSync::updateMass(BodyState& s) {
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

void PhysicsSync::updateMasses() {
  for (BodyState* b : massQueued_) {
    b->massQueued = false;
    if (b->massDirty) updateMass(*b);
  }
  massQueued_.clear();
}

void PhysicsSync::dropFixture(ShapeState& s, bool report) {
  if (!s.fixture) return;
  b2Body* body = s.fixture->GetBody();
  delivery_.setSilent(!report);
  body->DestroyFixture(s.fixture);
  delivery_.setSilent(false);
  s.fixture = nullptr;
  newGeneration(s);
  if (s.owner) markMass(*s.owner);
  if (s.staticBody) {
    dropStaticAnchorIfEmpty(s.staticRegion, s.staticBody);
    s.staticBody = nullptr;
    s.staticKey.valid = false;
  }
}

b2Body* PhysicsSync::staticAnchor(Vec2 centre, ShapeState& s) {
  const auto cell = [](float v) {
    const float c = std::floor(std::clamp(std::isnan(v) ? 0.0f : v, -kMaxCoordinate, kMaxCoordinate) / kStaticRegion);
    return static_cast<std::int32_t>(c);
  };
  const std::int32_t cx = cell(centre.x), cy = cell(centre.y);
  s.staticRegion = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32) | static_cast<std::uint32_t>(cy);
  s.staticFrame = {{(static_cast<float>(cx) + 0.5f) * kStaticRegion, (static_cast<float>(cy) + 0.5f) * kStaticRegion},
                   0.0f};
  BodyPtr& body = staticAnchors_[s.staticRegion];
  if (!body) {
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position = engine::toB2(s.staticFrame.position);
    body = BodyPtr(world_->CreateBody(&def), BodyDeleter{world_});
  }
  return body.get();
}

void PhysicsSync::dropStaticAnchorIfEmpty(std::uint64_t region, b2Body* body) {
  if (body->GetFixtureList()) return;
  auto it = staticAnchors_.find(region);
  if (it != staticAnchors_.end() && it->second.get() == body) staticAnchors_.erase(it);
}

void PhysicsSync::refreshProxies(b2Fixture& f) {
  struct Find {
    const b2BroadPhase* broadPhase;
    const b2Fixture* fixture;
    int32 child;
    b2FixtureProxy* proxy = nullptr;
    int32 id = -1;
    bool QueryCallback(int32 proxyId) {
      auto* p = static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
      if (p->fixture != fixture || p->childIndex != child) return true;
      proxy = p;
      id = proxyId;
      return false;
    }
  };
  // The contact manager is the world's own; only its broad phase is touched, as a body's move does.
  auto& contacts = const_cast<b2ContactManager&>(world_->GetContactManager());
  b2BroadPhase& broadPhase = contacts.m_broadPhase;
  const b2Transform& xf = f.GetBody()->GetTransform();
  for (int32 i = 0; i < f.GetShape()->GetChildCount(); ++i) {
    Find find{&broadPhase, &f, i};
    broadPhase.Query(&find, f.GetAABB(i));  // the proxy's box as last synchronised
    if (!find.proxy) continue;
    f.GetShape()->ComputeAABB(&find.proxy->aabb, xf, i);
    broadPhase.MoveProxy(find.id, find.proxy->aabb, b2Vec2_zero);
  }
  proxiesMoved_ = true;
}

// Places or rebuilds one collider's fixture from its component and transform. Unchanged input
// costs a few compares; only colliders that something changed for come here.
void PhysicsSync::bindShape(ShapeState& s) {
  s.queued = false;
  Collider& c = *s.component;
  const SceneObject& object = c.object();
  const Transform& t = c.transform();
  // Owner: the nearest body up the hierarchy. Unless a body came or went above it, a body on the
  // collider's own object stays its owner, and so does "none" for an object that was and still is
  // at the scene root.
  const bool ownerSure = !s.ownerStale && (s.ownerIsSelf || (!s.owner && s.ownerCheckedAtRoot && !t.parent()));
  if (!ownerSure) {
    BodyState* owner = findOwner(t);
    s.ownerStale = false;
    s.ownerCheckedAtRoot = !t.parent();
    if (owner != s.owner) {
      dropFixture(s, true);
      setOwner(s, owner);
    }
  }

  b2Body* anchor = nullptr;
  Affine2 rel;
  std::uint64_t relVersion = 0;
  bool placed = false;  // rel is known to be what the fixture was built from
  if (BodyState* o = s.owner) {
    if (!o->body) createBody(*o);
    anchor = o->body.get();
    if (s.ownerIsSelf) {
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
    anchor = s.staticBody;
    placed = true;  // same fields as when last placed, so the same placement
  } else {
    const Affine2 w = affineFromMatrix(t.localToWorldMatrix());
    const Vec2 centre = w.apply(c.offset_);
    if (s.staticBody && (std::abs(centre.x - s.staticFrame.position.x) > kStaticReach ||
                         std::abs(centre.y - s.staticFrame.position.y) > kStaticReach))
      dropFixture(s, true);  // too far from its anchor: built again on the body of its new region
    if (!s.staticBody) s.staticBody = staticAnchor(centre, s);
    s.staticKey.take(t);
    anchor = s.staticBody;
    rel = relativeTo(s.staticFrame, w);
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
    if (s.owner) markMass(*s.owner);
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

void PhysicsSync::rebuildFixture(ShapeState& s, b2Body& anchor, const ShapeDesc& desc, const Affine2& rel,
                                 std::uint64_t relVersion) {
  const ShapeGeometry g = buildGeometry(desc, rel, !s.owner);
  s.builtDesc = desc;
  s.builtRel = rel;
  s.builtRelVersion = relVersion;
  if (s.owner) markMass(*s.owner);
  if (s.fixture) {
    // Change the shape in place: its contacts stay, so a resize reports no exit and enter.
    b2Shape* shape = s.fixture->GetShape();
    if (g.circle) {
      auto* circle = static_cast<b2CircleShape*>(shape);
      circle->m_p = engine::toB2(g.center);
      circle->m_radius = g.radius;
    } else {
      setPolygon(*static_cast<b2PolygonShape*>(shape), g);
    }
    if (s.owner)
      anchor.SetTransform(anchor.GetPosition(), anchor.GetAngle());  // refreshes the broad-phase boxes
    else
      refreshProxies(*s.fixture);  // a shared static body: this fixture's boxes alone
    return;
  }
  const Collider& c = *s.component;
  b2FixtureDef def;
  b2CircleShape circle;
  b2PolygonShape polygon;
  if (g.circle) {
    circle.m_p = engine::toB2(g.center);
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
  newGeneration(s);
  s.fixture = anchor.CreateFixture(&def);
}

// --- the step --------------------------------------------------------------------------------

void PhysicsSync::syncIn(float step) {
  step_ = step;
  takeChanges();
  // Bodies first: a body moved by code takes its colliders with it.
  for (std::size_t i = 0; i < queuedBodies_.size(); ++i) {
    BodyState& s = *queuedBodies_[i];
    s.queued = false;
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
        s.body->SetTransform(engine::toB2(s.frame.position), s.frame.angle);
        s.body->SetAwake(true);
      }
      s.key.take(t);
    }
    if (s.hasMove) {
      const b2Vec2 v = s.body->GetLinearVelocity();
      s.keptVelocity = fromB2(v);
      s.moveVelocity = (s.moveTarget - s.frame.position) / step_;
      s.body->SetLinearVelocity(engine::toB2(s.moveVelocity));
      s.body->SetAwake(true);
    }
  }
  queuedBodies_.clear();
  // New colliders in the order they came, then those that changed.
  for (ShapeState* s : pending_) s->pending = false;
  for (std::size_t i = 0; i < pending_.size(); ++i) bindShape(*pending_[i]);
  pending_.clear();
  for (std::size_t i = 0; i < queuedShapes_.size(); ++i) {
    ShapeState& s = *queuedShapes_[i];
    if (s.queued && s.component) bindShape(s);
  }
  queuedShapes_.clear();
  updateMasses();
  if (proxiesMoved_) {
    // What a body's move does for the step: pairs for the boxes moved above.
    proxiesMoved_ = false;
    const_cast<b2ContactManager&>(world_->GetContactManager()).FindNewContacts();
  }
}

void PhysicsSync::syncOut() {
  std::vector<Transform*>& changed = HostAccess::changedTransforms(runtime_);
  const std::size_t before = changed.size();
  for (auto& bp : bodies_) {
    BodyState& s = *bp;
    b2Body* b = s.body.get();
    if (!b || b->GetType() == b2_staticBody) continue;
    if (s.hasMove) {
      s.hasMove = false;
      const Vec2 v = fromB2(b->GetLinearVelocity());
      b->SetLinearVelocity(
          engine::toB2(b->GetType() == b2_kinematicBody ? s.keptVelocity : v - s.moveVelocity + s.keptVelocity));
    } else if (!b->IsAwake()) {
      continue;
    }
    const Vec2 p = fromB2(b->GetPosition());
    const float angle = b->GetAngle();
    if (p == s.frame.position && angle == s.frame.angle) continue;
    Transform& t = *s.transform;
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
  // Writing the bodies' own poses changes nothing the sync must look at again (their colliders
  // ride on them), unless something watched hangs below a body and must follow.
  std::size_t kept = before;
  for (std::size_t i = before; i < changed.size(); ++i) {
    Transform* t = changed[i];
    const auto& children = t->children();
    if (std::any_of(children.begin(), children.end(), [](const Transform* c) { return HostAccess::watched(*c); }))
      changed[kept++] = t;
    else
      HostAccess::unlist(*t);
  }
  changed.resize(kept);
}

}  // namespace tarvok::engine
