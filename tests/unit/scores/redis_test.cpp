// Many callers sharing the service's one Redis connection, against a real redis-server.

#include "server/redis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/config.h"
#include "tests/support/child_process.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

using namespace std::chrono_literals;
using scores::RedisCommand;

class RedisTest : public ::testing::Test {
 protected:
  scores::RedisAddress address() const { return scores::parseRedisAddress(redis.address()); }

  TempDir dir;
  RedisServer redis{dir.path() / "redis"};
};

TEST_F(RedisTest, EachCallerGetsItsOwnRepliesInOrder) {
  scores::Redis r(address(), 250ms, 5000ms);
  r.run(RedisCommand{"SET", "word", "not a number"});
  constexpr int kThreads = 24, kRounds = 300;
  std::atomic<int> wrong{0}, refusedElsewhere{0}, refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string counter = "count:" + std::to_string(t);
      for (int i = 1; i <= kRounds; ++i) {
        // Now and then a long value, more than one read or write of the connection holds.
        const std::string me = (i % 40 == 0 ? std::string(50'000, static_cast<char>('a' + t % 26)) : std::string()) +
                               std::to_string(t) + "/" + std::to_string(i);
        try {
          const auto replies = r.run(std::vector<RedisCommand>{{"ECHO", me}, {"INCR", counter}, {"GET", "nothing"}});
          if (replies.size() != 3 || replies[0].text != me || replies[1].integer != i || !replies[2].nil()) ++wrong;
        } catch (const scores::RedisCommandError&) {
          ++refusedElsewhere;
        }
        // A refused command fails its own pipeline only.
        if (i % 50 == 0) {
          try {
            r.run(std::vector<RedisCommand>{{"ECHO", me}, {"INCR", "word"}});
          } catch (const scores::RedisCommandError& e) {
            refused += std::string(e.what()).rfind("INCR: ", 0) == 0 ? 1 : 0;
          }
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(refusedElsewhere, 0);
  EXPECT_EQ(refused, kThreads * kRounds / 50);
  EXPECT_EQ(r.run(RedisCommand{"GET", "count:7"}).text, std::to_string(kRounds));
}

TEST_F(RedisTest, ARedisThatStopsAnsweringTimesOutAndIsUsedAgainAfter) {
  std::vector<bool> events;
  std::mutex eventsMutex;
  scores::Redis r(address(), 250ms, 100ms);
  r.onReachability([&](bool reachable, const std::string&) {
    std::lock_guard lock(eventsMutex);
    events.push_back(reachable);
  });
  EXPECT_EQ(r.run(RedisCommand{"PING"}).text, "PONG");
  // Redis holds every client's commands for a while: hung, as far as the service can tell.
  r.run(RedisCommand{"CLIENT", "PAUSE", "700", "ALL"});
  EXPECT_THROW(r.run(RedisCommand{"PING"}), scores::RedisUnavailable);
  std::this_thread::sleep_for(800ms);
  EXPECT_EQ(r.run(RedisCommand{"PING"}).text, "PONG");
  std::lock_guard lock(eventsMutex);
  EXPECT_EQ(events, (std::vector<bool>{false, true}));
}

TEST_F(RedisTest, ARedisBusyWithAScriptIsUnavailableForAMomentNotAnError) {
  // Redis refuses other clients' commands with BUSY while a script runs past its time limit, as it
  // answers LOADING while it reads its data back after a restart: a passing state, not our error.
  scores::Redis r(address(), 250ms, 2000ms);
  r.run(RedisCommand{"CONFIG", "SET", "lua-time-limit", "10"});
  ChildProcess script;
  script.start("redis-cli", {"-s", redis.socket().string(), "EVAL", "while true do end", "0"}, dir.path() / "eval.out",
               dir.path() / "eval.err");
  std::string why;
  for (auto until = std::chrono::steady_clock::now() + 5s; why.empty() && std::chrono::steady_clock::now() < until;) {
    try {
      r.run(RedisCommand{"PING"});
      std::this_thread::sleep_for(10ms);
    } catch (const scores::RedisUnavailable& e) {
      why = e.what();
    }
  }
  EXPECT_NE(why.find("BUSY"), std::string::npos) << why;
  ChildProcess kill;
  kill.start("redis-cli", {"-s", redis.socket().string(), "SCRIPT", "KILL"}, dir.path() / "kill.out",
             dir.path() / "kill.err");
  for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
    try {
      if (r.run(RedisCommand{"PING"}).text == "PONG") break;
    } catch (const scores::RedisUnavailable&) {
      std::this_thread::sleep_for(10ms);
    }
  }
  EXPECT_EQ(r.run(RedisCommand{"PING"}).text, "PONG");
}

}  // namespace
}  // namespace tarvok::testing
