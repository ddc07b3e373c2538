// The debug overlay draws every collider's outline.

#include <gtest/gtest.h>

#include "engine/render/draw_list.h"
#include "engine/render/render_system.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

// Loads small scenes, builds the draw list and counts the quads in its overlay layer. Summing over
// the runs makes the count independent of how the quads are batched.
std::uint32_t overlayQuads(engine::RenderSystem& rs) {
  engine::DrawList list;
  rs.buildDrawList(list);
  std::uint32_t quads = 0;
  for (const auto& run : list.overlay.runs) quads += run.quadCount;
  return quads;
}

TEST(DebugOverlay, OutlinesEveryCollider) {
  TestRuntime rt;
  rt.loadObjects(R"([{"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]}])");
  rt.frames(1);
  auto* rs = rt->system<engine::RenderSystem>();
  ASSERT_NE(rs, nullptr);
  rs->setDebugOverlay(true);
  // Counted with the same camera but no colliders, so whatever else the overlay draws cancels out
  // of the comparison below.
  const std::uint32_t without = overlayQuads(*rs);
  rt.loadObjects(R"([{"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
    {"name": "Box", "components": [{"type": "BoxCollider", "fields": {"size": [1, 1]}}]},
    {"name": "Zone", "position": [2, 0], "components": [{"type": "BoxCollider", "fields": {"size": [1, 2], "isTrigger": true}}]}])");
  rt.frames(2);
  // 2 boxes * 4 sides = 8, which holds only if the trigger is outlined like the solid box.
  EXPECT_EQ(overlayQuads(*rs), without + 8) << "four sides for each of the two boxes";
}

}  // namespace
}  // namespace tarvok::testing
