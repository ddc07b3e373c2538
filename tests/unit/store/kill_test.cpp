// A game killed at any moment (power loss, a phone killing the app) leaves a store that opens and
// holds, for each key, either the value before the interrupted write or the one after it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "engine/host/log_sink.h"
#include "engine/store/store.h"
#include "tests/support/test_runtime.h"

namespace tarvok {
namespace {

namespace fs = std::filesystem;

// A record large enough to span pages, so that a torn write would show.
std::string recordFor(int n) {
  return "{\"n\":" + std::to_string(n) + ",\"pad\":\"" + std::string(6000, 'a' + n % 26) + "\"}";
}

[[noreturn]] void writeForever(const fs::path& file, int reportFd) {
  auto s = engine::openSettingsStore(file);
  for (int n = s->getInt("counter") + 1;; ++n) {
    s->setString("record", recordFor(n));
    s->setInt("counter", n);
    if (write(reportFd, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) _exit(3);
  }
}

TEST(StoreKill, EveryKillLeavesTheOldOrTheNewValue) {
  testing::TempDir dir;
  const fs::path file = dir.path() / "settings.db";
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> pause(0, 30'000);  // microseconds before the kill
  int last = 0;
  int grew = 0;
  for (int round = 0; round < 50; ++round) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFds[0]);
      writeForever(file, pipeFds[1]);
    }
    close(pipeFds[1]);
    usleep(static_cast<useconds_t>(pause(rng)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own, status " << status;
    int committed = last;  // the last value the writer saw go through
    for (int n = 0; read(pipeFds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n);) committed = n;
    close(pipeFds[0]);

    engine::LogCapture log;
    auto s = engine::openSettingsStore(file);
    ASSERT_TRUE(s->onDisk()) << "round " << round;
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    const int counter = s->getInt("counter");
    // The write being made when the kill came may or may not have gone through; nothing else.
    EXPECT_TRUE(counter == committed || counter == committed + 1)
        << "round " << round << ": " << counter << " after " << committed;
    if (counter > 0) {
      const std::string record = s->getString("record");
      EXPECT_TRUE(record == recordFor(counter) || record == recordFor(counter + 1)) << "round " << round;
    }
    grew += counter > last;
    last = counter;
  }
  EXPECT_GT(grew, 10);  // the kills came while writing, not always before the first write
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".broken-"), std::string::npos);
}

}  // namespace
}  // namespace tarvok
