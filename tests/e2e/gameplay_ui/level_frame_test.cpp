// The level frame in the real window: the test street's HUD after its opening, then its pause
// screen. The hearts are red, the timer and score frames carry their figures, and the pause panel
// covers the middle with its heading and five labelled buttons.

#include <gtest/gtest.h>

#include "tests/support/rgba_image.h"
#include "tests/support/run_tarvok.h"
#include "tests/support/test_runtime.h"
#include "tests/support/window_test.h"

namespace tarvok::testing {
namespace {

class LevelFrame : public WindowTest<141> {
 protected:
  void shoot(const std::string& script, int frame, RgbaImage& out) {
    const auto input = dir_.write("input.txt", std::string(kSkipOpening) + script);
    const auto shot = dir_.path() / ("shot" + std::to_string(frame) + ".png");
    const RunResult r = runTarvok(
        {"--scene", "TestStreet", "--frame-time", "0.0166666675", "--input", input.string(), "--screenshot",
         shot.string(), "--screenshot-frame", std::to_string(frame), "--data-dir", (dir_.path() / "data").string()},
        windowEnv());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(out.load(shot));
  }
  // Pixels in the box (picture pixels, top-left origin) for which the test holds.
  template <class F>
  static int count(const RgbaImage& img, int x0, int y0, int x1, int y1, F test) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += test(img.at(x, y)) ? 1 : 0;
    return n;
  }
  static bool light(const std::uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 180; }
};

TEST_F(LevelFrame, HudAfterTheOpeningThenThePauseScreen) {
  RgbaImage hud;
  shoot("", 200, hud);
  if (HasFatalFailure()) return;
  const double sx = hud.width() / 1280.0, sy = hud.height() / 720.0;
  auto box = [&](int x0, int y0, int x1, int y1, auto test) {
    return count(hud, int(x0 * sx), int(y0 * sy), int(x1 * sx), int(y1 * sy), test);
  };
  // Three red hearts beside the portrait, top left.
  EXPECT_GT(box(130, 30, 330, 100, [](const std::uint8_t* p) { return p[0] > 180 && p[1] < 90 && p[2] < 110; }), 600);
  // The timer and the score show their figures, top right.
  EXPECT_GT(box(1000, 14, 1264, 66, light), 150);
  EXPECT_GT(box(1000, 76, 1264, 128, [](const std::uint8_t* p) { return p[0] > 200 && p[1] > 170 && p[2] < 140; }),
            150);

  RgbaImage pause;
  shoot("200 key p down\n201 key p up\n", 215, pause);
  if (HasFatalFailure()) return;
  // The panel covers the middle; its heading and every button label leave light ink.
  for (int y : {155, 252, 332, 412, 492, 572}) {
    SCOPED_TRACE(y);
    EXPECT_GT(count(pause, int(540 * sx), int((y - 18) * sy), int(740 * sx), int((y + 18) * sy), light), 60);
  }
}

}  // namespace
}  // namespace tarvok::testing
