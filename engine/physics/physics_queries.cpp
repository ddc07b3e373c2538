/*
 * Answers ray casts and collects collider outlines in world space, straight from Box2D's fixtures.
 * A cast passes Box2D a callback that shortens the ray at each accepted hit, then turns the last
 * hit stored into a RaycastHit.
 */
#include "engine/physics/physics_queries.h"

#include <cmath>

namespace tarvok::engine {

namespace {

class ClosestRay : public b2RayCastCallback {
 public:
  explicit ClosestRay(LayerMask mask) : mask_(mask) {}
  float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
    ShapeState* s = shapeOf(fixture);
    // -1 makes Box2D ignore this fixture and go on with the ray unshortened.
    if (!mask_.contains(s->object->layer())) return -1;
    // Box2D already skips shapes that contain the ray's start.
    hit_ = s;
    point_ = point;
    normal_ = normal;
    fraction_ = fraction;
    // Clips the ray here, so a later report can only be as near or nearer.
    return fraction;
  }
  ShapeState* hit_ = nullptr;
  b2Vec2 point_, normal_;
  float fraction_ = 0;

 private:
  LayerMask mask_;
};

}  // namespace

RaycastHit castRay(b2World& world, Vec2 origin, Vec2 direction, float length, LayerMask layers) {
  RaycastHit out;
  const float dl = std::sqrt(direction.x * direction.x + direction.y * direction.y);
  // The negated compares also turn away NaN, and a zero direction would divide by zero below.
  if (!(dl > 0) || !(length > 0) || layers.bits() == 0 || !std::isfinite(length)) return out;
  const Vec2 end = origin + direction / dl * length;
  ClosestRay cb(layers);
  world.RayCast(&cb, toB2(origin), toB2(end));
  if (!cb.hit_) return out;
  out.collider = cb.hit_->component;
  out.point = fromB2(cb.point_);
  out.normal = fromB2(cb.normal_);
  // The ray is exactly length long, so fraction 0.25 of length 8 gives 2.
  out.distance = cb.fraction_ * length;
  return out;
}

void colliderOutlines(const std::vector<ShapeState*>& shapes, std::vector<ColliderOutline>& out) {
  out.clear();
  for (const ShapeState* sp : shapes) {
    const ShapeState& s = *sp;
    // Not built yet, or dropped: there is no shape to read.
    if (!s.fixture) continue;
    const b2Transform& xf = s.fixture->GetBody()->GetTransform();
    ColliderOutline o;
    o.collider = s.component;
    const b2Shape* shape = s.fixture->GetShape();
    if (shape->GetType() == b2Shape::e_circle) {
      const auto* c = static_cast<const b2CircleShape*>(shape);
      o.circle = true;
      // Shape points are relative to the body; its transform has no scale, so the radius stays.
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

}  // namespace tarvok::engine
