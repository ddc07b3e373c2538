// The menu decorations on scenes of their own: the background strip's conveyor and its content
// check, the turning background on unscaled time, the title letters' pulse, focus on hover, and
// which addresses the web button opens.

#include "frontend/decorations.h"

#include <cmath>
#include <fstream>

#include "platform/application.h"
#include "platform/text.h"
#include "tests/scenario/frontend/menu_fixture.h"

namespace tarvok::testing {
namespace {

// Runs small hand-written scenes through the headless runtime and reads back positions, pictures,
// angles and focus. The fixture borrows the runtime and input helpers of MenuScene, but no test
// here calls load(), so menu_ stays null. Scenes are JSON objects handed to loadObjects, which
// hangs them under one Canvas, so their paths start with Canvas/. Time moves only when a test asks
// for frames, 1/60 s each. The address test stands apart, with a runtime of its own and a recorded
// list of opened addresses.
class Decorations : public MenuScene {
 protected:
  // Takes one or more comma-separated JSON objects without a trailing comma, since they are pasted
  // into the Canvas's children array. Returns the loader's error, or nothing on success, so
  // callers can check for either.
  std::optional<std::string> loadObjects(const std::string& objects) {
    const auto file = dir_.write("scenes/decorations.json", R"({"objects": [
      {"id": "events", "name": "EventSystem", "components": [{"type": "EventSystem"}, {"type": "UIInputModule"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" +
                                                                objects + "]}]}");
    return rt_->loadSceneFileNow(file);
  }
  // Builds a strip of three panels with the given number of pictures. Picture names repeat after
  // five (i % 5), so 5 gives menu_bg_0 to menu_bg_4 with no repeats.
  static std::string strip(int pictures) {
    std::string sprites, panels;
    for (int i = 0; i < pictures; ++i)
      sprites += (i ? ", " : "") + std::string("\"menu/menu_bg_") + char('0' + i % 5) + "\"";
    // Panels are 1280 wide with the pivot on their left edge, so the positions -640, 640 and 1920
    // lay them edge to edge. The std::string in front matters: adding a char to a bare literal
    // would shift a pointer instead of joining text.
    for (int i = 0; i < 3; ++i)
      panels += std::string(i ? ", " : "") + R"({"id": "p)" + char('0' + i) + R"(", "name": "P)" + char('0' + i) +
                R"(", "components": [{"type": "RectTransform", "fields": {"pivot": [0, 0.5],
                 "sizeDelta": [1280, 720], "anchoredPosition": [)" +
                std::to_string(-640 + 1280 * i) + R"(, 0]}}, {"type": "Image"}]})";
    return R"({"name": "Strip", "components": [{"type": "RectTransform"}, {"type": "BackMenuMovement", "fields": {
        "backSprites": [)" +
           sprites + R"(], "speed": 600, "transforms": ["p0", "p1", "p2"]}}], "children": [)" + panels + "]}";
  }
};

// With five pictures the panels start on 0, 1 and 2, so the next three handed out must be 3, 4 and
// then 0 again.
TEST_F(Decorations, TheStripWrapsEachPanelBehindTheLastWithTheNextPicture) {
  ASSERT_FALSE(loadObjects(strip(5)));
  auto picture = [&](int i) { return at("Canvas/Strip/P" + std::to_string(i)).getComponent<Image>()->sprite.path(); };
  frame();
  EXPECT_EQ(picture(0), "menu/menu_bg_0");
  EXPECT_EQ(picture(2), "menu/menu_bg_2");
  std::vector<std::string> handedOut;
  std::string seen[3] = {picture(0), picture(1), picture(2)};
  // Stops at the third swap, or after 720 frames (12 s), so a strip that stands still fails the
  // list check below instead of looping forever.
  for (int f = 0; f < 60 * 12 && handedOut.size() < 3; ++f) {
    frame();
    for (int i = 0; i < 3; ++i) {
      // A changed picture is the sign of a wrap. It can't be missed here, because each panel's new
      // picture differs from its old one: 0 to 3, 1 to 4, 2 to 0.
      if (picture(i) != seen[i]) {
        seen[i] = picture(i);
        handedOut.push_back(std::to_string(i) + ":" + seen[i]);
        // Index of the panel to the left, counted round: panel 0 follows 2, 1 follows 0 and 2
        // follows 1. The gap is measured in the very frame of the swap and must be one panel
        // width.
        const int left = (i + 2) % 3;
        EXPECT_NEAR(at("Canvas/Strip/P" + std::to_string(i)).transform().localPosition().x -
                        at("Canvas/Strip/P" + std::to_string(left)).transform().localPosition().x,
                    1280, 0.01f)
            << "placed right after its left neighbour";
      }
    }
  }
  EXPECT_EQ(handedOut, (std::vector<std::string>{"0:menu/menu_bg_3", "1:menu/menu_bg_4", "2:menu/menu_bg_0"}));
  // It moves on scaled time: at time scale 0 it stands still.
  app().setTimeScale(0);
  const float x = at("Canvas/Strip/P0").transform().localPosition().x;
  frames(10);
  EXPECT_FLOAT_EQ(at("Canvas/Strip/P0").transform().localPosition().x, x);
  app().setTimeScale(1);
}

// The rule is strict: an equal number is refused too, so 3 pictures for 3 panels fail and 4 pass.
TEST_F(Decorations, AStripWithTooFewPicturesIsRefusedNamingIt) {
  for (int pictures : {2, 3}) {
    const auto error = loadObjects(strip(pictures));
    ASSERT_TRUE(error) << pictures << " pictures for 3 panels";
    // The message must state the rule, the object's path and the place in the JSON, so that a
    // content author can find the mistake from the text alone.
    EXPECT_NE(error->find("more pictures in backSprites than panels"), std::string::npos) << *error;
    EXPECT_NE(error->find("\"Canvas/Strip\""), std::string::npos) << *error;
    EXPECT_NE(error->find("/fields"), std::string::npos) << *error;
  }
  EXPECT_FALSE(loadObjects(strip(4)));
}

TEST_F(Decorations, TheBackgroundTurnsAndTheLettersPulseWhileTimeStands) {
  ASSERT_FALSE(loadObjects(R"({"name": "Sun", "components": [{"type": "RectTransform"}, {"type": "Image"},
       {"type": "RotateBackground", "fields": {"speed": 2}}]},
     {"id": "title", "name": "Title", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [600, 80]}},
       {"type": "Label", "fields": {"text": "ABCDEFGHI"}}]},
     {"id": "lamp", "name": "Lamp", "components": [{"type": "RectTransform"}]},
     {"name": "Lights", "components": [{"type": "DisableAllLights", "fields": {"gameObjects": ["lamp"], "characterText": "title"}}]})"));
  EXPECT_FALSE(at("Canvas/Lamp").activeSelf()) << "switched off when its panel opens";
  // Set before the first frame, so anything driven by scaled time would not move at all below.
  app().setTimeScale(0);
  frame();  // the tweens start
  Label& title = *at("Canvas/Title").getComponent<Label>();
  CharacterTweener& letters = title.characterTweener();
  frames(13);  // 0.2 s: letters 0 to 3 have begun their pulse, letter 8 (at 0.4 s) has not
  EXPECT_NE(letters.at(0).scale.x, 1);
  EXPECT_NE(letters.at(3).scale.x, 1);
  EXPECT_FLOAT_EQ(letters.at(8).scale.x, 1);
  // 13 + 47 frames make 60, one second since the tweens started.
  frames(47);
  // Brings the angle into 0 to 360 whatever its sign: fmod keeps the sign, so -270 becomes 90
  // after adding 360, and the outer fmod folds 450 back to 90.
  auto angle = [&] { return std::fmod(std::fmod(at("Canvas/Sun").transform().eulerAngles().z, 360.f) + 360.f, 360.f); };
  EXPECT_NEAR(angle(), 90, 3) << "half of a 180-degree loop after 1 s, with time standing";
  // Two more seconds add 180 degrees, 90 to 270. A loop that swung back or restarted from 0 would
  // read about 90 again.
  frames(120);
  EXPECT_NEAR(angle(), 270, 3) << "it keeps turning the same way";
  app().setTimeScale(1);
}

TEST_F(Decorations, HoveringAButtonFocusesIt) {
  ASSERT_FALSE(loadObjects(R"({"name": "A", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [200, 80],
       "anchoredPosition": [-300, 0]}}, {"type": "Image"}, {"type": "Button"},
       {"type": "ChangeFocusOnHighlightWithMouse", "fields": {"eventSystem": "events"}}]},
     {"name": "B", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [200, 80], "anchoredPosition": [300, 0]}},
       {"type": "Image"}, {"type": "Button"}, {"type": "ChangeFocusOnHighlightWithMouse", "fields": {"eventSystem": "events"}}]})"));
  frame();
  // Only a move is sent, with no press, so the focus must come from hovering alone.
  frame([](engine::InputState& in) { in.pointerEvents.push_back({engine::PointerEvent::Kind::Move, {340, 360}}); });
  EXPECT_EQ(focused(), "Canvas/A");
  frame([](engine::InputState& in) { engine::InputState::press(in.keys["right"], true); });
  frame([](engine::InputState& in) { engine::InputState::press(in.keys["right"], false); });
  EXPECT_EQ(focused(), "Canvas/B") << "a key move continues from the hovered button";
}

// One expected verdict serves both the check and the opening, so the two can't drift apart.
// Refused rows cover other schemes, a missing scheme or host, and spaces or control characters,
// including DEL (0x7F) and U+0085 in UTF-8 (C2 85). The scheme may be in capitals.
TEST(OpenURL, OpensOnlyPlainWebAddresses) {
  struct Case {
    const char* url;
    bool opened;
  } cases[] = {
      {"https://example.org/tarvok", true},
      {"http://example.org", true},
      {"HTTPS://example.org/a?b=c#d", true},
      {"https://example.org/caf%C3%A9", true},
      {"ftp://example.org", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"example.org", false},
      {"https://", false},
      {"https:///path", false},
      {"https://example.org/a b", false},
      {"https://example.org/\n", false},
      {"https://example.org/\t", false},
      {"https://example.org/\x7f", false},
      {"https://example.org/\xc2\x85", false},
      {" https://example.org", false},
      {"https://example.org/;$(id)&x=`id`", true},  // no shell: the address reaches the opener as it is
      {"", false},
  };
  TestRuntime rt;
  rt.loadObjects(R"([{"name": "Web", "components": [{"type": "OpenURL"}]}])");
  OpenURL& web = *findObject("Web")->getComponent<OpenURL>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(OpenURL::IsWebAddress(c.url), c.opened);
    // The list is emptied for each row, so the count below belongs to this address alone: exactly
    // one when accepted, none when refused.
    rt->outside().openedUrls.clear();
    web.url = c.url;
    web.OpenWeb();
    EXPECT_EQ(rt->outside().openedUrls.size(), c.opened ? 1u : 0u);
  }
  EXPECT_TRUE(OpenURL::IsWebAddress(OpenURL().url)) << "the default address";
}

}  // namespace
}  // namespace tarvok::testing
