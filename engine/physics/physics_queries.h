#pragma once
// The queries: ray casts against the world and the outlines of the colliders, read from the world
// as the last step (or build) left it.

#include <box2d/box2d.h>

#include <array>
#include <vector>

#include "engine/physics/physics_state.h"
#include "platform/physics.h"

namespace tarvok::engine {

// The closest collider on one of the layers along the segment; see raycast() in platform/physics.h.
RaycastHit castRay(b2World& world, Vec2 origin, Vec2 direction, float length, LayerMask layers);

// A collider's outline in world space: a closed polygon or a circle.
struct ColliderOutline {
  const Collider* collider = nullptr;
  bool circle = false;
  Vec2 center{0, 0};
  float radius = 0;
  int count = 0;
  std::array<Vec2, 8> points{};
};
void colliderOutlines(const std::vector<ShapeState*>& shapes, std::vector<ColliderOutline>& out);

}  // namespace tarvok::engine
