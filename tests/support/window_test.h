#pragma once
// The set-up of the tests that run the game in the real window: one virtual X server for all the
// tests of a suite (each test fails at once when it could not be started), a temporary folder for
// each test, and the environment a windowed run needs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_runtime.h"
#include "tests/support/virtual_display.h"

namespace tarvok::testing {

// The assignments that put a run of the game in the display's window on software OpenGL, then
// `extra`. The GL driver keeps allocations to the end of the process, so the windowed run does not
// check leaks (the headless runs do).
inline std::vector<std::string> windowEnv(const VirtualDisplay& display, const std::vector<std::string>& extra = {}) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> env{"DISPLAY=" + display.display(), "LIBGL_ALWAYS_SOFTWARE=1"};
  env.insert(env.end(), extra.begin(), extra.end());
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
  return env;
}

// A fixture whose suite shares one virtual display, searched for from display number
// kFirstDisplay on (each test program passes its own, so that programs run in parallel rarely
// race). Base is ::testing::Test or a ::testing::TestWithParam<...>.
template <int kFirstDisplay, class Base = ::testing::Test>
class WindowTest : public Base {
 protected:
  static void SetUpTestSuite() {
    display_ = new VirtualDisplay(kFirstDisplay);
    std::string error;
    if (!display_->start(error)) startError_ = error;
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(startError_.empty()) << startError_; }

  static std::vector<std::string> windowEnv(const std::vector<std::string>& extra = {}) {
    return tarvok::testing::windowEnv(*display_, extra);
  }

  TempDir dir_;
  static inline VirtualDisplay* display_ = nullptr;
  static inline std::string startError_;
};

}  // namespace tarvok::testing
