// The Menu scene played headless: the black fade and the intro, screens and their back action,
// remembered focus, touch navigation, the world map's markers and popup, the return from a level,
// the settings widgets and the controller pictures.

#include <cmath>

#include "core/audio_manager.h"
#include "frontend/menu_controller.h"
#include "frontend/settings_screen.h"
#include "frontend/world_map.h"
#include "platform/game_services.h"
#include "platform/localization.h"
#include "platform/store.h"
#include "platform/text.h"
#include "platform/touch.h"
#include "tests/scenario/frontend/menu_fixture.h"

namespace tarvok::testing {
namespace {

// Plays the shipped Menu scene through simulated input and frames of 1/60 s, then reads objects,
// settings and services to see what the player would see. Most tests begin with startToMain, which
// loads the scene and waits 3.5 s for the main screen; openFromMain then needs that screen open,
// because it focuses one of its buttons and presses return. The WorldMap and SettingsScreen
// fixtures add one more step to that path. Values that a test wants the menu to start with go into
// the store before the scene is loaded. Waits are chosen to land between the steps of a fade: here
// the checks fall at about 0.9, 1.5 and 3.1 s.
TEST_F(MenuScene, TheBlackFadeAndTheIntroLeadToTheMainScreen) {
  load();
  frame();
  Image& black = get<Image>("Canvas/Black");
  EXPECT_GT(black.color.a, 0.95f);
  EXPECT_TRUE(black.raycastTarget) << "the cover takes presses while it is dark";
  seconds(0.9f);
  EXPECT_FALSE(at("Canvas/Title/Letters/Letter0").activeSelf()) << "the intro waits for the fade";
  seconds(0.6f);
  EXPECT_TRUE(at("Canvas/Title/Letters/Letter0").activeSelf());
  EXPECT_EQ(open(), "none");
  EXPECT_FALSE(gameServices().initialized());
  seconds(1.6f);
  EXPECT_EQ(open(), "MainScreen");
  EXPECT_EQ(focused(), "Canvas/MainScreen/Play");
  EXPECT_TRUE(at("Canvas/Title/Subtitle").activeSelf());
  frames(2);
  EXPECT_TRUE(gameServices().initialized()) << "the game services start at the intro's end";
  EXPECT_FLOAT_EQ(black.color.a, 0);
  EXPECT_FALSE(black.raycastTarget);
  EXPECT_EQ(AudioManager::Instance()->music->clip().path(), "music/menu");
}

// Goes back by three inputs that must act alike: the escape key, the UICancel action and the touch
// cancel button. The target comes from the open screen's backScreen, so the main screen leads to
// the quit question and that one leads back.
TEST_F(MenuScene, BackFollowsEachScreensBackScreenAndDoesNothingWithoutOne) {
  startToMain();
  // A tenth of a second is enough, as this screen opens without the black change that the world
  // map goes through.
  openFromMain("Settings", 0.1f);
  EXPECT_EQ(open(), "SettingsScreen");
  EXPECT_FALSE(at("Canvas/Title").activeSelf()) << "the logo hides behind other screens";
  seconds(0.4f);
  EXPECT_TRUE(at("Canvas/BackButtons/Group").activeSelf());
  EXPECT_NEAR(at("Canvas/BackButtons/Group").transform().localScale().x, 1, 1e-4) << "the back button grew in";
  key("escape");
  EXPECT_EQ(open(), "MainScreen");
  EXPECT_TRUE(at("Canvas/Title").activeSelf());
  // The back button is checked one frame after the screen change, not in the same frame as the
  // key.
  frame();
  EXPECT_FALSE(at("Canvas/BackButtons/Group").activeSelf()) << "hidden at once on the main screen";
  key("escape");
  EXPECT_EQ(open(), "QuitScreen") << "back on the main screen asks to quit";
  EXPECT_EQ(focused(), "Canvas/QuitScreen/No");
  action("UICancel");
  EXPECT_EQ(open(), "MainScreen");

  // A screen without a back screen stays open.
  openFromMain("Controls", 0.1f);
  // Cleared at run time, which leaves the open screen with nowhere to go; both back inputs must
  // then leave it as it is.
  get<Screen>("Canvas/ControlsScreen").backScreen = nullptr;
  key("escape");
  touchButton("TouchCancel");
  EXPECT_EQ(open(), "ControlsScreen");
}

// Covers two cases: the main screen returning to the button that opened another screen, and the
// settings screen returning to a row reached with the arrow keys.
TEST_F(MenuScene, AScreenThatSavesItsFocusReopensOnIt) {
  startToMain();
  openFromMain("Credits", 0.1f);
  EXPECT_EQ(open(), "CreditsScreen");
  key("escape");
  EXPECT_EQ(focused(), "Canvas/MainScreen/Credits") << "the main screen remembers its last button";
  // The settings screen remembers its row too.
  openFromMain("Settings", 0.1f);
  key("down");
  key("down");
  EXPECT_EQ(focused(), "Canvas/SettingsScreen/CameraShakeRow/Toggle");
  key("escape");
  // Opened a second time in the same scene, so the row comes from what the screen kept and not
  // from its first selection.
  openFromMain("Settings", 0.1f);
  EXPECT_EQ(focused(), "Canvas/SettingsScreen/CameraShakeRow/Toggle");
}

// Holds the axis for 60 frames and notes the frame of each focus change. With a step about every
// 19 frames the moves fall near 0, 19, 38 and 57, so four fit, and a fifth near 76 does not.
TEST_F(MenuScene, AHeldTouchDirectionMovesOnceAtOnceThenEveryThreeTenths) {
  startToMain();
  std::vector<std::pair<int, std::string>> moves;
  std::string last = focused();
  for (int i = 0; i < 60; ++i) {
    frame([](engine::InputState& in) { in.touchAxes["TouchVertical"] = -1; });
    // Records the frame and updates last in one expression, so each new focus is counted once
    // however long it stays.
    if (focused() != last) moves.emplace_back(i, last = focused());
  }
  frame([](engine::InputState& in) { in.touchAxes["TouchVertical"] = 0; });
  ASSERT_EQ(moves.size(), 4u);
  EXPECT_EQ(moves[0].first, 0);
  EXPECT_EQ(moves[0].second, "Canvas/MainScreen/Settings");
  // 0.3 s is 18 frames; the check allows 18 to 20, since a repeat can only fire on a whole frame.
  for (std::size_t i = 1; i < moves.size(); ++i) EXPECT_NEAR(moves[i].first - moves[i - 1].first, 19, 1);
  EXPECT_EQ(moves.back().second, "Canvas/MainScreen/Exit");

  // Up and to the right at once: vertical wins.
  seconds(0.5f);
  frame([](engine::InputState& in) {
    in.touchAxes["TouchVertical"] = 0.8f;
    in.touchAxes["TouchHorizontal"] = 0.8f;
  });
  // Credits is the button above Exit, where the held direction had ended, so the vertical axis
  // decided the move.
  EXPECT_EQ(focused(), "Canvas/MainScreen/Credits");
  // Both axes go back to rest before the next input, or the held direction would go on moving the
  // focus.
  frame([](engine::InputState& in) {
    in.touchAxes["TouchVertical"] = 0;
    in.touchAxes["TouchHorizontal"] = 0;
  });
  // The touch submit presses the focused button.
  touchButton("TouchSubmit");
  EXPECT_EQ(open(), "CreditsScreen");
  key("escape");
  // With nothing focused it only makes the hero shoot; the touch cancel makes him punch.
  events().setSelected(nullptr);
  touchButton("TouchSubmit");
  EXPECT_EQ(get<Animator>("Canvas/MainScreen/Hero").currentState(), "Shoot");
  EXPECT_EQ(open(), "MainScreen");
}

// Adds the way to the world map and short readers for its labels. Tests that need certain records
// or points set them before calling openMap.
class WorldMap : public MenuScene {
 protected:
  // Follows the black change by the clock from the press on Play. At about 0.5 s navigation is off
  // and the map is not up yet, at about 1.1 s the map is open, and at about 2.2 s navigation is
  // back. Callers may send keys as soon as it returns.
  void openMap() {
    startToMain();
    openFromMain("Play", 0.5f);
    EXPECT_FALSE(events().sendNavigationEvents) << "no navigation during a black change";
    EXPECT_NE(open(), "WorldMapScreen") << "the map appears at the darkest moment";
    seconds(0.6f);
    EXPECT_EQ(open(), "WorldMapScreen");
    seconds(1.1f);
    EXPECT_TRUE(events().sendNavigationEvents);
  }
  std::string levelText() { return get<Label>("Canvas/WorldMapScreen/LevelPlate/LevelText").text(); }
  std::string text(const std::string& path) { return get<Label>(path).text(); }
  SceneObject& popup() { return at("Canvas/WorldMapScreen/Popup"); }
};

TEST_F(WorldMap, ALockedMarkersPopupTellsTheScoreNeededAndCancelClosesOnlyIt) {
  openMap();
  EXPECT_EQ(focused(), "Canvas/WorldMapScreen/Marker1");
  EXPECT_EQ(levelText(), "Rooftops - 0 Points");
  key("right");
  EXPECT_EQ(focused(), "Canvas/WorldMapScreen/Marker2");
  // Level numbers count from 0, so the second marker selects level 1.
  EXPECT_EQ(levels().currentLevel, 1);
  EXPECT_EQ(levelText(), "Harbour - Locked");
  EXPECT_EQ(get<Image>("Canvas/WorldMapScreen/Marker2").sprite.path(), "menu/marker_lock");

  key("return");
  EXPECT_TRUE(popup().activeSelf());
  EXPECT_TRUE(menu_->worldPopup->activeInHierarchy());
  seconds(0.4f);
  EXPECT_NEAR(popup().transform().localScale().x, 1, 1e-4);
  // Points are padded to seven digits, 3000 becoming 0003000. The note speaks of the level before
  // the locked one: that is where the points must be scored, and its record is the one shown.
  EXPECT_EQ(text("Canvas/WorldMapScreen/Popup/Points"), "0003000");
  EXPECT_EQ(text("Canvas/WorldMapScreen/Popup/InPhase"), "In level 1");
  EXPECT_EQ(text("Canvas/WorldMapScreen/Popup/Record"), "Best so far: 0000000");

  // Touch directions are ignored while it is open.
  frame([](engine::InputState& in) { in.touchAxes["TouchHorizontal"] = 1; });
  frame([](engine::InputState& in) { in.touchAxes["TouchHorizontal"] = 0; });
  EXPECT_EQ(focused(), "Canvas/WorldMapScreen/Marker2");

  key("escape");
  // Longer than the 1.1 s or so that a black change needs to swap screens, so a map that had
  // wrongly begun to close would show here.
  seconds(1.2f);
  EXPECT_FALSE(popup().activeSelf());
  EXPECT_EQ(open(), "WorldMapScreen") << "cancel closed the popup, not the map";
  // The marker's own flag must be cleared with the note, as the next return press is expected to
  // open it again.
  EXPECT_FALSE(get<ChangeLevelNameOnSelected>("Canvas/WorldMapScreen/Marker2").showingPopup);

  // A click opens it and a second click closes it.
  key("return");
  seconds(0.4f);
  EXPECT_TRUE(popup().activeSelf());
  key("return");
  seconds(0.4f);
  EXPECT_FALSE(popup().activeSelf());
  EXPECT_EQ(rt_->activeScene().name(), "Menu") << "a locked marker never starts its level";

  // A tap on the note closes it as well (the menus of a touch screen have no back of their own).
  key("return");
  seconds(0.4f);
  ASSERT_TRUE(popup().activeSelf());
  get<Button>("Canvas/WorldMapScreen/Popup").click();
  seconds(0.4f);
  EXPECT_FALSE(popup().activeSelf());
  EXPECT_EQ(open(), "WorldMapScreen");
  key("return");  // and the marker opens it again
  seconds(0.4f);
  EXPECT_TRUE(popup().activeSelf());
}

// Compares world positions, because the hero and the markers are separate objects under the
// screen. He starts on the first marker to within 0.01 and may stop up to 0.5 away after a walk.
TEST_F(WorldMap, TheHeroWalksToTheFocusedMarker) {
  openMap();
  const Vec3 first = at("Canvas/WorldMapScreen/Marker1").transform().position();
  EXPECT_NEAR(glm::distance(at("Canvas/WorldMapScreen/MapHero").transform().position(), first), 0, 0.01f);
  key("right");
  seconds(0.6f);
  const Vec3 second = at("Canvas/WorldMapScreen/Marker2").transform().position();
  EXPECT_NEAR(glm::distance(at("Canvas/WorldMapScreen/MapHero").transform().position(), second), 0, 0.5f);
  // He faces the way he walks: back to the first marker he turns round, then right again.
  const auto facingLeft = [&] {
    // Turned round means a half turn about y on the Figure child, within one degree; the hero
    // object itself is not looked at.
    return std::abs(at("Canvas/WorldMapScreen/MapHero/Figure").transform().localEulerAngles().y - 180) < 1;
  };
  EXPECT_FALSE(facingLeft());
  key("left");
  seconds(0.6f);
  EXPECT_TRUE(facingLeft());
  key("right");
  seconds(0.6f);
  EXPECT_FALSE(facingLeft());
}

// Covers the whole round trip: from marker to level, back to the map, and the shutdown. The first
// level opens even with a record of 0.
TEST_F(WorldMap, AnUnlockedMarkerLoadsItsSceneBehindABlackFade) {
  levels().levelInfo[0].maxPoints = 0;
  openMap();
  key("return");
  EXPECT_FALSE(events().sendNavigationEvents);
  // The flag is set on the way out, and the return further down depends on it to open the map
  // instead of the main screen.
  EXPECT_TRUE(options().skipToLevels);
  seconds(0.5f);
  EXPECT_EQ(rt_->activeScene().name(), "Menu");
  // The scene changes between 0.5 and 1.2 s after the press, while the screen is black.
  seconds(0.7f);
  EXPECT_EQ(rt_->activeScene().name(), "Level1");
  EXPECT_EQ(levels().currentLevel, 0);
  seconds(3);

  // Coming back opens the map at once, without the intro's screen change or its sound.
  ASSERT_FALSE(rt_->loadSceneNow("Menu"));
  // The old controller went with the old scene, so the pointer must be looked up again before
  // open() reads it.
  menu_ = findComponent<MenuController>();
  frame();
  EXPECT_EQ(open(), "WorldMapScreen");
  EXPECT_EQ(focused(), "Canvas/WorldMapScreen/Marker1");
  // The same wait that startToMain gives the intro. Had the intro run, the main screen would have
  // replaced the map by now.
  seconds(3.5f);
  EXPECT_EQ(open(), "WorldMapScreen");
  EXPECT_FLOAT_EQ(get<Image>("Canvas/Black").color.a, 0);
  EXPECT_EQ(AudioManager::Instance()->music->clip().path(), "music/map");
  // Quitting clears the flag for the next start.
  rt_->shutdown();
  EXPECT_FALSE(options().skipToLevels);
}

// The store's keys count from 0, so NewSavedLevel0 holds Level1. Its 3000 points equal what Level2
// asks for and unlock it, while Level2's 820 fall short of the 6000 for the third, which stays
// locked.
TEST_F(WorldMap, MarkerTextsFollowTheStoredRecords) {
  settingsStore().setString("NewSavedLevel0", R"({"name":"Level1","pointsToUnlockThisLevel":0,"maxPoints":3000})");
  settingsStore().setString("NewSavedLevel1", R"({"name":"Level2","pointsToUnlockThisLevel":3000,"maxPoints":820})");
  openMap();
  EXPECT_EQ(levelText(), "Rooftops - 3000 Points");
  key("right");
  EXPECT_EQ(levelText(), "Harbour - 820 Points") << "a tie unlocks";
  EXPECT_EQ(get<Image>("Canvas/WorldMapScreen/Marker2").sprite.path(), "menu/marker_2");
  key("right");
  EXPECT_EQ(levelText(), "Old Town - Locked");
  key("return");
  // One frame will do, since only the texts are read and not the size of the growing note.
  frame();
  EXPECT_EQ(text("Canvas/WorldMapScreen/Popup/Points"), "0006000");
  EXPECT_EQ(text("Canvas/WorldMapScreen/Popup/InPhase"), "In level 2");
  EXPECT_EQ(text("Canvas/WorldMapScreen/Popup/Record"), "Best so far: 0000820");
}

// The services start at the end of the intro, so openMap has to run first. After that come three
// rules: the button opens the boards, it hands the focus on, and open boards keep input from the
// map.
TEST_F(WorldMap, TheLeaderboardsButtonOpensTheBoardsOnceSignedIn) {
  openMap();
  ASSERT_TRUE(gameServices().initialized());
  get<Button>("Canvas/WorldMapScreen/Leaderboards").click();
  frame();
  EXPECT_TRUE(gameServices().leaderboardsShown());
  // It never keeps the focus.
  focus("Canvas/WorldMapScreen/Leaderboards");
  frame();
  EXPECT_EQ(focused(), "Canvas/WorldMapScreen/Marker1");
  // The boards hold the input while they are up: back closes them and leaves the map open, and
  // directions move neither the focus nor the hero.
  get<Button>("Canvas/WorldMapScreen/Leaderboards").click();
  frame();
  ASSERT_TRUE(gameServices().leaderboardsShown());
  frame([](engine::InputState& in) { in.touchAxes["TouchHorizontal"] = 1; });
  frame([](engine::InputState& in) { in.touchAxes["TouchHorizontal"] = 0; });
  EXPECT_EQ(focused(), "Canvas/WorldMapScreen/Marker1");
  key("escape");
  // Long enough for a black change to reach its swap, so a back press that also leaked through to
  // the map would be seen.
  seconds(1.2f);
  EXPECT_FALSE(gameServices().leaderboardsShown());
  EXPECT_EQ(open(), "WorldMapScreen") << "back closed the boards, not the map";
  touchButton("TouchCancel");  // and the next back leaves the map
  seconds(2.2f);
  EXPECT_NE(open(), "WorldMapScreen");
}

// Adds a step that ends with the settings screen open and its widgets ready for keys.
class SettingsScreen : public MenuScene {
 protected:
  // A failed ASSERT in here leaves only this helper; the test that called it runs on.
  void openSettings() {
    startToMain();
    openFromMain("Settings", 0.1f);
    ASSERT_EQ(open(), "SettingsScreen");
  }
};

// Repeats the steps of startToMain by hand, because the listener has to be added after the load
// and before the screen fills its widgets. The three values are stored first, so that the menu
// starts with them.
TEST_F(SettingsScreen, ShowsTheStoredValuesWithoutWritingThem) {
  settingsStore().setInt("vibration", 0);
  settingsStore().setFloat("opacity", 0.5f);
  settingsStore().setInt("language", 11);
  int opacityCalls = 0;
  load();
  options().opacityChanged.add([&] { ++opacityCalls; });
  seconds(3.5f);
  openFromMain("Settings", 0.1f);
  EXPECT_FALSE(get<Toggle>("Canvas/SettingsScreen/VibrationRow/Toggle").isOn());
  EXPECT_FLOAT_EQ(get<Slider>("Canvas/SettingsScreen/OpacityRow/Slider").value(), 0.5f);
  // 11 is the last language, which is why the left arrow shows and the right one does not.
  EXPECT_FLOAT_EQ(get<Slider>("Canvas/SettingsScreen/LanguageRow/Slider").value(), 11);
  EXPECT_EQ(get<Image>("Canvas/SettingsScreen/LanguageRow/Flag").sprite.path(), "ui/flag_11_turkish");
  EXPECT_TRUE(at("Canvas/SettingsScreen/LanguageRow/LeftArrow").activeSelf());
  EXPECT_FALSE(at("Canvas/SettingsScreen/LanguageRow/RightArrow").activeSelf());
  EXPECT_EQ(opacityCalls, 0) << "showing the values fires nothing";
  EXPECT_EQ(get<Label>("Canvas/SettingsScreen/Heading").text(), "Ayarlar");
}

// Works through each row with the key a player would use: return flips a toggle and left moves a
// slider one step down, from 1 to 0.92 for opacity and from 1 to 0.9 for volume.
TEST_F(SettingsScreen, EachWidgetWritesItsSettingToTheStore) {
  openSettings();
  struct Case {
    const char* row;
    const char* key;
    bool isToggle;
    float before, after;  // stored values
  } cases[] = {
      {"VibrationRow", "vibration", true, 1, 0},     {"LeftHandedRow", "leftHandedMode", true, 0, 1},
      {"CameraShakeRow", "cameraShake", true, 1, 0}, {"RelocationRow", "relocation", true, 0, 1},
      {"OpacityRow", "opacity", false, 1, 0.92f},    {"VolumeRow", "volume", false, 1, 0.9f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    const std::string path = std::string("Canvas/SettingsScreen/") + c.row + (c.isToggle ? "/Toggle" : "/Slider");
    focus(path);
    const auto stored = [&] {
      // The fallback of -1 matches none of the expected values, so a setting missing from the
      // store fails the check. Toggles are stored as integers and sliders as floats; both are
      // compared as float.
      return c.isToggle ? float(settingsStore().getInt(c.key, -1)) : settingsStore().getFloat(c.key, -1);
    };
    EXPECT_NEAR(stored(), c.before, 1e-4);
    key(c.isToggle ? "return" : "left");
    EXPECT_NEAR(stored(), c.after, 1e-3);
  }
  // The live options must agree with the store, not only the stored copy.
  EXPECT_FALSE(options().vibration);
  EXPECT_TRUE(options().leftHandedMode);
  EXPECT_NEAR(options().volume, 0.9f, 1e-4);
}

TEST_F(SettingsScreen, TheLanguageSliderChangesEveryLabelAndTheFlag) {
  openSettings();
  focus("Canvas/SettingsScreen/LanguageRow/Slider");
  EXPECT_FALSE(at("Canvas/SettingsScreen/LanguageRow/LeftArrow").activeSelf());
  // Each press moves the slider by one language, so eight presses from 0 reach index 8.
  for (int i = 0; i < 8; ++i) key("right");
  EXPECT_EQ(settingsStore().getInt("language", -1), 8);
  EXPECT_EQ(localization().currentLanguage(), "Japanese");
  EXPECT_EQ(get<Image>("Canvas/SettingsScreen/LanguageRow/Flag").sprite.path(), "ui/flag_8_japanese");
  EXPECT_TRUE(at("Canvas/SettingsScreen/LanguageRow/LeftArrow").activeSelf());
  EXPECT_TRUE(at("Canvas/SettingsScreen/LanguageRow/RightArrow").activeSelf());
  // Returns how many labels it compared, so that callers can demand a minimum; with no labels
  // found, the loop alone would pass.
  auto everyLabel = [&] {
    int checked = 0;
    for (Label* l : at("Canvas").getComponentsInChildren<Label>()) {
      if (l->term.empty()) continue;
      EXPECT_EQ(l->text(), localization().translate(l->term)) << l->object().path();
      // Asks for the term itself as well, since a label could otherwise match whatever translate
      // returns for an unknown one.
      EXPECT_TRUE(localization().hasTerm(l->term)) << l->term;
      ++checked;
    }
    return checked;
  };
  EXPECT_GE(everyLabel(), 10);
  EXPECT_EQ(get<Label>("Canvas/SettingsScreen/Heading").text(), "設定");
  key("escape");
  EXPECT_EQ(get<Label>("Canvas/MainScreen/Play/Text").text(), "プレイ");
  EXPECT_GT(everyLabel(), 5);
  // To the end of the range: no right arrow.
  openFromMain("Settings", 0.1f);
  focus("Canvas/SettingsScreen/LanguageRow/Slider");
  // Five presses from 8 pass through 9 and 10 to 11; the last two must change nothing.
  for (int i = 0; i < 5; ++i) key("right");
  EXPECT_EQ(settingsStore().getInt("language", -1), 11);
  EXPECT_FALSE(at("Canvas/SettingsScreen/LanguageRow/RightArrow").activeSelf());
}

// Goes from keyboard to gamepad, back to keyboard and then to touch, with a mouse move in between
// that must not count as a change of device.
TEST_F(MenuScene, TheControllerPictureFollowsTheLastDeviceUsed) {
  startToMain();
  openFromMain("Controls", 0.1f);
  ImageByPlatform& hint = get<ImageByPlatform>("Canvas/ControlsScreen/Device");
  const auto shown = [&] { return get<Image>("Canvas/ControlsScreen/Device").sprite.path(); };
  EXPECT_EQ(shown(), "ui/controller_keyboard");
  frame([](engine::InputState& in) {
    // Uses the pad at index 3, so the picture must react to a pad that is not the first.
    in.gamepads[3].name = "pad";
    engine::InputState::press(in.gamepads[3].buttons["y"], true);
  });
  frame();
  EXPECT_EQ(shown(), "ui/controller_gamepad_1");
  frame([](engine::InputState& in) { engine::InputState::press(in.gamepads[3].buttons["y"], false); });
  // Moving the mouse changes nothing.
  frame([](engine::InputState& in) { in.pointerEvents.push_back({engine::PointerEvent::Kind::Move, {100, 100}}); });
  frame();
  EXPECT_EQ(shown(), "ui/controller_gamepad_1");
  key("k");
  frame();
  EXPECT_EQ(shown(), "ui/controller_keyboard");
  // A touch on the on-screen joystick: a pointer press that drives the touch axes.
  frame([](engine::InputState& in) {
    in.pointerEvents.push_back({engine::PointerEvent::Kind::Down, {100, 600}});
    in.pointerHeld = true;
    in.touchAxes["TouchHorizontal"] = 0.7f;
  });
  // Read straight after the touch frame, without the extra frame that the pad and the key are
  // given.
  EXPECT_EQ(shown(), "ui/touch_ring");
  EXPECT_EQ(hint.shownType(), ImageByPlatform::kTouch);
  hint.ChangeToType(2);
  EXPECT_EQ(shown(), "ui/controller_gamepad_2");
  hint.ChangeToType(9);
  EXPECT_EQ(shown(), "ui/controller_gamepad_2") << "an unknown type changes nothing";
}

}  // namespace
}  // namespace tarvok::testing
