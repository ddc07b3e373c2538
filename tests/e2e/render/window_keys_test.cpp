// The window as a new player meets it, under a virtual X server (no vsync there): frames held to
// the display's rate, F3 and F12 pressed through an input script, the screenshot in the data
// folder given on the command line.

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/rgba_image.h"
#include "tests/support/run_tarvok.h"
#include "tests/support/test_runtime.h"
#include "tests/support/window_test.h"

namespace tarvok::testing {
namespace {

namespace fs = std::filesystem;

class WindowKeys : public WindowTest<190> {
 protected:
  RunResult run(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    env.insert(env.end(),
               {"HOME=" + (dir_.path() / "home").string(), "XDG_DATA_HOME=" + (dir_.path() / "home" / "share").string(),
                "XDG_STATE_HOME=" + (dir_.path() / "home" / "state").string()});
    return runTarvok(args, windowEnv(env));
  }

  static std::vector<fs::path> pngsBelow(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
      if (it->path().extension() == ".png") out.push_back(it->path());
    return out;
  }
};

TEST_F(WindowKeys, WithoutVsyncFramesAreHeldToTheDisplaysRate) {
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = run({"--scene", "TestStreet", "--frames", "90", "--data-dir", (dir_.path() / "data").string()},
                          {"TARVOK_VSYNC=0"});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("vsync is off; frames are held to"), std::string::npos) << r.err;
  // 90 frames at no more than the display's rate (at most 75 Hz on a virtual display): over a second.
  EXPECT_GT(seconds, 1.1);
}

TEST_F(WindowKeys, F12SavesIntoTheDataFolderGivenAndF3ShowsTheFrameTime) {
  const fs::path data = dir_.path() / "data";
  const std::string script =
      dir_.write("keys.txt", "3 key f3 down\n4 key f3 up\n10 key f12 down\n11 key f12 up\n12 quit\n").string();
  const RunResult r = run({"--scene", "TestStreet", "--input", script, "--data-dir", data.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto saved = pngsBelow(data / "screenshots");
  ASSERT_EQ(saved.size(), 1u) << r.err;
  EXPECT_EQ(saved.front().filename().string().rfind("tarvok-", 0), 0u) << saved.front();
  EXPECT_TRUE(pngsBelow(dir_.path() / "home").empty()) << "nothing in the default data folder";

  // The overlay's figure, yellow on a dark backing at the top left.
  RgbaImage shot;
  ASSERT_TRUE(shot.load(saved.front()));
  int yellow = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 140; ++x) {
      const std::uint8_t* p = shot.at(x, y);
      yellow += p[0] > 200 && p[1] > 200 && p[2] < 120;
    }
  EXPECT_GT(yellow, 50) << "F3 shows the frame time";
}

}  // namespace
}  // namespace tarvok::testing
