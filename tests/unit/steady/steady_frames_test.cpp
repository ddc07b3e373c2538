// Steady frames allocate nothing on the heap: the test street with the hero standing and running
// (his animation events, the dust's particles coming in and out of sight, the following camera),
// and a scene where one-shots start and a sprite swings in and out of the view every few frames.
// The count comes from the counting operator new linked into this program.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/game_types.h"
#include "engine/host/log_sink.h"
#include "engine/host/runtime.h"
#include "engine/setup.h"
#include "platform/audio.h"
#include "platform/sprites.h"
#include "tests/alloc_counter/allocation_counter.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

// Over the shipped content and the generated art and sound.
struct ShippedRuntime {
  TempDir dir;
  std::unique_ptr<engine::Runtime> runtime;
  ShippedRuntime() {
    engine::setStderrLogLevel(LogLevel::Warning);
    registerGameTypes(types());
    engine::RuntimeConfig config;
    config.contentRoot = TARVOK_SOURCE_CONTENT;
    config.extraContentFolders.push_back(std::filesystem::path(TARVOK_GENERATED_CONTENT));
    config.dataDir = dir.path() / "data";
    runtime = std::make_unique<engine::Runtime>(config);
    engine::installEngine(*runtime);
  }
  void frame(float run = 0) {
    engine::InputState& in = runtime->input();
    in.beginFrame();
    ++frames;
    engine::InputState::press(in.keys["escape"], frames == 50 || frames == 80);  // the opening dialogue
    in.actionAxes["Move Horizontal"] = run;
    runtime->frame(1.0f / 60.0f);
  }
  long frames = 0;
};

TEST(SteadyFrames, TheTestStreetAllocatesNothingStandingOrRunning) {
  ShippedRuntime rt;
  ASSERT_FALSE(rt.runtime->loadSceneNow("TestStreet"));
  for (int i = 0; i < 300; ++i) rt.frame();  // the opening drop, the landing and its burst
  {
    AllocationScope standing;
    for (int i = 0; i < 120; ++i) rt.frame();
    EXPECT_EQ(standing.count(), 0u) << "standing";
  }
  // Right and left on the first ground, twice to warm up, then once counted.
  auto lap = [&rt] {
    for (int i = 0; i < 90; ++i) rt.frame(1);
    for (int i = 0; i < 90; ++i) rt.frame(-1);
  };
  lap();
  lap();
  Transform& hero = findObject("Hero")->transform();
  const float start = hero.position().x;
  float furthest = start;
  AllocationScope running;
  for (int i = 0; i < 90; ++i) {
    rt.frame(1);
    furthest = std::max(furthest, hero.position().x);
  }
  for (int i = 0; i < 90; ++i) rt.frame(-1);
  EXPECT_EQ(running.count(), 0u) << "running";
  EXPECT_GT(furthest - start, 3.0f) << "he ran";
}

// Swings its object across the right edge of the view every 20 frames and plays a one-shot
// every 10.
class Swinger : public Component {
 public:
  Ref<AudioSource> source;
  AudioClipRef clip;
  int frames = 0, shown = 0, hidden = 0;
  static void describe(TypeBuilder<Swinger>& t) { TARVOK_FIELDS(t, source, clip); }

 protected:
  void frameTick() override {
    ++frames;
    if (frames % 20 == 0) transform().setPosition({frames % 40 == 0 ? 4.0f : 12.0f, 0, 0});
    if (frames % 10 == 0 && source) source->playOneShot(clip);
  }
  void onBecameVisible() override { ++shown; }
  void onBecameInvisible() override { ++hidden; }
};

TEST(SteadyFrames, OneShotsAndVisibilityChangesAllocateNothingOnceWarm) {
  types().component<Swinger>("Swinger");
  ShippedRuntime rt;
  const auto scene = rt.dir.write("swing.json", R"({"objects": [
    {"name": "Camera", "tag": "MainCamera", "position": [0, 0, -10],
     "components": [{"type": "Camera", "fields": {"orthographicSize": 2.8125}}]},
    {"id": "sfx", "name": "Sfx", "components": [{"type": "AudioSource"}]},
    {"name": "Swing", "components": [{"type": "SpriteRenderer", "fields": {"sprite": "city_downtown/ground"}},
      {"type": "Swinger", "fields": {"source": "sfx", "clip": "sfx/box_break"}}]}]})");
  ASSERT_FALSE(rt.runtime->loadSceneFileNow(scene));
  for (int i = 0; i < 200; ++i) rt.frame();
  auto* swinger = rt.runtime->activeScene().rootObjects().back()->getComponent<Swinger>();
  const int shown = swinger->shown;
  AllocationScope steady;
  for (int i = 0; i < 200; ++i) rt.frame();
  EXPECT_EQ(steady.count(), 0u);
  EXPECT_EQ(swinger->shown - shown, 5) << "in and out of the view every 40 frames";
}

}  // namespace
}  // namespace tarvok::testing
