#pragma once
// The largest position, scale and angle a transform takes from a content file. Far beyond what a
// level needs, and well inside what the physics engine's float arithmetic handles: at 1e30 a
// collider's inertia overflows and Box2D aborts, and drawing has lost all precision long before.

namespace tarvok::engine {

inline constexpr float kMaxCoordinate = 1e6f;  // metres, each axis
inline constexpr float kMaxScale = 1e4f;       // each axis
inline constexpr float kMaxAngle = 1e6f;       // degrees

}  // namespace tarvok::engine
