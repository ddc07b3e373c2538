#pragma once
// Token buckets by key (a player, an address), in this process's memory. Behind a load balancer
// each instance keeps its own (docs/scores-service.md).

#include <array>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/config.h"

namespace tarvok::scores {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RateLimiter(RateLimit limit) : limit_(limit) {}

  // Takes one token from the key's bucket. Returns 0 when allowed, else the seconds (rounded up,
  // at least 1) until a token is there again.
  int take(std::string_view key, Clock::time_point now = Clock::now());
  bool enabled() const { return limit_.perMinute > 0; }

 private:
  struct Bucket {
    double tokens = 0;
    Clock::time_point last;
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, Bucket> buckets;
    Clock::time_point lastSweep;
  };
  static constexpr std::size_t kShards = 32;
  static constexpr std::size_t kMaxKeysPerShard = 65536;
  RateLimit limit_;
  std::array<Shard, kShards> shards_;
};

}  // namespace tarvok::scores
