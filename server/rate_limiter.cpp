#include "server/rate_limiter.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tarvok::scores {

int RateLimiter::take(std::string_view key, Clock::time_point now) {
  if (!enabled()) return 0;
  const double perSecond = limit_.perMinute / 60.0;
  const double burst = std::max(1.0, limit_.burst);
  Shard& shard = shards_[std::hash<std::string_view>{}(key) % kShards];
  std::lock_guard lock(shard.mutex);
  auto refill = [&](Bucket& b) {
    const double elapsed = std::chrono::duration<double>(now - b.last).count();
    b.tokens = std::min(burst, b.tokens + std::max(0.0, elapsed) * perSecond);
    b.last = now;
  };
  std::string name(key);
  auto it = shard.buckets.find(name);
  if (it == shard.buckets.end()) {
    if (shard.buckets.size() >= kMaxKeysPerShard) {
      // Forget the keys whose buckets have filled up again: they are as good as new. A sweep is
      // made at most once a second; a shard still full of busy keys (a flood from many addresses)
      // starts afresh rather than sweeping for every newcomer.
      if (now - shard.lastSweep >= std::chrono::seconds(1)) {
        shard.lastSweep = now;
        for (auto at = shard.buckets.begin(); at != shard.buckets.end();) {
          refill(at->second);
          at = at->second.tokens >= burst ? shard.buckets.erase(at) : std::next(at);
        }
      }
      if (shard.buckets.size() >= kMaxKeysPerShard) shard.buckets.clear();
    }
    it = shard.buckets.emplace(std::move(name), Bucket{burst, now}).first;
  }
  Bucket& b = it->second;
  refill(b);
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return 0;
  }
  return std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / perSecond)));
}

}  // namespace tarvok::scores
