#include <cmath>

#include "platform/application.h"

namespace tarvok {

// PCG32 (XSH RR): small, fast and the same sequence on every platform for a seed.
void Random::reseed(std::uint64_t seed) {
  state_ = 0;
  inc_ = (seed << 1u) | 1u;
  nextU32();
  state_ += seed + 0x853c49e6748fea9bULL;
  nextU32();
}

std::uint32_t Random::nextU32() {
  const std::uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + inc_;
  const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rot = static_cast<std::uint32_t>(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

int Random::range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
  // Lemire's nearly divisionless method, without bias.
  std::uint64_t m = static_cast<std::uint64_t>(nextU32()) * span;
  auto low = static_cast<std::uint32_t>(m);
  if (low < span) {
    const auto threshold = static_cast<std::uint32_t>((0x100000000ULL - span) % span);
    while (low < threshold) {
      m = static_cast<std::uint64_t>(nextU32()) * span;
      low = static_cast<std::uint32_t>(m);
    }
  }
  return minInclusive + static_cast<int>(m >> 32u);
}

float Random::value() {
  // 24 bits over 2^24 - 1 steps: 0 and 1 are both reachable, every step exact in a float.
  return static_cast<float>(nextU32() >> 8u) / 16777215.0f;
}

float Random::range(float min, float max) { return min + (max - min) * value(); }

Vec2 Random::insideUnitCircle() {
  const float angle = range(0.0f, 6.2831853f);
  const float radius = std::sqrt(value());
  return {radius * std::cos(angle), radius * std::sin(angle)};
}

}  // namespace tarvok
