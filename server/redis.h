#pragma once
// Redis through hiredis: one blocking connection per HTTP worker thread (no lock on the way to
// Redis), each request sending its commands as one pipeline (one round trip).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/config.h"

struct redisContext;

namespace tarvok::scores {

// Redis cannot be reached (refused, timed out, connection lost). The service answers 503.
class RedisUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Redis answered with an error to a command (a bug of ours or a misconfigured server).
class RedisCommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One reply, copied out of hiredis.
struct RedisReply {
  enum class Kind { Nil, Integer, String, Array, Status } kind = Kind::Nil;
  std::int64_t integer = 0;
  std::string text;  // String and Status
  std::vector<RedisReply> elements;

  bool nil() const { return kind == Kind::Nil; }
};

using RedisCommand = std::vector<std::string>;

class Redis {
 public:
  Redis(RedisAddress address, std::chrono::milliseconds connectTimeout, std::chrono::milliseconds commandTimeout);
  ~Redis();
  Redis(const Redis&) = delete;
  Redis& operator=(const Redis&) = delete;

  // Sends the commands in one pipeline and returns their replies in order. Throws
  // RedisUnavailable when Redis cannot be reached, RedisCommandError when a command is refused.
  // A thread's connection found dead is replaced once before giving up, so the first request
  // after Redis comes back succeeds.
  std::vector<RedisReply> run(const std::vector<RedisCommand>& commands);
  RedisReply run(const RedisCommand& command) { return run(std::vector<RedisCommand>{command}).front(); }

  // Called once when Redis stops answering and once when it answers again.
  void onReachability(std::function<void(bool reachable, const std::string& why)> watcher) {
    watcher_ = std::move(watcher);
  }

 private:
  struct Free {
    void operator()(redisContext* c) const;
  };
  using Connection = std::unique_ptr<redisContext, Free>;
  struct ThreadConnection {
    std::uint64_t owner;  // the Redis it belongs to (ids are never reused)
    Connection connection;
  };
  static thread_local std::vector<ThreadConnection> threadConnections_;
  Connection connect();
  Connection take(bool& reused);
  void give(Connection c);
  [[noreturn]] void unavailable(const std::string& why);

  RedisAddress address_;
  std::chrono::milliseconds connectTimeout_, commandTimeout_;
  std::uint64_t id_;
  // After a failed connect, requests answer at once until this time (steady clock, in ns) instead
  // of each trying to connect to a Redis that is away.
  std::atomic<std::int64_t> downUntil_{0};
  std::atomic<bool> away_{false};
  std::function<void(bool, const std::string&)> watcher_;
};

}  // namespace tarvok::scores
