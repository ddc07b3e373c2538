#pragma once
// Redis through hiredis, multiplexed: the HTTP workers hand their pipelines to one I/O thread,
// which writes everything that waits to one connection at once and hands each worker its replies
// as they come back in order. Redis then reads and answers a whole batch per wake-up instead of
// one round trip per worker (docs/scores-service.md, "Measuring").

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "server/config.h"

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

// How a caller that must not block its thread (a request on one of the HTTP event loops) waits
// for its replies. Without one, the caller's thread sleeps until they are in.
class RedisWaiter {
 public:
  virtual ~RedisWaiter() = default;
  // On the caller's thread: returns once wake(handle) has been called, the thread running other
  // work meanwhile.
  virtual void suspend(void* handle) = 0;
  // On the I/O thread, once the replies are in (or have failed).
  virtual void wake(void* handle) = 0;
};
// What this thread's current caller waits with (null: sleep), and its handle.
void setRedisWaiter(RedisWaiter* waiter, void* handle);

class Redis {
 public:
  Redis(RedisAddress address, std::chrono::milliseconds connectTimeout, std::chrono::milliseconds commandTimeout);
  ~Redis();
  Redis(const Redis&) = delete;
  Redis& operator=(const Redis&) = delete;

  // Sends the commands as one pipeline (in order, nothing of another caller's between them) and
  // returns their replies in order; any number of threads may call it at once. Throws
  // RedisUnavailable when Redis cannot be reached, RedisCommandError when a command is refused.
  // Pipelines cut off by a lost connection are sent once more on a fresh one before giving up,
  // so the first requests after Redis comes back succeed.
  std::vector<RedisReply> run(const std::vector<RedisCommand>& commands);
  RedisReply run(const RedisCommand& command) { return run(std::vector<RedisCommand>{command}).front(); }

  // Called once when Redis stops answering and once when it answers again, on the I/O thread.
  // Set it before the first run().
  void onReachability(std::function<void(bool reachable, const std::string& why)> watcher) {
    watcher_ = std::move(watcher);
  }

 private:
  struct Job;
  struct Link;
  void loop();
  void post(const std::shared_ptr<Job>& job);

  RedisAddress address_;
  std::chrono::milliseconds connectTimeout_, commandTimeout_;
  // After a failed connect, requests answer at once until this time (steady clock, in ns) instead
  // of each waiting on a Redis that is away.
  std::atomic<std::int64_t> downUntil_{0};
  bool away_ = false;  // the I/O thread's
  std::function<void(bool, const std::string&)> watcher_;

  std::mutex mutex_;  // guards queue_ and stop_
  std::vector<std::shared_ptr<Job>> queue_;
  bool stop_ = false;
  int wake_ = -1;  // eventfd: work was queued or the stop asked for
  std::thread thread_;
};

}  // namespace tarvok::scores
