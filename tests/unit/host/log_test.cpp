// Log lines carry the local time and the frame, so that runs and moments can be told apart.

#include "platform/log.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <regex>
#include <string>

#include "engine/host/log_sink.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

TEST(Log, LinesStartWithTheLocalTimeAndTheFrame) {
  TempDir dir;
  const auto file = dir.path() / "tarvok.log";
  ASSERT_TRUE(engine::openLogFile(file));
  TestRuntime rt;
  rt.frames(3);
  const std::time_t before = std::time(nullptr);
  logWarning("test", "three frames in");
  std::ifstream in(file);
  std::string line, last;
  while (std::getline(in, line)) last = line;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      last, m,
      std::regex(R"((\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):\d\d\.\d{3} frame (\d+) \[warning\] test: three frames in)")))
      << last;
  EXPECT_EQ(m[6], "3");
  std::tm local{};
  localtime_r(&before, &local);
  EXPECT_EQ(std::stoi(m[1]), local.tm_year + 1900);
  EXPECT_EQ(std::stoi(m[4]), local.tm_hour) << "local time, not UTC";
}

}  // namespace
}  // namespace tarvok::testing
