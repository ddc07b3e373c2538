// Parsing the input map: the shipped defaults, a table of broken maps, and the user's override.

#include "engine/input/input_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tarvok::engine {
namespace {

namespace fs = std::filesystem;

TEST(InputMap, ShippedDefaultsDefineEveryActionAndTheAttack) {
  // With nullopt there is no user override, so what is checked is the shipped file alone.
  InputMap map = loadInputMap(fs::path(TARVOK_SOURCE_CONTENT) / "input_map.json", std::nullopt);
  for (const char* name :
       {"Move Horizontal", "Move Vertical", "Jump", "Pause", "UIHorizontal", "UIVertical", "UISubmit", "UICancel"}) {
    EXPECT_NE(map.action(name), nullptr) << name;
  }
  EXPECT_EQ(map.action("Move Horizontal")->kind, BindingKind::Axis);
  EXPECT_EQ(map.action("Jump")->kind, BindingKind::Button);
  // Touch bindings are a plain list searched by name, and the assertion below must stop the test
  // before the end iterator is dereferenced.
  const auto submit = std::find_if(map.touch.begin(), map.touch.end(), [](auto& b) { return b.name == "TouchSubmit"; });
  ASSERT_NE(submit, map.touch.end());

  // No key or button may fire a UI action and the touch name that does the same thing at once.
  const ActionBinding* ui = map.action("UISubmit");
  for (const auto& k : submit->keys) EXPECT_EQ(std::count(ui->keys.begin(), ui->keys.end(), k), 0) << k;
  for (const auto& b : submit->buttons) EXPECT_EQ(std::count(ui->buttons.begin(), ui->buttons.end(), b), 0) << b;
}

TEST(InputMap, ParsesBindingsAndInvertedAxes) {
  // Only one action is given and exactly one comes out: the parser adds no actions of its own.
  InputMap m = parseInputMap(Json::parse(R"({
    "deadZone": 0.3,
    "actions": { "Move Vertical": { "kind": "axis", "keys": ["up"], "negativeKeys": ["down"],
                                    "axes": ["-lefty", "righty"] } },
    "touch": { "TouchSubmit": { "kind": "button", "buttons": ["x"], "axes": ["righttrigger"] } } })"));
  EXPECT_FLOAT_EQ(m.deadZone, 0.3f);
  ASSERT_EQ(m.actions.size(), 1u);
  const auto& axes = m.actions[0].axes;
  ASSERT_EQ(axes.size(), 2u);
  // The leading minus is not part of the axis name. It is stripped and kept as the inverted flag,
  // so "-lefty" becomes "lefty" inverted, while "righty" stays as it is.
  EXPECT_EQ(axes[0].axis, "lefty");
  EXPECT_TRUE(axes[0].inverted);
  EXPECT_FALSE(axes[1].inverted);
  // A binding of kind "button" may list axes too, which is how a trigger can act as a button.
  EXPECT_EQ(m.touch[0].axes[0].axis, "righttrigger");
}

struct BrokenMap {
  const char* json;
  // A JSON pointer into the map; the empty string is the document itself.
  const char* pointer;   // where the error points
  const char* expected;  // a piece of what it says was expected
};

class BrokenInputMap : public ::testing::TestWithParam<BrokenMap> {};

TEST_P(BrokenInputMap, IsRefusedWithThePlaceAndWhatWasExpected) {
  const BrokenMap& c = GetParam();
  try {
    parseInputMap(Json::parse(c.json));
    // Reached only if parsing did not throw. Every text in the table is well-formed JSON, so a
    // refusal comes from the map's rules and not from the JSON parser.
    FAIL() << "accepted " << c.json;
  } catch (const ContentError& e) {
    EXPECT_EQ(e.pointer(), c.pointer) << c.json;
    // Only a fragment is compared, so the wording around it may change without touching the table.
    EXPECT_NE(e.expected().find(c.expected), std::string::npos) << e.expected();
  }
}

// The pointer goes as deep as the fault can be placed. A bad entry in a list is
// "/actions/Jump/keys/0", a list of the wrong type is "/actions/Jump/keys", and a missing "kind"
// has no place of its own, so it is reported at "/actions/Jump". Unknown members are refused by
// name, so a typing mistake such as "actoins" cannot pass silently.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenInputMap,
    ::testing::Values(
        BrokenMap{R"([1, 2])", "", "an object"},
        BrokenMap{R"({"deadZone": 1})", "/deadZone", "up to (not including) 1"},
        BrokenMap{R"({"deadZone": "big"})", "/deadZone", "a number"},
        BrokenMap{R"({"actoins": {}})", "/actoins", "not \"actoins\""},
        BrokenMap{R"({"actions": []})", "/actions", "an object"},
        BrokenMap{R"({"actions": {"Jump": {"keys": ["space"]}}})", "/actions/Jump", "\"kind\""},
        BrokenMap{R"({"actions": {"Jump": {"kind": "trigger"}}})", "/actions/Jump/kind", "\"axis\" or \"button\""},
        BrokenMap{R"({"actions": {"Jump": {"kind": "button", "keys": ["spacebar"]}}})", "/actions/Jump/keys/0",
                  "a key name"},
        BrokenMap{R"({"actions": {"Jump": {"kind": "button", "keys": "space"}}})", "/actions/Jump/keys", "an array"},
        BrokenMap{R"({"actions": {"Jump": {"kind": "button", "buttons": ["triangle"]}}})", "/actions/Jump/buttons/0",
                  "a gamepad button name"},
        BrokenMap{R"({"actions": {"Jump": {"kind": "button", "negativeKeys": ["a"]}}})", "/actions/Jump/negativeKeys",
                  "no \"negativeKeys\" on a button"},
        BrokenMap{R"({"actions": {"Move Horizontal": {"kind": "axis", "axes": ["-stick"]}}})",
                  "/actions/Move Horizontal/axes/0", "a gamepad axis name"},
        BrokenMap{R"({"actions": {"Jump": {"kind": "button", "key": ["a"]}}})", "/actions/Jump/key", "not \"key\""},
        BrokenMap{R"({"touch": {"TouchSubmit": 5}})", "/touch/TouchSubmit", "an object"}));

class InputMapFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    dir_ = fs::temp_directory_path() / ("tarvok_input_map_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // Two actions are needed so that the tests can tell the one an override replaces from the one
    // it leaves alone.
    write("defaults.json", R"({"deadZone": 0.2, "actions": {
        "Jump": {"kind": "button", "keys": ["space"]},
        "Pause": {"kind": "button", "keys": ["p"]}}})");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The stream is a temporary that closes at the end of its statement, so the text is on file
  // before the path is returned. Writing the same name again replaces the old text.
  fs::path write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
    return dir_ / name;
  }
  fs::path dir_;
};

// An override swaps the whole binding and does not merge lists: Jump ends with "w" alone, not
// "space" and "w". Pause is not named and keeps "p", and the dead zone goes from 0.2 to 0.4.
TEST_F(InputMapFiles, OverrideReplacesOnlyTheActionsItNames) {
  auto user = write("user.json", R"({"deadZone": 0.4, "actions": {"Jump": {"kind": "button", "keys": ["w"]}}})");
  InputMap m = loadInputMap(dir_ / "defaults.json", user);
  EXPECT_EQ(m.action("Jump")->keys, std::vector<std::string>{"w"});
  EXPECT_EQ(m.action("Pause")->keys, std::vector<std::string>{"p"});
  EXPECT_FLOAT_EQ(m.deadZone, 0.4f);
}

TEST_F(InputMapFiles, BrokenOrMissingOverrideKeepsTheDefaults) {
  // The first text is not JSON at all; the second is, but names an unknown key. Either way the
  // override is dropped and Jump stays on "space".
  for (const char* text : {"{ not json", R"({"actions": {"Jump": {"kind": "button", "keys": ["nope"]}}})"}) {
    auto user = write("user.json", text);
    ::testing::internal::CaptureStderr();
    InputMap m = loadInputMap(dir_ / "defaults.json", user);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(m.action("Jump")->keys, std::vector<std::string>{"space"}) << text;
    // The message must name the file and say which controls are in force, since loading itself
    // still succeeds.
    EXPECT_NE(log.find("user.json"), std::string::npos) << log;
    EXPECT_NE(log.find("default controls"), std::string::npos) << log;
  }
  // A path to a file that does not exist is accepted as well, and the defaults are loaded as if no
  // override had been given.
  InputMap m = loadInputMap(dir_ / "defaults.json", dir_ / "absent.json");
  EXPECT_NE(m.action("Jump"), nullptr);
}

TEST_F(InputMapFiles, BrokenDefaultsGiveAnEmptyMapAndAMessage) {
  auto bad = write("bad.json", R"({"actions": {"Jump": {"kind": "button", "keys": [1]}}})");
  ::testing::internal::CaptureStderr();
  // Broken defaults leave nothing to fall back on, so the loader returns an empty map and does not
  // throw.
  InputMap m = loadInputMap(bad, std::nullopt);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(m.actions.empty());
  EXPECT_NE(log.find("bad.json"), std::string::npos);
  // The pointer from the parser's error reaches the log: entry 0 of the keys is a number where a
  // name is expected.
  EXPECT_NE(log.find("/actions/Jump/keys/0"), std::string::npos) << log;
}

}  // namespace
}  // namespace tarvok::engine
