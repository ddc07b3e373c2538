#include "server/redis.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <hiredis.h>
#include <linux/futex.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

namespace tarvok::scores {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kRetryConnectAfter{200};

timeval toTimeval(std::chrono::milliseconds ms) {
  return timeval{static_cast<time_t>(ms.count() / 1000), static_cast<suseconds_t>((ms.count() % 1000) * 1000)};
}

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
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

struct FreeContext {
  void operator()(redisContext* c) const { redisFree(c); }
};
using Context = std::unique_ptr<redisContext, FreeContext>;

}  // namespace

namespace {
bool passingError(std::string_view error) {
  for (std::string_view code : {"LOADING ", "BUSY ", "MASTERDOWN "})
    if (error.starts_with(code)) return true;
  return false;
}
}  // namespace

// One caller's pipeline, from run() to the I/O thread and back.
struct Redis::Job {
  const std::vector<RedisCommand>* commands = nullptr;
  std::vector<RedisReply> replies;
  std::string refused;  // the first error reply
  std::string failure;  // set: Redis could not be reached
  bool resent = false;
  // 0 until the replies or the failure are in. A futex of its own rather than an atomic wait,
  // whose spinning and yielding cost the machine more than a sleep would.
  std::atomic<std::uint32_t> done{0};
  RedisWaiter* waiter = nullptr;
  void* handle = nullptr;

  void wait() {
    if (waiter) {
      waiter->suspend(handle);
      return;
    }
    while (done.load(std::memory_order_acquire) == 0)
      syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&done), FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
  }
  void finish() {
    done.store(1, std::memory_order_release);
    if (waiter) {
      waiter->wake(handle);
      return;
    }
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&done), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }
};

namespace {
thread_local RedisWaiter* currentWaiter = nullptr;
thread_local void* currentHandle = nullptr;
}  // namespace

void setRedisWaiter(RedisWaiter* waiter, void* handle) {
  currentWaiter = waiter;
  currentHandle = handle;
}

// The I/O thread's connection and the pipelines written to it, answered in the order written.
struct Redis::Link {
  struct Sent {
    std::shared_ptr<Job> job;
    Clock::time_point at;
  };
  Context context;
  std::deque<Sent> inFlight;
  bool unwritten = false;  // hiredis's output buffer holds commands not written yet
};

Redis::Redis(RedisAddress address, std::chrono::milliseconds connectTimeout, std::chrono::milliseconds commandTimeout)
    : address_(std::move(address)),
      connectTimeout_(connectTimeout),
      commandTimeout_(commandTimeout),
      wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (wake_ < 0) throw std::runtime_error(fmt::format("eventfd: {}", std::strerror(errno)));
  thread_ = std::thread([this] { loop(); });
}

Redis::~Redis() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
  thread_.join();
  ::close(wake_);
}

void Redis::post(const std::shared_ptr<Job>& job) {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    first = queue_.empty();
    queue_.push_back(job);
  }
  // The I/O thread drains the eventfd before it takes the queue, so one signal per batch is enough.
  if (first) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
  }
}

std::vector<RedisReply> Redis::run(const std::vector<RedisCommand>& commands) {
  if (commands.empty()) return {};
  if (nowNs() < downUntil_.load(std::memory_order_relaxed)) throw RedisUnavailable("Redis is unreachable");
  // Shared with the I/O thread, which may still be waking this one when it has returned.
  const auto job = std::make_shared<Job>();
  job->commands = &commands;
  job->waiter = currentWaiter;
  job->handle = currentHandle;
  post(job);
  job->wait();
  if (!job->failure.empty()) throw RedisUnavailable(job->failure);
  if (!job->refused.empty()) throw RedisCommandError(job->refused);
  return std::move(job->replies);
}

void Redis::loop() {
  Link link;
  std::vector<std::shared_ptr<Job>> batch;

  const auto fail = [&](std::vector<std::shared_ptr<Job>>& jobs, const std::string& why) {
    for (auto& job : jobs) {
      job->failure = why;
      job->finish();
    }
    jobs.clear();
  };
  const auto unreachable = [&](const std::string& why) {
    if (!away_ && watcher_) watcher_(false, why);
    away_ = true;
  };
  const auto reachable = [&] {
    if (away_ && watcher_) watcher_(true, {});
    away_ = false;
  };
  // The connection is gone with what it carried. Pipelines cut off the first time go again on a
  // fresh connection (ahead of what waits); the second time they fail.
  const auto lose = [&](const std::string& why) {
    link.context.reset();
    link.unwritten = false;
    std::vector<std::shared_ptr<Job>> again, failed;
    for (auto& sent : link.inFlight) {
      Job& job = *sent.job;
      job.replies.clear();
      job.refused.clear();
      job.failure.clear();
      (job.resent ? failed : again).push_back(std::move(sent.job));
      job.resent = true;
    }
    link.inFlight.clear();
    if (!failed.empty()) {
      unreachable(why);
      fail(failed, why);
    }
    batch.insert(batch.begin(), std::make_move_iterator(again.begin()), std::make_move_iterator(again.end()));
  };
  const auto connect = [&]() -> std::string {
    const timeval tv = toTimeval(connectTimeout_);
    Context c(address_.socket.empty() ? redisConnectWithTimeout(address_.host.c_str(), address_.port, tv)
                                      : redisConnectUnixWithTimeout(address_.socket.c_str(), tv));
    if (!c) return "cannot connect to Redis";
    if (c->err) return fmt::format("cannot connect to Redis: {}", c->errstr);
    // This thread waits on the socket itself: reads and writes must never block.
    if (fcntl(c->fd, F_SETFL, fcntl(c->fd, F_GETFL) | O_NONBLOCK) != 0)
      return fmt::format("cannot connect to Redis: {}", std::strerror(errno));
    c->flags &= ~REDIS_BLOCK;
    link.context = std::move(c);
    return {};
  };

  for (;;) {
    // Take what the callers queued.
    std::uint64_t signals = 0;
    [[maybe_unused]] const auto drained = ::read(wake_, &signals, sizeof signals);
    bool stopping = false;
    {
      std::lock_guard lock(mutex_);
      for (auto& job : queue_) batch.push_back(std::move(job));
      queue_.clear();
      stopping = stop_;
    }
    if (stopping) {
      for (auto& sent : link.inFlight) batch.push_back(std::move(sent.job));
      fail(batch, "the service is stopping");
      return;
    }

    // Append it all to the connection's output: one write for the whole batch.
    if (!batch.empty() && !link.context) {
      if (nowNs() < downUntil_.load(std::memory_order_relaxed)) {
        fail(batch, "Redis is unreachable");
      } else if (const std::string why = connect(); !why.empty()) {
        downUntil_ = nowNs() + std::chrono::nanoseconds(kRetryConnectAfter).count();
        unreachable(why);
        fail(batch, why);
      }
    }
    if (!batch.empty()) {
      const auto now = Clock::now();
      for (auto& job : batch) {
        for (const auto& command : *job->commands) {
          std::vector<const char*> argv;
          std::vector<std::size_t> lengths;
          for (const auto& a : command) {
            argv.push_back(a.data());
            lengths.push_back(a.size());
          }
          redisAppendCommandArgv(link.context.get(), static_cast<int>(argv.size()), argv.data(), lengths.data());
        }
        link.inFlight.push_back(Link::Sent{std::move(job), now});
      }
      batch.clear();
      link.unwritten = true;
    }
    if (link.context && link.unwritten) {
      int all = 0;
      if (redisBufferWrite(link.context.get(), &all) != REDIS_OK) {
        lose(fmt::format("Redis: {}", link.context->errstr));
        continue;
      }
      link.unwritten = all == 0;
    }

    // Sleep until replies or new work arrive, or the oldest pipeline has waited too long.
    pollfd fds[2] = {{wake_, POLLIN, 0}, {-1, 0, 0}};
    if (link.context) fds[1] = {link.context->fd, static_cast<short>(POLLIN | (link.unwritten ? POLLOUT : 0)), 0};
    int timeout = -1;
    if (!link.inFlight.empty()) {
      const auto left = link.inFlight.front().at + commandTimeout_ - Clock::now();
      timeout = static_cast<int>(std::max<std::int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    }
    if (::poll(fds, 2, timeout) < 0 && errno != EINTR) {
      lose(fmt::format("poll: {}", std::strerror(errno)));
      continue;
    }

    // Hand out the replies, in the order the pipelines were written.
    if (link.context && (fds[1].revents & (POLLIN | POLLERR | POLLHUP))) {
      redisContext* c = link.context.get();
      if (redisBufferRead(c) != REDIS_OK) {
        lose(fmt::format("Redis: {}", c->errstr[0] ? c->errstr : "connection lost"));
        continue;
      }
      std::string broken;
      for (;;) {
        void* raw = nullptr;
        if (redisGetReplyFromReader(c, &raw) != REDIS_OK) {
          broken = fmt::format("Redis: {}", c->errstr);
          break;
        }
        if (!raw) break;
        std::unique_ptr<redisReply, void (*)(void*)> reply(static_cast<redisReply*>(raw), freeReplyObject);
        if (link.inFlight.empty()) {
          broken = "Redis answered a command that was not sent";
          break;
        }
        Job& job = *link.inFlight.front().job;
        const RedisCommand& command = (*job.commands)[job.replies.size()];
        if (reply->type == REDIS_REPLY_ERROR && job.refused.empty() && job.failure.empty()) {
          const std::string error(reply->str, reply->len);
          // A Redis that has just started answers LOADING until its data is read back; BUSY
          // and MASTERDOWN are as passing. The scores are unavailable for a moment, not wrong.
          (passingError(error) ? job.failure : job.refused) = fmt::format("{}: {}", command.front(), error);
        }
        job.replies.push_back(copy(*reply));
        if (job.replies.size() == job.commands->size()) {
          reachable();
          job.finish();
          link.inFlight.pop_front();
        }
      }
      if (!broken.empty()) {
        lose(broken);
        continue;
      }
    }
    if (link.context && !link.inFlight.empty() && Clock::now() >= link.inFlight.front().at + commandTimeout_)
      lose("Redis did not answer in time");
  }
}

}  // namespace tarvok::scores
