#pragma once
// The score service's configuration: a small JSON file, then command-line flags over it.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvok::scores {

// A configuration that cannot be used; the message names the setting and what was expected.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Scores a board accepts, both ends included.
struct ScoreBounds {
  std::int64_t min = 1;
  std::int64_t max = 0;
};

// A token bucket: `perMinute` on average, up to `burst` at once. perMinute 0 turns it off.
struct RateLimit {
  double perMinute = 0;
  double burst = 0;
};

// "host:port" ("[::1]:port" for IPv6); port 0 picks a free one.
struct ListenAddress {
  std::string host = "127.0.0.1";
  int port = 8080;
};

// "host:port" or "unix:/path/to/socket".
struct RedisAddress {
  std::string host = "127.0.0.1";
  int port = 6379;
  std::string socket;  // set: a unix socket instead of TCP
};

struct Config {
  ListenAddress listen;
  RedisAddress redis;
  int threads = 4;  // HTTP event loops; any number of kept-alive connections share them
  std::size_t maxBodyBytes = 1024;
  // An idle kept-alive connection holds its worker this long; a stop waits for it as well.
  int keepAliveSeconds = 2;
  std::chrono::milliseconds redisConnectTimeout{250};
  std::chrono::milliseconds redisCommandTimeout{1000};
  // The boards and the scores each accepts. Defaults: the game's three levels.
  std::map<std::string, ScoreBounds, std::less<>> boards;
  RateLimit reportsPerPlayer{30, 10};
  RateLimit requestsPerAddress{600, 120};
  RateLimit registrationsPerAddress{60, 20};  // players behind one carrier address join too
  // Peers whose X-Forwarded-For names the client (the load balancers); no one by default.
  std::vector<std::string> trustedProxies;
  std::string logFile;  // empty: stderr

  Config();
};

// The highest score the service can rank exactly (ranks break ties by time in the low bits).
inline constexpr std::int64_t kHighestStorableScore = (std::int64_t{1} << 24) - 1;

ListenAddress parseListenAddress(const std::string& text);
RedisAddress parseRedisAddress(const std::string& text);
// "name=min:max".
std::pair<std::string, ScoreBounds> parseBoardBounds(const std::string& text);

// Reads the file's settings over `config`. Unknown keys and values of the wrong kind are errors.
void loadConfigFile(const std::string& path, Config& config);
// Checks the whole configuration (bounds inside what can be stored, at least one board...).
void validate(const Config& config);

}  // namespace tarvok::scores
