// The hero's place on screen, frame by frame, while he runs right through the test street at a
// given refresh rate: what a player sees move. Physics steps at 50 Hz; at 60 Hz or 144 Hz an
// object drawn only where its steps put it moves in uneven jumps and stands still on some frames.
//
//   bench_motion_trace [HZ] [FRAMES] [FROM]
//       HZ frames per second (default 60), FRAMES traced (default 48) from FROM seconds on
//       (default 5: the camera has caught up with him; from 3 he starts off and it follows)
//
// Prints one line per frame: the frame, the physics steps it ran, where the hero and the camera
// stand in the game (world x), then where the hero and the street (its world origin) are drawn on
// the 1280-pixel picture and how far each moved since the last frame; at the end the smallest and
// largest moves and the frames on which the street stood still.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/game_types.h"
#include "engine/host/log_sink.h"
#include "engine/host/runtime.h"
#include "engine/render/render_device.h"
#include "engine/render/render_system.h"
#include "engine/setup.h"
#include "platform/registry.h"

namespace {

using namespace tarvok;

// Stands in for the window: reads the hero's drawn place and the camera as the frame is drawn.
class ScreenProbe : public engine::RenderDevice {
 public:
  Transform* hero = nullptr;
  float heroX = 0, streetX = 0;
  Vec2 pictureSize() const override { return {1280, 720}; }
  bool shaderSupported(std::string_view) override { return true; }
  void render(const engine::DrawList& list) override {
    if (!hero) return;
    heroX = pixelX(list, hero->position());
    streetX = pixelX(list, {0, 0, 0});
  }
  static float pixelX(const engine::DrawList& list, Vec3 world) {
    const glm::vec4 clip = list.world.viewProjection * glm::vec4(world, 1);
    return (clip.x / clip.w + 1) * 0.5f * 1280;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const double hz = argc > 1 ? std::atof(argv[1]) : 60;
  const long traced = argc > 2 ? std::atol(argv[2]) : 48;
  const double from = argc > 3 ? std::atof(argv[3]) : 5;
  if (!(hz > 0) || traced < 1 || !(from >= 0)) {
    std::fprintf(stderr, "usage: bench_motion_trace [HZ] [FRAMES] [FROM]\n");
    return 2;
  }
  engine::setStderrLogLevel(LogLevel::Error);
  registerGameTypes(types());
  engine::RuntimeConfig config;
  config.contentRoot = TARVOK_BENCH_CONTENT;
  config.extraContentFolders.push_back(TARVOK_BENCH_GENERATED);
  config.dataDir = std::filesystem::temp_directory_path() / "tarvok-motion-trace";
  engine::Runtime runtime(config);
  engine::installEngine(runtime);
  ScreenProbe probe;
  runtime.system<engine::RenderSystem>()->setDevice(&probe);
  if (auto error = runtime.loadSceneNow("TestStreet")) {
    std::fprintf(stderr, "bench_motion_trace: %s\n", error->c_str());
    return 1;
  }
  SceneObject* hero = findObject("Hero");
  SceneObject* camera = findObject("Main Camera");
  if (!hero || !camera) {
    std::fprintf(stderr, "bench_motion_trace: the test street has no Hero or Main Camera\n");
    return 1;
  }
  probe.hero = &hero->transform();

  const float dt = static_cast<float>(1.0 / hz);
  // The street opens with a dialogue and the hero held; he then runs from a standing start, and
  // the camera has caught up with him well before five seconds.
  const long warmup = std::lround(from * hz);
  std::printf("# %.0f Hz\n# frame steps  hero-x camera-x (world)  hero-px   move  street-px   move\n", hz);
  float lastHero = 0, lastStreet = 0;
  float heroLeast = 1e9f, heroMost = 0, streetLeast = 1e9f, streetMost = 0;
  long still = 0;
  for (long frame = 1; frame <= warmup + traced; ++frame) {
    engine::InputState& in = runtime.input();
    in.beginFrame();
    in.actionAxes["Move Horizontal"] = 1;
    // The cancel key closes the opening dialogue and its points popup, as a player would.
    const double t = static_cast<double>(frame) / hz;
    const bool cancel = (t >= 0.84 && t < 0.86 + 1 / hz) || (t >= 1.34 && t < 1.36 + 1 / hz);
    engine::InputState::press(in.keys["escape"], cancel);
    const auto steps = runtime.physicsStepsTaken();
    runtime.frame(dt);
    const float heroMove = probe.heroX - lastHero, streetMove = probe.streetX - lastStreet;
    lastHero = probe.heroX;
    lastStreet = probe.streetX;
    if (frame <= warmup) continue;
    heroLeast = std::min(heroLeast, std::abs(heroMove));
    heroMost = std::max(heroMost, std::abs(heroMove));
    streetLeast = std::min(streetLeast, std::abs(streetMove));
    streetMost = std::max(streetMost, std::abs(streetMove));
    if (std::abs(streetMove) < 0.01f) ++still;
    std::printf("%7ld %5d %8.4f %8.4f %10.2f %+6.2f %10.2f %+6.2f\n", frame,
                static_cast<int>(runtime.physicsStepsTaken() - steps), hero->transform().position().x,
                camera->transform().position().x, probe.heroX, heroMove, probe.streetX, streetMove);
  }
  std::printf("# hero moves %.2f to %.2f px a frame; street moves %.2f to %.2f px a frame, none on %ld of %ld frames\n",
              heroLeast, heroMost, streetLeast, streetMost, still, traced);
  runtime.system<engine::RenderSystem>()->setDevice(nullptr);
  return 0;
}
