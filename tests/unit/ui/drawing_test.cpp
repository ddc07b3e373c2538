// What the widgets put into the UI pass of the draw list: nine-slice panels, mirrored boxes,
// preserved aspect, fills, and the glyphs a typewriter has revealed so far.
#include <gtest/gtest.h>

#include "engine/backend/sdl/sdl_fonts.h"
#include "engine/render/render_system.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

class UiDrawing : public ::testing::Test {
 protected:
  UiDrawing() {
    canvas = &createObject("Canvas");
    canvas->addComponent<Canvas>();
    auto s = std::make_shared<Sprite>();
    s->rect = {0, 0, 64, 32};
    s->textureSize = {128, 128};
    s->border = {8, 8, 8, 8};
    s->texture = 7;
    sprite = SpriteRef(s, "ui/panel");
  }
  Image& image(Vec2 size) {
    SceneObject& o = createObject("Widget");
    o.transform().setParent(&canvas->transform(), false);
    o.addComponent<RectTransform>()->sizeDelta = size;
    return *o.addComponent<Image>();
  }
  // The UI pass's quads as (min, max) of their corners.
  std::vector<std::pair<Vec2, Vec2>> quads() {
    engine::DrawList list;
    rt->system<engine::RenderSystem>()->buildDrawList(list);
    std::vector<std::pair<Vec2, Vec2>> out;
    for (const auto& run : list.ui.runs) {
      for (std::uint32_t q = run.firstQuad; q < run.firstQuad + run.quadCount; ++q) {
        Vec2 lo{1e9f}, hi{-1e9f};
        for (int k = 0; k < 4; ++k) {
          const auto& v = list.vertices[q * 4 + k];
          lo = glm::min(lo, Vec2(v.x, v.y));
          hi = glm::max(hi, Vec2(v.x, v.y));
        }
        out.emplace_back(lo, hi);
      }
    }
    return out;
  }
  TestRuntime rt;
  SceneObject* canvas = nullptr;
  SpriteRef sprite;
};

TEST_F(UiDrawing, ImagesCoverTheirRectsAsTheirTypeSays) {
  Image& panel = image({200, 100});
  panel.sprite = sprite;
  panel.type = ImageType::Sliced;
  rt.frames(1);
  auto q = quads();
  ASSERT_EQ(q.size(), 9u);  // corners keep their 8 pixels, the middle stretches
  EXPECT_EQ(q.front().first, Vec2(540, 310));
  EXPECT_EQ(q.front().second, Vec2(548, 318));
  EXPECT_EQ(q.back().second, Vec2(740, 410));

  panel.type = ImageType::Simple;
  panel.preserveAspect = true;  // 2:1 sprite in a 200x100 rect fits exactly; in 200x200 it is centred
  panel.getComponent<RectTransform>()->sizeDelta = {200, 200};
  q = quads();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].first, Vec2(540, 310));
  EXPECT_EQ(q[0].second, Vec2(740, 410));

  panel.preserveAspect = false;
  panel.type = ImageType::Filled;
  panel.fillAmount = 0.25f;
  q = quads();
  EXPECT_EQ(q[0].second.x - q[0].first.x, 50);
  panel.color.a = 0;  // invisible: nothing drawn
  EXPECT_TRUE(quads().empty());
}

TEST_F(UiDrawing, ATurnAboutYMirrorsTheBoxAboutItsPivot) {
  Image& box = image({300, 100});
  box.getComponent<RectTransform>()->pivot = {0, 0.5f};
  rt.frames(1);
  EXPECT_EQ(quads()[0].first.x, 640);
  box.transform().setLocalEulerAngles({0, 180, 0});
  const auto q = quads();
  EXPECT_NEAR(q[0].first.x, 340, 1e-3f);
  EXPECT_NEAR(q[0].second.x, 640, 1e-3f);
}

TEST_F(UiDrawing, OnlyRevealedCharactersAreDrawn) {
  ASSERT_TRUE(engine::useSdlFonts());
  SceneObject& o = createObject("Text");
  o.transform().setParent(&canvas->transform(), false);
  o.addComponent<RectTransform>()->sizeDelta = {600, 100};
  o.addComponent<Label>();
  auto* tw = o.addComponent<Typewriter>();
  tw->play("ab cd ef", 10);
  rt.frames(3, 0.1f);  // 3 characters: "ab " -> two glyphs
  EXPECT_EQ(quads().size(), 2u);
  tw->skip();
  EXPECT_EQ(quads().size(), 6u);
}

TEST_F(UiDrawing, WorldLabelsFollowTheCameraBelowTheCanvas) {
  ASSERT_TRUE(engine::useSdlFonts());
  SceneObject& cam = createObject("Camera");
  cam.setTag("MainCamera");
  cam.addComponent<Camera>()->orthographicSize = 5;  // 72 picture pixels a unit at 720 high
  SceneObject& points = createObject("Points");
  points.transform().setPosition({2, 1, 0});
  Label* l = points.addComponent<Label>();
  l->setText("+50");
  l->alignment = TextAnchor::MiddleCenter;
  rt.frames(1);
  const auto q = quads();
  ASSERT_EQ(q.size(), 3u);
  // Centred on the label's screen point (784, 432); 64 font pixels make a unit, so a glyph's
  // 32-pixel cell is about half a unit (36 picture pixels) high, line gaps included.
  const float left = q.front().first.x, right = q.back().second.x;
  EXPECT_NEAR((left + right) / 2, 640 + 2 * 72, 4);
  EXPECT_LT(q[0].first.y, 432);
  EXPECT_GT(q[0].second.y, 432);
  EXPECT_NEAR(q[0].second.y - q[0].first.y, 38 * 72 / 64.f, 6);
}

}  // namespace
}  // namespace tarvok::testing
