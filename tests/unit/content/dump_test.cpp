// The --dump format: objects with their components' declared fields, references as paths, assets.

#include <gtest/gtest.h>

#include "core/int_variable.h"
#include "engine/content/content_loader.h"
#include "platform/sprites.h"
#include "tests/support/recorder.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

TEST(Dump, ShowsObjectsComponentsReferencesAndAssets) {
  registerRecorder();
  TestRuntime rt(std::map<std::string, std::string>{{"assets/score.json", R"({"type": "IntVariable", "fields": {"value": 7}})"}});
  // "gun" is the id of an object and "gun2" the id of a component. Both are known only inside this
  // text, so the dump has to turn them into the object's path.
  rt.loadObjects(R"([{"name": "Hero", "position": [1, 2], "layer": "Floor", "children": [{"id": "gun", "name": "Gun", "components": [{"type": "Recorder", "id": "gun2"}]}],
    "components": [{"type": "Recorder", "fields": {"label": "hero", "target": "gun", "counter": "assets/score",
                    "points": [[1, 2]], "anyComponent": "gun2"}},
                   {"type": "Recorder", "enabled": false}]}])");
  // The file says 7. Changing the loaded asset before the dump tells its live state apart from
  // what was read.
  dynamic_cast<IntVariable*>(rt->content().asset("assets/score"))->value = 9;
  rt.frames(2);
  const Json d = rt->dump();
  EXPECT_EQ(d["frame"], 2);
  // The list is flat: the child has an entry of its own after its parent and is told apart by its
  // path.
  ASSERT_EQ(d["objects"].size(), 2u);
  const Json& hero = d["objects"][0];
  EXPECT_EQ(hero["path"], "Hero");
  EXPECT_EQ(hero["layer"], "Floor");
  // The scene gave only x and y; z is filled in as 0.
  EXPECT_EQ(hero["position"], Json::array({1.0, 2.0, 0.0}));
  const Json& r = hero["components"]["Recorder"];
  EXPECT_EQ(r["enabled"], true);
  EXPECT_EQ(r["label"], "hero");
  EXPECT_EQ(r["target"], "Hero/Gun");
  // The scene never set this reference, and it is still listed, as null.
  EXPECT_EQ(r["buddy"], nullptr);
  EXPECT_EQ(r["counter"], "assets/score");
  EXPECT_EQ(r["anyComponent"], "Hero/Gun") << "a reference to any component";
  EXPECT_EQ(r["points"], Json::array({Json::array({1.0, 2.0})}));
  // Components are keyed by type, so a second one of the same type gets a number to keep it from
  // replacing the first.
  EXPECT_EQ(hero["components"]["Recorder#2"]["enabled"], false);
  EXPECT_EQ(d["objects"][1]["path"], "Hero/Gun");
  EXPECT_EQ(d["assets"]["assets/score"]["value"], 9) << "run-time changes of shared assets show";
  EXPECT_EQ(d["assets"]["assets/score"]["type"], "IntVariable");
}

TEST(Dump, AnAnimatorShowsItsBoolsAndTheTriggersNotYetUsed) {
  // A punch needs the trigger and a raised guard: the trigger waits until the guard is up.
  TestRuntime rt(std::map<std::string, std::string>{{"animators/boxer.json", R"({
    "parameters": {"Guard": "bool", "Punch": "trigger", "Hero": {"type": "bool", "default": true}},
    "defaultState": "Idle",
    "states": {"Idle": {"length": 1}, "Punch": {"length": 1}},
    "transitions": [{"from": "Idle", "to": "Punch", "when": ["Punch", "Guard"]}]})"}});
  rt.loadObjects(R"([{"name": "Boxer", "components": [{"type": "Animator", "fields": {"graph": "animators/boxer"}}]}])");
  auto* animator = findObject("Boxer")->getComponent<Animator>();
  // Takes a fresh dump at each call, because the checks below follow the animator as it changes
  // from frame to frame.
  auto dumped = [&] { return rt->dump()["objects"][0]["components"]["Animator"]; };
  rt.frames(1);
  // Punch is missing here because triggers have their own list. Hero is true from its default,
  // while Guard, which has none, starts false.
  EXPECT_EQ(dumped()["parameters"], Json::parse(R"({"Guard": false, "Hero": true})"));
  EXPECT_EQ(dumped()["triggers"], Json::array());
  animator->setTrigger("Punch");
  // Two frames, so that the trigger is seen to outlive an update in which its transition could not
  // be taken.
  rt.frames(2);
  EXPECT_EQ(dumped()["triggers"], Json::array({"Punch"})) << "set and waiting";
  EXPECT_EQ(dumped()["state"], "Idle");
  animator->setBool("Guard", true);
  rt.frames(1);
  EXPECT_EQ(dumped()["state"], "Punch");
  EXPECT_EQ(dumped()["triggers"], Json::array()) << "used by the transition";
  EXPECT_EQ(dumped()["parameters"]["Guard"], true);
}

}  // namespace
}  // namespace tarvok::testing
