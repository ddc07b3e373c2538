// The visibility pass and the drawn list follow what moved and what changed what it covers,
// whatever moved it (a parent, a new parent, code writing a field), and work nothing out again
// for what stands still.

#include <gtest/gtest.h>

#include <fstream>

#include "engine/content/content_loader.h"
#include "engine/render/render_access.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer_index.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

class SeenCounter : public Component {
 public:
  int shown = 0, hidden = 0;
  static void describe(TypeBuilder<SeenCounter>&) {}

 protected:
  void onBecameVisible() override { ++shown; }
  void onBecameInvisible() override { ++hidden; }
};

std::map<std::string, std::string> fixtureAtlas() {
  std::map<std::string, std::string> files;
  for (const char* name : {"fixture.png", "fixture.json"}) {
    std::ifstream in(std::filesystem::path(TARVOK_TEST_FIXTURES) / "art" / name, std::ios::binary);
    files[std::string("art/") + name] =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return files;
}

// The camera shows x in [-8.9, 8.9] and y in [-5, 5]; each fixture sprite is one unit square.
constexpr const char* kWorld = R"([
  {"name": "Camera", "tag": "MainCamera", "position": [0, 0, -10],
   "components": [{"type": "Camera", "fields": {"orthographicSize": 5}}]},
  {"name": "Group", "position": [40, 0, 0], "children": [
    {"name": "Member", "components": [{"type": "SpriteRenderer", "fields": {"sprite": "fixture/red"}},
                                      {"type": "SeenCounter"}]}]},
  {"name": "Feet", "position": [0, 5.5, 0],
   "components": [{"type": "SpriteRenderer", "fields": {"sprite": "fixture/feet"}}]},
  {"name": "Strip", "position": [-30, 0, 0], "components": [{"type": "SpriteRenderer", "fields":
    {"sprite": "fixture/tile", "drawMode": "Tiled", "size": [4, 1]}}]}
])";

class Visibility : public ::testing::Test {
 protected:
  void SetUp() override {
    types().component<SeenCounter>("SeenCounter");
    rt.loadObjects(kWorld);
    rt.frames(1);
  }
  SpriteRenderer& renderer(const char* name) { return *findObject(name)->getComponent<SpriteRenderer>(); }
  // Whether the sprite is in the drawn list: the list has fewer quads once it is clear.
  bool drawn(const char* name) {
    const auto quads = [this] {
      engine::DrawList list;
      rt->system<engine::RenderSystem>()->buildDrawList(list);
      std::size_t n = 0;
      for (const auto& run : list.world.runs) n += run.quadCount;
      return n;
    };
    SpriteRenderer& r = renderer(name);
    const std::size_t with = quads();
    r.color.a = 0;
    const std::size_t without = quads();
    r.color.a = 1;
    return with > without;
  }
  TestRuntime rt{fixtureAtlas()};
};

TEST_F(Visibility, ARendererMovedByItsParentOrANewParentIsSeenWhereItIs) {
  auto* counter = findObject("Member")->getComponent<SeenCounter>();
  EXPECT_FALSE(renderer("Member").isVisible());
  findObject("Group")->transform().setPosition({3, 0, 0});
  rt.frames(1);
  EXPECT_TRUE(renderer("Member").isVisible());
  EXPECT_TRUE(drawn("Member"));
  // A turn of the parent swings it out of the view; a scale brings part of it back.
  findObject("Group")->transform().setLocalEulerAngles({0, 0, 90});
  findObject("Member")->transform().setLocalPosition({20, 0, 0});
  rt.frames(1);
  EXPECT_FALSE(renderer("Member").isVisible());
  findObject("Group")->transform().setLocalScale({0.25f, 0.25f, 1});
  rt.frames(1);
  EXPECT_TRUE(renderer("Member").isVisible());
  // A new parent far away takes it along.
  findObject("Member")->transform().setParent(&findObject("Strip")->transform(), false);
  findObject("Member")->transform().setLocalPosition({5, 0, 0});  // at x = -25
  rt.frames(1);
  EXPECT_FALSE(renderer("Member").isVisible());
  EXPECT_FALSE(drawn("Member"));
  EXPECT_EQ(counter->shown, 2);
  EXPECT_EQ(counter->hidden, 2);
}

TEST_F(Visibility, WritingWhatItCoversCountsAtOnce) {
  // The strip at x = -30 grows to reach into the view, loses its sprite, gets it back.
  SpriteRenderer& strip = renderer("Strip");
  EXPECT_FALSE(strip.isVisible());
  strip.size = {44, 1};
  rt.frames(1);
  EXPECT_TRUE(strip.isVisible());
  strip.sprite = SpriteRef();
  rt.frames(1);
  EXPECT_FALSE(strip.isVisible());
  strip.setSprite(SpriteRef(std::static_pointer_cast<const Sprite>(rt->content().resource("sprite", "fixture/tile")),
                            "fixture/tile"));
  rt.frames(1);
  EXPECT_TRUE(strip.isVisible());
  strip.drawMode = SpriteDrawMode::Simple;  // back to one tile at -30
  rt.frames(1);
  EXPECT_FALSE(strip.isVisible());

  // The feet stand on the top edge and reach up out of sight; flipped they hang into the view.
  SpriteRenderer& feet = renderer("Feet");
  EXPECT_FALSE(feet.isVisible());
  feet.flipY = true;
  rt.frames(1);
  EXPECT_TRUE(feet.isVisible());
  EXPECT_TRUE(drawn("Feet"));
}

TEST_F(Visibility, WhatStandsStillIsNotWorkedOutAgainWhileTheCameraMoves) {
  // A street of 200 sprites, most of them out of sight; the camera pans across part of it.
  std::string objects = kWorld;
  objects.pop_back();
  for (int i = 0; i < 200; ++i)
    objects += R"(, {"name": "Tile", "position": [)" + std::to_string(i * 2 - 200) +
               R"(, -4, 0], "components": [{"type": "SpriteRenderer", "fields": {"sprite": "fixture/red"}}]})";
  rt.loadObjects(objects + "]");
  rt.frames(2);
  const engine::RendererIndex& index = engine::RenderAccess::index();
  const std::uint64_t before = index.boundsWorkedOut();
  auto* camera = findObject("Camera");
  int seen = 0;
  for (int frame = 0; frame < 60; ++frame) {
    camera->transform().setPosition({-150 + frame * 2.0f, 0, -10});
    rt.frames(1);
    if (frame == 59) {
      for (SceneObject* o : rt->activeScene().rootObjects())
        if (o->name() == "Tile" && o->getComponent<SpriteRenderer>()->isVisible()) ++seen;
    }
  }
  EXPECT_EQ(index.boundsWorkedOut(), before) << "only the camera moved";
  EXPECT_EQ(seen, 9) << "the tiles at x = -40, -38 ... -24 overlap the view [-40.9, -23.1]";
}

TEST_F(Visibility, ARendererAcrossManyCellsIsSeenFromAnyOfThem) {
  SpriteRenderer& strip = renderer("Strip");
  strip.size = {2000, 1};  // from x = -1030 to 970: more cells than a renderer is listed under
  auto* camera = findObject("Camera");
  for (float x : {-1000.f, -30.f, 0.f, 960.f}) {
    camera->transform().setPosition({x, 0, -10});
    rt.frames(1);
    EXPECT_TRUE(strip.isVisible()) << "camera at " << x;
  }
  camera->transform().setPosition({990, 0, -10});
  rt.frames(1);
  EXPECT_FALSE(strip.isVisible());
}

}  // namespace
}  // namespace tarvok::testing
