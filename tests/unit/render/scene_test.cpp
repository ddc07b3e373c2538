// The drawing components in a running (headless) world: visibility callbacks against a moving
// camera, animators and clip players calling methods and switching children, atlas loading,
// materials and particles.

#include <gtest/gtest.h>

#include <fstream>

#include "engine/content/content_loader.h"
#include "engine/render/atlas.h"
#include "engine/render/render_system.h"
#include "platform/image_effect.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

// Counts the visibility callbacks and the animation events it receives.
class Watcher : public Component {
 public:
  // The first two count changes of visibility, not frames spent in a state. The last rises when an
  // event calls the method registered as "Hit".
  int shown = 0, hidden = 0, hits = 0;
  static void describe(TypeBuilder<Watcher>& t) { t.method("Hit", &Watcher::Hit); }
  void Hit() { ++hits; }

 protected:
  void onBecameVisible() override { ++shown; }
  void onBecameInvisible() override { ++hidden; }
};

// Binary mode keeps the PNG bytes unchanged on every platform. A file that cannot be opened gives
// an empty string, which shows up later when the atlas loads.
std::string fixtureFile(const char* name) {
  std::ifstream in(std::filesystem::path(TARVOK_TEST_FIXTURES) / "art" / name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Adds the fixture atlas to a test's own files, replacing entries with the same two paths. Sprites
// are then named by atlas and sprite, as in "fixture/red".
std::map<std::string, std::string> withFixtureAtlas(std::map<std::string, std::string> files = {}) {
  files["art/fixture.png"] = fixtureFile("fixture.png");
  files["art/fixture.json"] = fixtureFile("fixture.json");
  return files;
}

class DrawingScene : public ::testing::Test {
 protected:
  // Has to come before a scene is loaded, because the JSON refers to the component by this name.
  void SetUp() override { types().component<Watcher>("Watcher"); }
};

constexpr const char* kCameraAndSprite = R"([
  {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera", "fields": {"orthographicSize": 5}}]},
  {"name": "Thing", "position": [0, 0, 0], "components": [
    {"type": "SpriteRenderer", "fields": {"sprite": "fixture/red"}}, {"type": "Watcher"}]}
])";

TEST_F(DrawingScene, VisibilityFollowsAMovingCameraHeadless) {
  TestRuntime rt(withFixtureAtlas());
  rt.loadObjects(kCameraAndSprite);
  rt.frames(1);
  auto* w = findObject("Thing")->getComponent<Watcher>();
  auto* camera = findObject("Camera");
  EXPECT_EQ(w->shown, 1);
  EXPECT_TRUE(findObject("Thing")->getComponent<SpriteRenderer>()->isVisible());
  // The view is 5 * 16/9 = 8.9 units either side; the sprite is 1 unit wide.
  const std::pair<float, bool> path[] = {{8, true},   {9.3f, true},   {9.6f, false},
                                         {20, false}, {-9.6f, false}, {0, true}};
  // The sprite at the origin reaches half a unit to each side, so it leaves the view once the
  // camera is more than 8.9 + 0.5 = 9.4 away: 9.3 still shows its edge, 9.6 does not.
  for (const auto& [x, visible] : path) {
    camera->transform().setPosition({x, 0, -10});
    rt.frames(1);
    EXPECT_EQ(findObject("Thing")->getComponent<SpriteRenderer>()->isVisible(), visible) << "camera at " << x;
  }
  // Once on the first frame and once on the return to 0. The jump from 20 to -9.6 crosses the
  // sprite between two frames, so 9.6, 20 and -9.6 count as one absence.
  EXPECT_EQ(w->shown, 2);
  EXPECT_EQ(w->hidden, 1);  // each change once, however long it lasts
}

TEST_F(DrawingScene, DisabledRenderersAndMissingCamerasShowNothing) {
  TestRuntime rt(withFixtureAtlas());
  rt.loadObjects(kCameraAndSprite);
  rt.frames(1);
  auto* r = findObject("Thing")->getComponent<SpriteRenderer>();
  r->setEnabled(false);
  // Visibility is worked out as frames run, so each change needs one before it can be checked.
  rt.frames(1);
  EXPECT_FALSE(r->isVisible());
  r->setEnabled(true);
  rt.frames(1);
  EXPECT_TRUE(r->isVisible());
  EXPECT_EQ(findObject("Thing")->getComponent<Watcher>()->shown, 2);  // seen afresh after coming back
  // The renderer stays enabled here; with no active camera there is no view for it to be in.
  findObject("Camera")->setActive(false);
  rt.frames(1);
  EXPECT_FALSE(r->isVisible());
}

// Punch lasts 3 frames / 10 fps = 0.3 s. Its frame 1 begins at 0.1 s and both opens Area and calls
// Hit; the end closes Area, and exitTime 1 lets the state play through before going back to Idle.
TEST_F(DrawingScene, AnimatorEventsCallMethodsAndSwitchChildren) {
  TestRuntime rt(withFixtureAtlas({{"animators/puncher.json", R"({
    "parameters": {"Punch": "trigger"},
    "defaultState": "Idle",
    "states": {
      "Idle": {"clip": "fixture/walk"},
      "Punch": {"frames": ["fixture/red", "fixture/white", "fixture/grey"], "fps": 10, "loop": false,
                "events": [{"frame": 1, "child": "Area", "active": true}, {"frame": 1, "call": "Hit"},
                           {"atEnd": true, "child": "Area", "active": false}]}
    },
    "transitions": [{"from": "Idle", "to": "Punch", "when": ["Punch"]}, {"from": "Punch", "to": "Idle", "exitTime": 1}]
  })"}}));
  rt.loadObjects(R"([{"name": "Hero", "components": [
      {"type": "SpriteRenderer"}, {"type": "Animator", "fields": {"graph": "animators/puncher"}}, {"type": "Watcher"}],
      "children": [{"name": "Area", "active": false}]}])");
  SceneObject* hero = findObject("Hero");
  auto* anim = hero->getComponent<Animator>();
  auto* sprite = hero->getComponent<SpriteRenderer>();
  auto* area = hero->transform().find("Area");
  rt.frames(1);
  EXPECT_EQ(sprite->sprite.path(), "fixture/red");  // the first frame of the walk clip
  anim->setTrigger("Punch");
  // Enough for the trigger to switch the state, but too short to reach frame 1, so its events have
  // not fired and Area is still off.
  rt.frames(2);
  EXPECT_EQ(anim->currentState(), "Punch");
  EXPECT_FALSE(area->object().activeSelf());
  rt.frames(6, 1.f / 60);  // past frame 1 (0.1 s)
  EXPECT_TRUE(area->object().activeSelf());
  EXPECT_EQ(sprite->sprite.path(), "fixture/white");
  EXPECT_EQ(hero->getComponent<Watcher>()->hits, 1);
  // Well past the 0.3 s of the clip. Hits stays at 1 because a single run through the state fires
  // its event once.
  rt.frames(30);
  EXPECT_FALSE(area->object().activeSelf());
  EXPECT_EQ(anim->currentState(), "Idle");
  EXPECT_EQ(hero->getComponent<Watcher>()->hits, 1);
  // Animators run on scaled time.
  anim->play("Punch");
  // With time stopped, the punch started just before stays short of frame 1 for all 30 frames.
  // Restoring the scale lets it go on, and its Hit brings the count to 2.
  rt->app().setTimeScale(0);
  rt.frames(30);
  EXPECT_EQ(hero->getComponent<Watcher>()->hits, 1);
  rt->app().setTimeScale(1);
  rt.frames(10);
  EXPECT_EQ(hero->getComponent<Watcher>()->hits, 2);
}

TEST_F(DrawingScene, ClipPlayersPlayNamedClipsAndStopAtTheEnd) {
  TestRuntime rt(withFixtureAtlas());
  // "Open" names no frames, just a length and an event, so the player works as a timer that calls
  // Hit after 0.5 s. With playOnCreate off nothing runs until play() is called.
  rt.loadObjects(R"([{"name": "Panel", "components": [{"type": "Watcher"}, {"type": "ClipPlayer", "fields": {
      "defaultClip": "Open", "playOnCreate": false,
      "clips": [{"name": "Open", "length": 0.5, "events": [{"atEnd": true, "call": "Hit"}]},
                {"name": "Blink", "clip": "fixture/once"}]}}]}])");
  auto* player = findObject("Panel")->getComponent<ClipPlayer>();
  auto* w = findObject("Panel")->getComponent<Watcher>();
  rt.frames(10);
  EXPECT_FALSE(player->isPlaying());
  ASSERT_TRUE(player->play());
  // At 60 frames a second the clip needs 30 frames: 20 leave it running, and the 15 after them
  // take it past the end.
  rt.frames(20);
  EXPECT_TRUE(player->isPlaying("Open"));
  rt.frames(15);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(w->hits, 1);
  // Twice the speed ends twice as soon.
  player->setClipSpeed("Open", 2);
  player->play();
  // At double speed 0.5 s shrinks to 0.25 s, 15 frames at 60 a second, and one more makes sure the
  // end is passed. The Hit at the end is called again, hence 2.
  rt.frames(16);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(w->hits, 2);
  // An unknown clip name is reported by the return value, not by an exception.
  EXPECT_FALSE(player->play("Nope"));
}

TEST_F(DrawingScene, BrokenAtlasesAreRefusedWithTheFileAndPlace) {
  // Each broken atlas is paired with the place its error has to name, written as a path through
  // the JSON. 1e39 is a valid double but above the largest float, about 3.4e38; 1e-40 fits a float
  // only as a tiny denormal, and dividing by it overflows.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"image": "fixture.png", "sprites": {"a": {"rect": [60, 0, 16, 16]}}})", "/sprites/a/rect"},
      {R"({"image": "missing.png", "sprites": {}})", "/image"},
      {R"({"image": "../fixture.png", "sprites": {}})", "/image"},
      {R"({"image": "fixture.png", "sprites": {"a": {"rect": [0, 0, 1]}}})", "/sprites/a/rect"},
      {R"({"image": "fixture.png", "sprites": {}, "clips": {"c": {"frames": ["zz"]}}})", "/clips/c/frames/0"},
      {R"({"image": "fixture.json", "sprites": {}})", "/image"},
      // Numbers that would make sizes infinite.
      {R"({"image": "fixture.png", "sprites": {"a": {"rect": [0, 0, 1e39, 16]}}})", "/sprites/a/rect"},
      {R"({"image": "fixture.png", "pixelsPerUnit": 1e-40, "sprites": {}})", "/pixelsPerUnit"},
      {R"({"image": "fixture.png", "sprites": {}, "clips": {"c": {"fps": 1e39, "frames": []}}})", "/clips/c/fps"},
  };
  for (const auto& [text, pointer] : cases) {
    // A fresh runtime for each case, so nothing cached from an earlier bad.json can answer. The
    // fixture files sit beside it, which keeps "fixture.png" a valid image for the cases that
    // break something else.
    TestRuntime rt(withFixtureAtlas({{"art/bad.json", text}}));
    try {
      // The part before the slash picks the atlas, so asking for any sprite of "bad" makes
      // art/bad.json load. The sprite itself need not exist, since the atlas should fail first.
      rt->content().resource("sprite", "bad/a");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const std::exception& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("bad.json"), std::string::npos) << message;
      EXPECT_NE(message.find(pointer), std::string::npos) << message;
    }
  }
  TestRuntime rt(withFixtureAtlas());
  // Two different misses, a sprite absent from a good atlas and an atlas that does not exist, end
  // in the same exception type.
  EXPECT_THROW(rt->content().resource("sprite", "fixture/nothing"), ContentError);
  EXPECT_THROW(rt->content().resource("sprite", "noatlas/red"), ContentError);
  // The cast is not checked at run time; it relies on the kind "sprite" yielding a Sprite.
  auto feet = std::static_pointer_cast<const Sprite>(rt->content().resource("sprite", "fixture/feet"));
  EXPECT_EQ(feet->pivot, Vec2(0.5f, 0));
  EXPECT_EQ(feet->size(), Vec2(1, 1));
}

TEST_F(DrawingScene, RendererMaterialsAreOwnInstances) {
  TestRuntime rt(withFixtureAtlas({{"materials/flash.json", R"({"type": "Material", "fields": {
      "shader": "flash", "floats": {"_FlashAmount": 0.25}}})"}}));
  rt.loadObjects(R"([
    {"name": "A", "components": [{"type": "SpriteRenderer", "fields": {"sprite": "fixture/red", "material": "materials/flash"}}]},
    {"name": "B", "components": [{"type": "SpriteRenderer", "fields": {"sprite": "fixture/red", "material": "materials/flash"}}]}])");
  auto* a = findObject("A")->getComponent<SpriteRenderer>();
  auto* b = findObject("B")->getComponent<SpriteRenderer>();
  EXPECT_FLOAT_EQ(a->material().getFloat("_FlashAmount"), 0.25f);
  // Both renderers name the same material file. A's write must land in A's own copy, so the value
  // B sees through sharedMaterial stays at the file's 0.25.
  a->material().setFloat(shaderPropertyId("_FlashAmount"), 1);
  EXPECT_FLOAT_EQ(a->material().getFloat("_FlashAmount"), 1);
  EXPECT_FLOAT_EQ(b->sharedMaterial->getFloat("_FlashAmount"), 0.25f);
  EXPECT_TRUE(a->material().shaderSupported());
  EXPECT_FALSE(shaderSupported("tint/unknown"));
  EXPECT_TRUE(shaderSupported("tint/dialog"));
}

TEST_F(DrawingScene, CamerasConvertBetweenWorldAndScreen) {
  TestRuntime rt;
  rt.loadObjects(R"([{"name": "Camera", "tag": "MainCamera", "position": [2, 1, -10],
                      "components": [{"type": "Camera", "fields": {"orthographicSize": 5.625}}]}])");
  // No frame has run yet, so the main camera has to be available as soon as the scene is loaded.
  Camera* cam = Camera::main();
  ASSERT_NE(cam, nullptr);
  // 720 pixels for 11.25 units: 64 pixels a unit, the camera at the picture's centre.
  EXPECT_EQ(cam->worldToScreenPoint({2, 1, 0}), Vec3(640, 360, 0));
  // One unit right and one down from the camera: 640 + 64 = 704 and 360 - 64 = 296, so screen y
  // grows upwards.
  EXPECT_EQ(cam->worldToScreenPoint({3, 0, 0}), Vec3(704, 296, 0));
  // The way back: 540 pixels left of the centre is 8.4375 units, giving x = -6.4375, and 240 above
  // it is 3.75 units, giving y = 4.75.
  const Vec3 back = cam->screenToWorldPoint({100, 600, 0});
  EXPECT_NEAR(back.x, 2 + (100 - 640) / 64.f, 1e-4f);
  EXPECT_NEAR(back.y, 1 + (600 - 360) / 64.f, 1e-4f);
}

TEST_F(DrawingScene, ParticlesBurstLiveAndFall) {
  TestRuntime rt;
  rt.loadObjects(R"([{"name": "Dust", "position": [1, 2, 0], "components": [{"type": "ParticleEmitter", "fields": {
      "lifetime": 0.5, "speed": 0, "gravity": [0, -10], "burst": 5, "maxParticles": 8, "duration": 0.3}}]}])");
  auto* e = findObject("Dust")->getComponent<ParticleEmitter>();
  e->emit(3);
  EXPECT_EQ(e->particleCount(), 3u);
  // The burst of 5 joins the 3 already emitted and lands exactly on maxParticles, 8.
  e->play();  // its burst, up to the cap
  EXPECT_EQ(e->particleCount(), 8u);
  // Speed is 0, so gravity alone moves the particles: y drops below the emitter's 2 while x stays
  // at its 1. Positions are therefore in world space.
  rt.frames(12);
  EXPECT_LT(e->particles()[0].position.y, 2.f);
  EXPECT_FLOAT_EQ(e->particles()[0].position.x, 1.f);
  // At 60 frames a second 32 frames come to 0.53 s, beyond both the 0.5 s lifetime and the 0.3 s
  // duration, so no particle is left and none will follow.
  rt.frames(20);
  EXPECT_EQ(e->particleCount(), 0u);
  EXPECT_FALSE(e->isAlive());
}

TEST_F(DrawingScene, TheDrawListBatchesTheWorldAndCarriesTheFullScreenPass) {
  TestRuntime rt(withFixtureAtlas({{"materials/dim.json", R"({"type": "Material", "fields": {
      "shader": "tint/dialog", "floats": {"_Alpha": 1}}})"}}));
  std::string objects = R"([{"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"},
      {"type": "FullScreenPass", "fields": {"material": "materials/dim"}}]})";
  // x runs from -5 to 4, inside the view, and the sorting order from 0 to 3. Sprite and material
  // are the same throughout, so the four orders can still merge into one run.
  for (int i = 0; i < 50; ++i)
    objects +=
        R"(, {"name": "S", "position": [)" + std::to_string(i % 10 - 5) +
        R"(, 0, 0], "components": [{"type": "SpriteRenderer", "fields": {"sprite": "fixture/red", "sortingOrder": )" +
        std::to_string(i % 4) + "}}]}";
  objects +=
      R"(, {"name": "Far", "position": [100, 0, 0], "components": [{"type": "SpriteRenderer", "fields": {"sprite": "fixture/red"}}]}])";
  rt.loadObjects(objects);
  rt.frames(1);
  engine::DrawList list;
  rt->system<engine::RenderSystem>()->buildDrawList(list);
  ASSERT_EQ(list.world.runs.size(), 1u);
  EXPECT_EQ(list.world.runs[0].quadCount, 50u);  // the far one is left out
  // Must be an assertion that stops the test: the value is used as an index next, and a negative
  // one cast to size_t would be far out of range.
  ASSERT_GE(list.imageEffect, 0);
  EXPECT_EQ(list.materials[std::size_t(list.imageEffect)].shader, "tint/dialog");
  // One call for the batched sprites and one for the full-screen pass.
  EXPECT_EQ(list.drawCalls(), 2u);

  // The UI comes after the pass, in its own pass (untinted); the overlay on top of everything.
  auto* rs = rt->system<engine::RenderSystem>();
  auto red = std::static_pointer_cast<const Sprite>(rt->content().resource("sprite", "fixture/red"));
  // The lambda holds its own shared pointer, so the sprite lives as long as the drawer that was
  // registered.
  rs->addUiDrawer([red](engine::UiDraw& ui) { ui.sprite(*red, {0, 0}, {64, 64}, {1, 1, 1, 1}); });
  rs->addDebugDrawer([](engine::DebugDraw& d) { d.rect({-1, -1}, {1, 1}, {0, 1, 0, 1}); });
  rs->setDebugOverlay(true);
  // The list from before is passed in again; the world still having one run shows that building
  // starts afresh and does not append.
  rs->buildDrawList(list);
  EXPECT_EQ(list.world.runs.size(), 1u);
  ASSERT_EQ(list.ui.runs.size(), 1u);
  EXPECT_EQ(list.ui.runs[0].quadCount, 1u);
  EXPECT_FALSE(list.overlay.runs.empty());
}

}  // namespace
}  // namespace tarvok::testing

namespace tarvok::testing {
namespace {

// The generated art follows the atlas format: every atlas of the build loads, with its clips.
TEST(GeneratedArt, EveryAtlasLoads) {
  const auto folder = std::filesystem::path(TARVOK_GENERATED_CONTENT) / "art";
  // A build without generated art skips the test, whereas a folder that exists but holds no atlas
  // fails at the count below.
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no generated art in this build";
  int atlases = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".json") continue;
    SCOPED_TRACE(entry.path().string());
    try {
      // The file's stem serves as the atlas name, matching the prefix used in sprite paths.
      auto atlas = engine::loadAtlas(entry.path(), entry.path().stem().string());
      EXPECT_FALSE(atlas->sprites.empty());
      for (const auto& [name, clip] : atlas->clips) EXPECT_FALSE(clip.frames.empty()) << name;
      ++atlases;
    } catch (const std::exception& e) {
      // Caught inside the loop, so one broken atlas is reported and the rest are still checked.
      ADD_FAILURE() << e.what();
    }
  }
  EXPECT_GT(atlases, 0);
}

}  // namespace
}  // namespace tarvok::testing
