#include "server/redis.h"

#include <fmt/format.h>
#include <hiredis.h>

namespace tarvok::scores {

namespace {

constexpr std::chrono::milliseconds kRetryConnectAfter{200};

timeval toTimeval(std::chrono::milliseconds ms) {
  return timeval{static_cast<time_t>(ms.count() / 1000), static_cast<suseconds_t>((ms.count() % 1000) * 1000)};
}

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

RedisReply copy(const redisReply& r) {
  RedisReply out;
  switch (r.type) {
    case REDIS_REPLY_INTEGER:
      out.kind = RedisReply::Kind::Integer;
      out.integer = r.integer;
      break;
    case REDIS_REPLY_STRING:
    case REDIS_REPLY_STATUS:
      out.kind = r.type == REDIS_REPLY_STRING ? RedisReply::Kind::String : RedisReply::Kind::Status;
      out.text.assign(r.str, r.len);
      break;
    case REDIS_REPLY_ARRAY:
      out.kind = RedisReply::Kind::Array;
      out.elements.reserve(r.elements);
      for (std::size_t i = 0; i < r.elements; ++i) out.elements.push_back(copy(*r.element[i]));
      break;
    default:
      break;
  }
  return out;
}

}  // namespace

void Redis::Free::operator()(redisContext* c) const { redisFree(c); }

thread_local std::vector<Redis::ThreadConnection> Redis::threadConnections_;

namespace {
std::atomic<std::uint64_t> lastRedisId{0};
}

Redis::Redis(RedisAddress address, std::chrono::milliseconds connectTimeout, std::chrono::milliseconds commandTimeout)
    : address_(std::move(address)),
      connectTimeout_(connectTimeout),
      commandTimeout_(commandTimeout),
      id_(++lastRedisId) {}

Redis::~Redis() {
  // This thread's connection goes now; the workers' went with their threads.
  std::erase_if(threadConnections_, [&](const ThreadConnection& t) { return t.owner == id_; });
}

Redis::Connection Redis::connect() {
  const timeval tv = toTimeval(connectTimeout_);
  Connection c(address_.socket.empty() ? redisConnectWithTimeout(address_.host.c_str(), address_.port, tv)
                                       : redisConnectUnixWithTimeout(address_.socket.c_str(), tv));
  if (!c || c->err) {
    downUntil_ = nowNs() + std::chrono::nanoseconds(kRetryConnectAfter).count();
    unavailable(c ? fmt::format("cannot connect to Redis: {}", c->errstr) : "cannot connect to Redis");
  }
  if (redisSetTimeout(c.get(), toTimeval(commandTimeout_)) != REDIS_OK) unavailable("cannot set the Redis time-out");
  return c;
}

Redis::Connection Redis::take(bool& reused) {
  for (auto it = threadConnections_.begin(); it != threadConnections_.end(); ++it) {
    if (it->owner == id_) {
      Connection c = std::move(it->connection);
      threadConnections_.erase(it);
      reused = true;
      return c;
    }
  }
  if (nowNs() < downUntil_.load(std::memory_order_relaxed)) throw RedisUnavailable("Redis is unreachable");
  reused = false;
  return connect();
}

void Redis::give(Connection c) { threadConnections_.push_back(ThreadConnection{id_, std::move(c)}); }

void Redis::unavailable(const std::string& why) {
  if (!away_.exchange(true) && watcher_) watcher_(false, why);
  throw RedisUnavailable(why);
}

std::vector<RedisReply> Redis::run(const std::vector<RedisCommand>& commands) {
  for (int attempt = 0;; ++attempt) {
    bool reused = false;
    Connection c = take(reused);
    bool ioFailed = false;
    for (const auto& command : commands) {
      std::vector<const char*> argv;
      std::vector<std::size_t> lengths;
      for (const auto& a : command) {
        argv.push_back(a.data());
        lengths.push_back(a.size());
      }
      if (redisAppendCommandArgv(c.get(), static_cast<int>(argv.size()), argv.data(), lengths.data()) != REDIS_OK) {
        ioFailed = true;
        break;
      }
    }
    std::vector<RedisReply> replies;
    std::string refused;
    for (std::size_t i = 0; !ioFailed && i < commands.size(); ++i) {
      void* raw = nullptr;
      if (redisGetReply(c.get(), &raw) != REDIS_OK || !raw) {
        ioFailed = true;
        break;
      }
      std::unique_ptr<redisReply, void (*)(void*)> reply(static_cast<redisReply*>(raw), freeReplyObject);
      if (reply->type == REDIS_REPLY_ERROR && refused.empty())
        refused = fmt::format("{}: {}", commands[i].front(), std::string(reply->str, reply->len));
      replies.push_back(copy(*reply));
    }
    if (!ioFailed) {
      give(std::move(c));
      if (away_.load(std::memory_order_relaxed) && away_.exchange(false) && watcher_) watcher_(true, {});
      if (!refused.empty()) throw RedisCommandError(refused);
      return replies;
    }
    const std::string why = c->errstr[0] ? c->errstr : "connection lost";
    c.reset();
    if (reused && attempt == 0) continue;  // cut while it waited (Redis restarted): once more on a fresh one
    unavailable(fmt::format("Redis: {}", why));
  }
}

}  // namespace tarvok::scores
