// What the fixed steps move is drawn between its last two steps, so that motion looks even at any
// refresh rate; the game itself (transforms, dumps) keeps the stepped placements.

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "engine/render/render_device.h"
#include "engine/render/render_system.h"
#include "platform/application.h"
#include "platform/physics.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

std::string fixtureFile(const char* name) {
  std::ifstream in(std::filesystem::path(TARVOK_TEST_FIXTURES) / "art" / name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Stands in for the window: keeps, for every drawn frame, the picture x (pixels from the left of
// the 1280-pixel picture) of each sprite's centre, in drawing order.
class PictureProbe : public engine::RenderDevice {
 public:
  std::vector<std::vector<float>> frames;
  Vec2 pictureSize() const override { return {1280, 720}; }
  bool shaderSupported(std::string_view) override { return true; }
  void render(const engine::DrawList& list) override {
    std::vector<float> xs;
    for (const auto& run : list.world.runs) {
      for (std::uint32_t q = run.firstQuad; q < run.firstQuad + run.quadCount; ++q) {
        const engine::Vertex& bl = list.vertices[q * 4];
        const engine::Vertex& tr = list.vertices[q * 4 + 2];
        const glm::vec4 clip = list.world.viewProjection * glm::vec4((bl.x + tr.x) / 2, (bl.y + tr.y) / 2, 0, 1);
        xs.push_back((clip.x / clip.w + 1) * 0.5f * 1280);
      }
    }
    frames.push_back(xs);
  }
};

// Moves the camera at a steady speed on the physics tick, as a following camera does.
class Dolly : public Component {
 public:
  float speed = 0;  // units per second

 protected:
  void physicsTick() override { transform().translate({speed * app().fixedDeltaTime(), 0, 0}); }
};

class SmoothMotion : public ::testing::Test {
 protected:
  SmoothMotion()
      : rt_({{"art/fixture.png", fixtureFile("fixture.png")}, {"art/fixture.json", fixtureFile("fixture.json")}}) {}
  void SetUp() override { rt_->system<engine::RenderSystem>()->setDevice(&probe_); }
  void TearDown() override { rt_->system<engine::RenderSystem>()->setDevice(nullptr); }

  // A camera showing 64 pixels per unit (orthographic size 5.625 on 720 pixels), a sprite on a
  // body gliding right at `speed`, and a sprite standing at x = 0 in front of it.
  void load(float speed) {
    rt_.loadObjects(R"([
      {"name": "Camera", "tag": "MainCamera", "position": [0, 0, -10],
       "components": [{"type": "Camera", "fields": {"orthographicSize": 5.625}}]},
      {"name": "Glider", "position": [-3, 0, 0], "components": [
        {"type": "SpriteRenderer", "fields": {"sprite": "fixture/red", "sortingOrder": 0}},
        {"type": "PhysicsBody", "fields": {"gravityScale": 0, "velocity": [)" +
                    std::to_string(speed) + R"(, 0]}}]},
      {"name": "Post", "components": [{"type": "SpriteRenderer", "fields": {"sprite": "fixture/red", "sortingOrder": 1}}]}
    ])");
  }

  // The per-frame moves of sprite `index` over the last `count` drawn frames.
  std::vector<float> moves(std::size_t index, std::size_t count) const {
    std::vector<float> out;
    for (std::size_t f = probe_.frames.size() - count; f < probe_.frames.size(); ++f)
      out.push_back(probe_.frames[f][index] - probe_.frames[f - 1][index]);
    return out;
  }

  TestRuntime rt_;
  PictureProbe probe_;
};

TEST_F(SmoothMotion, ABodyAtASteadySpeedIsDrawnAtEvenlySpacedPlacesAtAnyRefreshRate) {
  for (const float hz : {60.0f, 144.0f}) {
    SCOPED_TRACE(hz);
    load(1.5f);
    probe_.frames.clear();
    rt_.frames(static_cast<int>(hz), 1 / hz);  // a second, well past the first steps
    const float expected = 1.5f * 64 / hz;     // pixels a frame
    for (const float move : moves(0, static_cast<std::size_t>(hz) / 2)) EXPECT_NEAR(move, expected, 0.01f);
    for (const float move : moves(1, 10)) EXPECT_EQ(move, 0) << "what stands still stays put";
    // The game sees the stepped place: a whole number of steps of 0.03 units from the start.
    const float x = findObject("Glider")->transform().position().x;
    const float steps = (x + 3) / 0.03f;
    EXPECT_NEAR(steps, std::round(steps), 1e-3f) << x;
    EXPECT_EQ(findObject("Glider")->transform().position().x,
              findObject("Glider")->getComponent<PhysicsBody>()->position().x);
  }
}

TEST_F(SmoothMotion, ACameraMovedOnThePhysicsTickScrollsEvenly) {
  for (const float hz : {60.0f, 144.0f}) {
    SCOPED_TRACE(hz);
    load(2.0f);
    findObject("Camera")->addComponent<Dolly>()->speed = 2.0f;
    probe_.frames.clear();
    rt_.frames(static_cast<int>(hz), 1 / hz);
    const std::size_t n = static_cast<std::size_t>(hz) / 2;
    for (const float move : moves(0, n)) EXPECT_NEAR(move, 0, 0.01f) << "the glider keeps pace with the camera";
    for (const float move : moves(1, n)) EXPECT_NEAR(move, -2.0f * 64 / hz, 0.01f) << "the street scrolls evenly";
  }
}

// Moves its object on the frame tick, or jumps it far on one physics tick.
class Mover : public Component {
 public:
  float perFrame = 0;
  int jumpOnTick = -1;
  int ticks = 0;

 protected:
  void frameTick() override {
    if (perFrame != 0) transform().translate({perFrame, 0, 0});
  }
  void physicsTick() override {
    if (ticks++ == jumpOnTick) transform().translate({10, 0, 0});
  }
};

TEST_F(SmoothMotion, MovesOutsideThePhysicsStepsAndJumpsAreDrawnAsTheyAre) {
  load(0);
  Mover* frameMover = findObject("Post")->addComponent<Mover>();
  frameMover->perFrame = 0.25f;
  Mover* jumper = findObject("Glider")->addComponent<Mover>();
  rt_.frames(5, 1.0f / 60);
  jumper->jumpOnTick = jumper->ticks;
  probe_.frames.clear();
  rt_.frames(6, 1.0f / 60);
  for (std::size_t f = 0; f < probe_.frames.size(); ++f) {
    const float postX = findObject("Post")->transform().position().x - 0.25f * static_cast<float>(5 - f);
    EXPECT_NEAR(probe_.frames[f][1], 640 + postX * 64, 0.01f) << "frame " << f;
  }
  // The glider's jump of ten units is drawn at once, never on its way.
  for (const auto& frame : probe_.frames) {
    const float x = (frame[0] - 640) / 64;
    EXPECT_TRUE(std::abs(x + 3) < 1e-3f || std::abs(x - 7) < 1e-3f) << x;
  }
  EXPECT_NEAR(findObject("Glider")->transform().position().x, 7, 1e-4f);
}

}  // namespace
}  // namespace tarvok::testing
