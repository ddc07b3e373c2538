// A parallax layer follows the camera's travel by its factor, from where the scene put it, on the
// physics tick (so it moves in the same steps as a camera moved there).

#include <gtest/gtest.h>

#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

// Drives the camera to the right on the physics tick, as a following camera does.
class Pan : public Component {
 public:
  float step = 0.1f;
  static void describe(TypeBuilder<Pan>& t) { TARVOK_FIELDS(t, step); }

 protected:
  void physicsTick() override {
    Vec3 p = transform().position();
    p.x += step;
    transform().setPosition(p);
  }
};

TEST(Parallax, LayersFollowTheCameraByTheirFactor) {
  types().component<Pan>("Pan");
  TestRuntime rt;
  rt.loadObjects(R"([
    {"name": "Camera", "tag": "MainCamera", "position": [2, 1, -10],
     "components": [{"type": "Camera"}, {"type": "Pan", "fields": {"step": 0.1}}]},
    {"name": "Far", "position": [10, -1, 5], "components": [{"type": "Parallax", "fields": {"factor": [0.75, 0]}}]},
    {"name": "Fixed", "position": [3, 0], "components": [{"type": "Parallax", "fields": {"factor": [0, 0]}}]},
    {"name": "Glued", "position": [0, 0], "components": [{"type": "Parallax", "fields": {"factor": [1, 1]}}]},
    {"name": "Other", "id": "other", "position": [50, 0, 0]},
    {"name": "Named", "position": [4, 4],
     "components": [{"type": "Parallax", "fields": {"factor": [0.5, 0], "camera": "other"}}]}
  ])");
  rt.frames(1);  // everything starts; the camera has not moved yet
  const Vec3 start = findObject("Camera")->transform().position();
  rt.frames(60);
  const Vec3 travel = findObject("Camera")->transform().position() - start;
  ASSERT_GT(travel.x, 2.f);

  const Vec3 far = findObject("Far")->transform().position();
  EXPECT_NEAR(far.x, 10 + 0.75f * travel.x, 1e-4f);
  EXPECT_FLOAT_EQ(far.y, -1);
  EXPECT_FLOAT_EQ(far.z, 5);  // the drawing depth is kept
  EXPECT_FLOAT_EQ(findObject("Fixed")->transform().position().x, 3);
  // Factor 1 moves with the camera in both axes: it keeps its place in the picture.
  const Vec3 glued = findObject("Glued")->transform().position();
  EXPECT_NEAR(glued.x, travel.x, 1e-4f);
  EXPECT_NEAR(glued.y, 0, 1e-4f);
  // A named camera that stands still moves nothing.
  EXPECT_FLOAT_EQ(findObject("Named")->transform().position().x, 4);
}

TEST(Parallax, WithoutACameraItStaysPut) {
  TestRuntime rt;
  rt.loadObjects(R"([{"name": "Far", "position": [7, 2], "components": [{"type": "Parallax"}]}])");
  rt.frames(30);
  EXPECT_FLOAT_EQ(findObject("Far")->transform().position().x, 7);
}

}  // namespace
}  // namespace tarvok::testing
