// Broken content files are refused with the file, the place inside it and what was expected,
// and the running scene stays as it was.

#include <gtest/gtest.h>

#include "core/int_variable.h"
#include "engine/content/content_loader.h"
#include "tests/support/test_runtime.h"
#include "tests/support/recorder.h"

namespace tarvok::testing {
namespace {

// One broken scene and the complaint it must cause. The name becomes part of the test's name, so
// it has to be unique within its suite and made of letters, digits or underscores.
struct BrokenCase {
  const char* name;
  const char* scene;
  const char* message;  // the part after the file name
};

// Both suites below, Content and OutOfRange, feed their cases to the one test body written for
// this class.
class BrokenScenes : public ::testing::TestWithParam<BrokenCase> {};

// Content that each of these runtimes starts with. The broken files do no harm by lying there:
// they are refused only when a scene or a test asks for them, so the cases that never name them
// are not disturbed.
const std::map<std::string, std::string> kFiles = {
    {"assets/score.json", R"({"type": "IntVariable", "fields": {"value": 5}})"},
    {"assets/typo.json", R"({"type": "IntVariable", "fields": {"valeu": 5}})"},
    {"assets/notype.json", R"({"type": "Recorder"})"},
    {"templates/broken.json", R"({"name": "Broken", "components": [{"type": "Recorder", "fields": {"speed": "x"}}]})"},
    {"templates/loop.json", R"({"name": "Loop", "children": [{"template": "templates/loop"}]})"},
};

// Loads a good scene first and then the broken one over it. That way a refusal is checked for its
// message and also for leaving the first scene's objects, name and updates alone.
TEST_P(BrokenScenes, AreRefusedWithAClearLine) {
  registerRecorder();
  TestRuntime rt(kFiles);
  rt.loadObjects(R"([{"name": "Keep", "components": [{"type": "Recorder"}]}])");
  const auto file = rt.dir().write("scenes/broken.json", GetParam().scene);
  // Returns the error text, or nothing when the scene was taken, so an empty result means that
  // broken content got through.
  const auto error = rt->loadSceneFileNow(file);
  ASSERT_TRUE(error);
  const std::string expected = GetParam().message;
  // Only a part has to match, so a case may leave out the folder or the tail of a long message.
  // The text actually received is printed to make a changed wording easy to correct.
  EXPECT_NE(error->find(expected), std::string::npos) << "got: " << *error << "\nwanted: " << expected;
  EXPECT_NE(findObject("Keep"), nullptr) << "the running scene stays";
  EXPECT_EQ(rt->activeScene().name(), "_test");
  // A frame has to run after the refusal too: a half-replaced scene might only fail once it is
  // updated.
  rt.frames(1);
}

// Places are JSON pointers, in which a slash inside a key is written ~1, so the key "a/b" shows as
// a~1b. The NotJson text is 13 characters long, so the error at its end is in column 14. A fault
// inside a template is placed from that template's own root, which is why its path begins at
// /components and not at /objects/0.
INSTANTIATE_TEST_SUITE_P(
    Content, BrokenScenes,
    ::testing::Values(
        BrokenCase{"NotJson", R"({"objects": [)", "broken.json: is not valid JSON (line 1, column 14)"},
        BrokenCase{"NoObjects", R"({"name": "x"})", "broken.json at /objects: expected an array of objects"},
        BrokenCase{"UnknownTopKey", R"({"objects": [], "gravty": 1})", "broken.json at /gravty: expected one of name, settings, map, objects"},
        BrokenCase{"ObjectWithoutName", R"({"objects": [{"position": [0, 0]}]})", "at /objects/0/name: expected a name string"},
        BrokenCase{"UnknownObjectKey", R"({"objects": [{"name": "a", "postion": [0, 0]}]})", "at /objects/0/postion: expected one of id, name"},
        BrokenCase{"BadVector", R"({"objects": [{"name": "a", "position": [0, "1"]}]})", "at /objects/0/position: expected a vector [x, y] or [x, y, z]"},
        BrokenCase{"UnknownLayer", R"({"objects": [{"name": "a", "layer": "Lava"}]})", "at /objects/0/layer: expected a layer named in layers.json"},
        BrokenCase{"UnknownComponent", R"({"objects": [{"name": "a", "components": [{"type": "Nope"}]}]})",
                   "at /objects/0/components/0/type: expected a registered component type, not \"Nope\""},
        BrokenCase{"UnknownField", R"({"objects": [{"name": "a", "components": [{"type": "Recorder", "fields": {"sped": 1}}]}]})",
                   "at /objects/0/components/0/fields/sped: expected a field of Recorder, not \"sped\""},
        BrokenCase{"WrongFieldKind", R"({"objects": [{"name": "a", "components": [{"type": "Recorder", "fields": {"speed": "fast"}}]}]})",
                   "at /objects/0/components/0/fields/speed: expected a number, got \"fast\""},
        BrokenCase{"BadArrayElement", R"({"objects": [{"name": "a", "components": [{"type": "Recorder", "fields": {"points": [[0, 0], [1]]}}]}]})",
                   "at /objects/0/components/0/fields/points/1: expected a 2D vector [x, y], got [1]"},
        BrokenCase{"MissingReference", R"({"objects": [{"name": "a", "components": [{"type": "Recorder", "fields": {"target": "ghost"}}]}]})",
                   "fields/target: expected an object id of this file, not \"ghost\""},
        BrokenCase{"DuplicateId", R"({"objects": [{"id": "x", "name": "a"}, {"id": "x", "name": "b"}]})",
                   "at /objects/1/id: expected an id not used before in this file, not \"x\""},
        BrokenCase{"MissingTemplate", R"({"objects": [{"template": "templates/none"}]})",
                   "at /objects/0/template: expected a template file \"templates/none.json\""},
        BrokenCase{"BrokenTemplateNamesItsOwnFile", R"({"objects": [{"template": "templates/broken"}]})",
                   "broken.json at /components/0/fields/speed: expected a number, got \"x\""},
        BrokenCase{"TemplateInsideItself", R"({"objects": [{"template": "templates/loop"}]})",
                   "expected templates that do not contain themselves"},
        BrokenCase{"EscapedPointer", R"({"objects": [{"name": "a", "components": [{"type": "Recorder", "fields": {"a/b": 1}}]}]})",
                   "fields/a~1b: expected a field of Recorder"}),
    [](const auto& info) { return std::string(info.param.name); });

// Numbers beyond what a field's kind holds, or beyond what physics and transforms take, are
// refused with the file and place; an integer never wraps round, a float never becomes infinite.
#define OBJ(json) R"({"objects": [{"name": "a", )" json "}]}"
// Builds a scene with one object holding one component, so a bad value sits under
// /objects/0/components/0/fields. The pieces are string literals joined by the compiler;
// BrokenCase keeps bare pointers, and text put together at run time would have to be kept alive
// for them.
#define FIELD(type, fields) OBJ(R"("components": [{"type": ")" type R"(", "fields": )" fields "}]")
// The integer cases lie one past either end of 32 bits, and 18446744073709551615 would become -1
// if it were cut down to them. 1e39 fits a double but not a float, so it is refused at its field.
// -1e400 fits neither and fails while the text is parsed, so its message gives line and column: 84
// is where the number starts. Values such as 1e30 do fit a float, but go beyond the narrower
// limits set for positions, sizes and physics.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, BrokenScenes,
    ::testing::Values(
        BrokenCase{"IntAbove", FIELD("SpriteRenderer", R"({"sortingOrder": 2147483648})"),
                   "fields/sortingOrder: expected an integer from -2147483648 to 2147483647, got 2147483648"},
        BrokenCase{"IntBelow", FIELD("SpriteRenderer", R"({"sortingOrder": -2147483649})"),
                   "fields/sortingOrder: expected an integer from -2147483648 to 2147483647, got -2147483649"},
        BrokenCase{"IntHuge", FIELD("SpriteRenderer", R"({"sortingOrder": 18446744073709551615})"),
                   "expected an integer from -2147483648 to 2147483647, got 18446744073709551615"},
        BrokenCase{"FloatAbove", FIELD("Recorder", R"({"speed": 1e39})"),
                   "fields/speed: expected a number from -3.40282e+38 to 3.40282e+38, got 1e+39"},
        BrokenCase{"BeyondADouble", FIELD("Recorder", R"({"speed": -1e400})"),
                   "broken.json: has a number beyond the range of a double (line 1, column 84)"},
        BrokenCase{"VectorPart", FIELD("Recorder", R"({"points": [[0, 1e39]]})"),
                   "fields/points/0: expected a 2D vector [x, y] with parts from -3.40282e+38 to 3.40282e+38"},
        BrokenCase{"Position", OBJ(R"("position": [1e30, 0])"),
                   "at /objects/0/position: expected a vector [x, y] or [x, y, z] with parts from -1e+06 to 1e+06"},
        BrokenCase{"RotationNumber", OBJ(R"("rotation": 1e30)"),
                   "at /objects/0/rotation: expected an angle from -1e+06 to 1e+06 degrees, got 1e+30"},
        BrokenCase{"RotationVector", OBJ(R"("rotation": [0, 0, -2e6])"), "at /objects/0/rotation: expected a vector"},
        BrokenCase{"Scale", OBJ(R"("scale": 1e30)"), "at /objects/0/scale: expected one number or a vector"},
        BrokenCase{"ScaleVector", OBJ(R"("scale": [1, 1e5])"), "with parts from -10000 to 10000, got [1,100000.0]"},
        BrokenCase{"ColliderSize", FIELD("BoxCollider", R"({"size": [1e30, 1]})"),
                   "fields/size: expected a vector with parts from -100000 to 100000, got [1e+30, 1]"},
        BrokenCase{"ColliderOffset", FIELD("BoxCollider", R"({"offset": [0, -1e7]})"), "fields/offset: expected"},
        BrokenCase{"Radius", FIELD("CircleCollider", R"({"radius": 1e30})"), "fields/radius: expected a number from"},
        BrokenCase{"Friction", FIELD("BoxCollider", R"({"friction": -1})"),
                   "fields/friction: expected a number from 0"},
        BrokenCase{"GravityScale", FIELD("PhysicsBody", R"({"gravityScale": 1e38})"),
                   "fields/gravityScale: expected a number from -1000 to 1000, got 1e+38"},
        BrokenCase{"Mass", FIELD("PhysicsBody", R"({"mass": 0})"), "fields/mass: expected a number from 0.0001"},
        BrokenCase{"Velocity", FIELD("PhysicsBody", R"({"velocity": [1e6, 0]})"), "fields/velocity: expected"},
        BrokenCase{"Damping", FIELD("PhysicsBody", R"({"linearDamping": -1})"), "fields/linearDamping: expected"},
        BrokenCase{"Gravity", R"({"settings": {"gravity": [0, -1e38]}, "objects": []})",
                   "broken.json at /settings/gravity: expected a gravity [x, y] with parts from -100000 to 100000"},
        BrokenCase{"GravityNotNumbers", R"({"settings": {"gravity": "down"}, "objects": []})",
                   "broken.json at /settings/gravity: expected a gravity [x, y]"}),
    [](const auto& info) { return std::string(info.param.name); });
#undef FIELD
#undef OBJ

// The second request must give back the same object, not a new one read from the file. Otherwise
// the 42 would be lost and the file's 5 would return.
TEST(Assets, LoadedOnceAndSharedWithTheirRunTimeChanges) {
  TestRuntime rt(kFiles);
  auto* score = dynamic_cast<IntVariable*>(rt->content().asset("assets/score"));
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(score->value, 5);
  score->value = 42;
  EXPECT_EQ(rt->content().asset("assets/score"), score);
  EXPECT_EQ(dynamic_cast<IntVariable*>(rt->content().asset("assets/score"))->value, 42);
}

TEST(Assets, BrokenAssetFilesAreNamed) {
  TestRuntime rt(kFiles);
  // Gives the text of the exception, or "" when none was thrown. No expected part is found in an
  // empty string, so an asset that loads by mistake fails its check as well.
  auto message = [&](const char* path) -> std::string {
    try {
      rt->content().asset(path);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  };
  EXPECT_NE(message("assets/typo").find("typo.json at /fields/valeu: expected a field of IntVariable"), std::string::npos);
  EXPECT_NE(message("assets/notype").find("notype.json at /type: expected a registered asset type"), std::string::npos);
  EXPECT_NE(message("assets/missing").find("an asset file"), std::string::npos);
  // A path that climbs out of the content folder gets the same wording as a missing file.
  EXPECT_NE(message("../etc/passwd").find("an asset file"), std::string::npos) << "paths stay inside the content";
}

TEST(BuildList, ScenesByNameAndIndexAtTheEndOfTheFrame) {
  registerRecorder();
  // A scene's place in this list is its build index: First is 0 and Second is 1.
  TestRuntime rt({{"build.json", R"({"scenes": ["First", "Second"]})"},
                  {"scenes/First.json", R"({"objects": [{"name": "one"}]})"},
                  {"scenes/Second.json", R"({"objects": [{"name": "two"}]})"}});
  // A returned error would count as true, so false means the scene was loaded.
  ASSERT_FALSE(rt->loadSceneNow("First"));
  EXPECT_EQ(rt->app().sceneBuildIndex(), 0);
  // Lets the scene's clock run first, so that the zero checked after the switch shows it was
  // started again.
  rt.frames(10);
  rt->app().loadScene(1);
  // loadScene() only notes the request, so until the frame has run the old scene's objects can
  // still be found.
  EXPECT_NE(findObject("one"), nullptr) << "loading waits for the end of the frame";
  rt.frames(1);
  EXPECT_EQ(rt->app().sceneName(), "Second");
  EXPECT_NE(findObject("two"), nullptr);
  // The switch comes at the very end of the frame, so none of that frame's time counts for the new
  // scene.
  EXPECT_FLOAT_EQ(rt->app().timeSinceSceneLoad(), 0);
  rt.frames(3, 0.1f);
  // Three frames of 0.1 s each.
  EXPECT_NEAR(rt->app().timeSinceSceneLoad(), 0.3f, 1e-5);
  rt->app().loadScene("Nowhere");  // logged and ignored
  // Requests are carried out at the end of a frame, so checking the name before this one would
  // prove nothing.
  rt.frames(1);
  EXPECT_EQ(rt->app().sceneName(), "Second");
}

}  // namespace
}  // namespace tarvok::testing
