#include "engine/physics/contact_delivery.h"

#include <algorithm>
#include <cassert>

#include "engine/host/host_access.h"

namespace tarvok::engine {

ContactDelivery::ContactDelivery(const CollisionMatrix& matrix) : matrix_(matrix) {
  stepEvents_.reserve(256);
  nowEvents_.reserve(64);
  dispatching_.reserve(256);
  sensorTouching_.reserve(128);
}

void ContactDelivery::clear() {
  sensorTouching_.clear();
  stepEvents_.clear();
}

void ContactDelivery::BeginContact(b2Contact* contact) {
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

void ContactDelivery::EndContact(b2Contact* contact) {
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

bool ContactDelivery::pairLive(const Pair& p) const {
  // A slot that keeps its generation is still attached, so its component exists.
  return p.a->generation == p.genA && p.b->generation == p.genB && p.a->component->isActiveAndEnabled() &&
         p.b->component->isActiveAndEnabled();
}

void ContactDelivery::deliver(const Event& e, bool checkPair) {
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
void ContactDelivery::deliverPair(Collider* a, Collider* b, const Event* e, const Pair* check) {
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
      info.body = other->state_ && other->state_->owner ? other->state_->owner->component : nullptr;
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
void ContactDelivery::sendStay(ShapeState& a, ShapeState& b) {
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

void ContactDelivery::sendStep() {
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
  sendNow();
}

void ContactDelivery::sendNow() {
  if (sendingNow_) return;  // the outer call sends what nested ones add
  sendingNow_ = true;
  for (std::size_t i = 0; i < nowEvents_.size(); ++i) {
    const Event e = nowEvents_[i];
    deliver(e, false);
  }
  nowEvents_.clear();
  sendingNow_ = false;
}

}  // namespace tarvok::engine
