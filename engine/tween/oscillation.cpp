// Shake and punch curves: offsets from a start value, zero at both ends.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/tween.h"

namespace tarvok {

namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180;

// A repeatable number in [0, 1) for the k-th turn of a shake (a hash, so any turn can be
// evaluated without replaying the ones before it from a stored list).
float turnRandom(std::uint32_t seed, std::uint32_t k) {
  std::uint64_t z = (static_cast<std::uint64_t>(seed) << 32 | k) + 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  return static_cast<float>(z >> 40) / static_cast<float>(1u << 24);
}

int shakeLegs(const ShakeShape& s, float duration) {
  const float legs = std::round(std::max(0.f, s.vibrato) * std::max(0.f, duration));
  return std::max(2, static_cast<int>(std::min(legs, 100000.f)));
}

// Waypoint k of a shake with n legs: 0 at k = 0 and k = n.
Vec3 shakeWaypoint(const ShakeShape& s, int n, std::uint32_t seed, int k) {
  if (k <= 0 || k >= n) return Vec3(0);
  const float randomness = std::clamp(s.randomness, 0.f, 180.f);
  float angle = 360 * turnRandom(seed, 0);
  for (int i = 1; i < k; ++i) angle += 180 + randomness * (2 * turnRandom(seed, static_cast<std::uint32_t>(i)) - 1);
  const float amplitude = s.fadeOut ? static_cast<float>(n - k) / static_cast<float>(n) : 1.f;
  const float c = std::cos(angle * kDegToRad);
  const float sn = std::sin(angle * kDegToRad);
  Vec3 offset = amplitude * Vec3(s.strength.x * c, s.strength.y * sn, s.strength.z * c);
  if (s.snapping) offset = glm::round(offset);
  return offset;
}

}  // namespace

Vec3 shakeOffset(const ShakeShape& shape, float duration, std::uint32_t seed, float progress) {
  if (!(progress > 0) || progress >= 1) return Vec3(0);
  const int n = shakeLegs(shape, duration);
  const float p = progress * static_cast<float>(n);
  const int k = std::min(n - 1, static_cast<int>(p));
  const float f = p - static_cast<float>(k);
  Vec3 value = glm::mix(shakeWaypoint(shape, n, seed, k), shakeWaypoint(shape, n, seed, k + 1), f);
  if (shape.snapping) value = glm::round(value);
  return value;
}

Vec3 punchOffset(const PunchShape& shape, float duration, float progress) {
  if (!(progress > 0) || progress >= 1) return Vec3(0);
  const float halfWaves = std::max(1.f, std::round(std::max(0.f, shape.vibrato) * std::max(0.f, duration)));
  float swing = std::sin(std::numbers::pi_v<float> * halfWaves * progress);
  if (swing < 0) swing *= std::clamp(shape.elasticity, 0.f, 1.f);
  return shape.punch * (swing * (1 - progress));
}

}  // namespace tarvok
