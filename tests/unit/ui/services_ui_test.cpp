// The UI pieces of the shared services: buttons that sound or change the music, and the
// leaderboards screen.
#include <gtest/gtest.h>

#include "core/audio_manager.h"
#include "core/button_sounds.h"
#include "engine/ui/leaderboards_screen.h"
#include "engine/ui/ui_system.h"
#include "platform/game_services.h"
#include "platform/ui.h"
#include "tests/support/test_runtime.h"
#include "tests/unit/audio/wav_writer.h"

namespace tarvok::testing {
namespace {

// Runs UI parts of the shared services inside a TestRuntime and checks what they leave behind. The
// button test loads a scene given as JSON, clicks its one button and steps frames until the music
// has changed. The leaderboard tests share a fixture that starts the services, reports two scores
// and opens the screen, so their bodies begin with it on show and only have to read or close it.
TEST(ButtonSounds, ClicksPlayTheSoundAndChangeTheMusic) {
  TestRuntime rt({{"build.json", R"({"scenes": ["Menu"]})"}, {"scenes/Menu.json", R"({"objects": [
      {"name": "AudioManager", "components": [{"type": "AudioManager", "fields": {"music": "music", "sfx": "sfx"}}],
       "children": [
         {"id": "music", "name": "Music", "components": [{"type": "AudioSource",
            "fields": {"clip": "music/menu", "loop": true, "playOnCreate": true}}]},
         {"id": "sfx", "name": "Sfx", "components": [{"type": "AudioSource"}]}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
         {"name": "Battle", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Button"},
            {"type": "SoundOnButton", "fields": {"buttonSound": "sfx/click"}},
            {"type": "ButtonChangeMusic", "fields": {"newMusic": "music/battle"}}]}]}]})"}});
  // The clips are written before the scene loads, because the Music source names one and has
  // playOnCreate set.
  for (const char* c : {"music/menu", "music/battle", "sfx/click"})
    test::writeSineWav(rt.dir().path() / "audio" / (std::string(c) + ".wav"), 1.0, 0.3, 8000, 1);
  ASSERT_FALSE(rt->loadSceneNow("Menu"));
  rt.frames(1);
  Button* button = findObject("Canvas/Battle")->getComponent<Button>();
  ASSERT_NE(button, nullptr);
  // SoundOnButton and ButtonChangeMusic have each added a listener by the end of the first frame.
  EXPECT_EQ(button->onClick.size(), 2u);
  button->click();
  rt.frames(40, 1 / 60.f);  // the half-second fade and its switch
  const AudioSource& music = *AudioManager::Instance()->music;
  EXPECT_EQ(music.clip().path(), "music/battle");
  EXPECT_TRUE(music.loop());
  EXPECT_FLOAT_EQ(music.volume(), AudioManager::kMusicVolume);
}

class LeaderboardsTest : public ::testing::Test {
 protected:
  // Order matters: the scores are reported before the screen is opened, and one more frame runs
  // before a test looks at it. A failed ASSERT here makes gtest skip the test body.
  void SetUp() override {
    gameServices().start();
    rt.frames(1);
    ASSERT_TRUE(gameServices().initialized());
    gameServices().reportScore("leaderboard_level1", 820);
    gameServices().reportScore("leaderboard_level3", 12345);
    gameServices().showLeaderboards();
    rt.frames(1);
  }
  // Searches afresh on each call, so it gives nullptr once the screen has gone.
  engine::LeaderboardsScreen* screen() { return findComponent<engine::LeaderboardsScreen>(); }
  engine::UiSystem& ui() { return *rt->system<engine::UiSystem>(); }
  TestRuntime rt;
};

TEST_F(LeaderboardsTest, ListsEveryBoardsBestScoresOverTheScreen) {
  ASSERT_NE(screen(), nullptr);
  const auto lines = screen()->lines();
  // Title, then each board under its level's name: a score, or the note that there is none; then
  // the note that these are this device's scores.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[1], "Level1");  // this fixture has no translation table: terms show as keys
  // rfind from position 0 is a starts-with test: 820 is padded to seven digits, and whatever
  // follows the score is left unchecked.
  EXPECT_EQ(lines[2].rfind("0000820", 0), 0u);
  EXPECT_EQ(lines[4], "NoScores");
  EXPECT_EQ(lines[6].rfind("0012345", 0), 0u);
  EXPECT_EQ(lines[7], "LocalResults");
}

TEST_F(LeaderboardsTest, ClosesOnCancel) {
  engine::InputState::press(rt->input().actionButtons["UICancel"], true);
  rt.frames(2);
  EXPECT_FALSE(gameServices().leaderboardsShown());
  EXPECT_EQ(screen(), nullptr);
}

TEST_F(LeaderboardsTest, ClosesOnAClickOutsideItsPanelOnly) {
  using K = engine::PointerEvent::Kind;
  ui().pointer(K::Down, {640, 360});  // on the panel
  ui().pointer(K::Up, {640, 360});
  rt.frames(1);
  EXPECT_TRUE(gameServices().leaderboardsShown());
  // Well away from the centre, where the click above left the screen open.
  ui().pointer(K::Down, {20, 20});
  ui().pointer(K::Up, {20, 20});
  rt.frames(2);
  EXPECT_FALSE(gameServices().leaderboardsShown());
  EXPECT_EQ(screen(), nullptr);
}

}  // namespace
}  // namespace tarvok::testing
