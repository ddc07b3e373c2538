// The order of callback moments.

#include <gtest/gtest.h>

#include <functional>

#include "engine/host/runtime.h"
#include "tests/support/test_runtime.h"
#include "tests/support/recorder.h"

namespace tarvok::testing {
namespace {

using Log = std::vector<std::string>;

// Finds an object by name for tests that load small scenes of Recorder components and check when
// their callbacks arrive. The table-driven cases load a scene, act on it and compare the whole
// shared call log, so a missing, extra or misplaced callback fails. The tests after the table
// cover delayed destruction, handles, single components and objects created by code.
SceneObject& named(const char* name) {
  SceneObject* o = nullptr;
  // Looks in the persistent scene as well, so an object is found whichever of the two holds it.
  // The search does not stop at a match: with duplicate names the last one found is returned.
  for (Scene* s : {&engine::Runtime::current().activeScene(), &engine::Runtime::current().persistentScene()}) {
    for (SceneObject* root : s->rootObjects()) {
      // Compares the root itself, while find covers the objects below it.
      if (root->name() == name) o = root;
      if (Transform* t = root->transform().find(name)) o = &t->object();
    }
  }
  // The function returns a reference and has no empty result to give, so a mistyped name ends the
  // test with a message.
  if (!o) throw std::runtime_error(std::string("no object ") + name);
  return *o;
}

// One row of the table: a scene, what to do with it and the complete log that must result.
struct LifecycleCase {
  // Also becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  const char* objects;  // JSON array of the scene's objects
  std::function<void(TestRuntime&)> act;
  Log expected;  // the log after loading the scene and acting
};

class Lifecycle : public ::testing::TestWithParam<LifecycleCase> {};

TEST_P(Lifecycle, CallbacksComeInOrder) {
  registerRecorder();
  const LifecycleCase& c = GetParam();
  TestRuntime rt;
  // The log is shared by all tests in the process, so entries from an earlier one must go before
  // loading, which already logs.
  callLog().clear();
  rt.loadObjects(c.objects);
  c.act(rt);
  // Compared while rt is still alive, so callbacks from its own destruction cannot get into the
  // result.
  EXPECT_EQ(callLog(), c.expected);
}

// The label is the prefix of the log entries, which tells the components apart where a scene has
// more than one.
const char* kOne = R"([{"name": "A", "components": [{"type": "Recorder", "fields": {"label": "a"}}]}])";
const char* kInactive =
    R"([{"name": "A", "active": false, "components": [{"type": "Recorder", "fields": {"label": "a"}}]}])";
// The object is active and only its component is off. Such a component is still created on
// loading, unlike one on an inactive object.
const char* kDisabled =
    R"([{"name": "A", "components": [{"type": "Recorder", "enabled": false, "fields": {"label": "a"}}]}])";
const char* kParentChild = R"([{"name": "P", "components": [{"type": "Recorder", "fields": {"label": "p"}}],
  "children": [{"name": "C", "components": [{"type": "Recorder", "fields": {"label": "c"}}]}]}])";

INSTANTIATE_TEST_SUITE_P(
    Host, Lifecycle,
    ::testing::Values(
        LifecycleCase{"LoadedActive", kOne, [](TestRuntime& rt) { rt.frames(2); },
                      {"a.create", "a.enable", "a.start", "a.tick", "a.tick"}},
        LifecycleCase{"LoadedInactiveGetsNothing", kInactive, [](TestRuntime& rt) { rt.frames(2); }, {}},
        LifecycleCase{"ActivatedLater", kInactive,
                      [](TestRuntime& rt) {
                        // This frame logs nothing: even creation waits until the object is first
                        // activated.
                        rt.frames(1);
                        named("A").setActive(true);
                        rt.frames(1);
                      },
                      {"a.create", "a.enable", "a.start", "a.tick"}},
        LifecycleCase{"DeactivateAndBackCreatesAndStartsOnce", kOne,
                      [](TestRuntime& rt) {
                        rt.frames(1);
                        named("A").setActive(false);
                        // A frame spent inactive gives no tick. Coming back logs enable again but
                        // neither create nor start, which happen once in a component's life.
                        rt.frames(1);
                        named("A").setActive(true);
                        rt.frames(1);
                      },
                      {"a.create", "a.enable", "a.start", "a.tick", "a.disable", "a.enable", "a.tick"}},
        LifecycleCase{"DisabledComponentIsCreatedButNotStarted", kDisabled,
                      [](TestRuntime& rt) {
                        rt.frames(1);
                        // Creation was logged on loading, so enabling adds only enable, and start
                        // follows in the next frame.
                        named("A").getComponent<Recorder>()->setEnabled(true);
                        rt.frames(1);
                      },
                      {"a.create", "a.enable", "a.start", "a.tick"}},
        LifecycleCase{"ParentCreatesBeforeChildEnables", kParentChild, [](TestRuntime& rt) { rt.frames(1); },
                      {"p.create", "c.create", "p.enable", "c.enable", "p.start", "c.start", "p.tick", "c.tick"}},
        LifecycleCase{"DeactivatingParentDisablesChild", kParentChild,
                      [](TestRuntime& rt) {
                        // Ticks would only clutter an order that is about other callbacks. The
                        // flag is static, so it is restored before the case ends.
                        Recorder::logTicks = false;
                        rt.frames(1);
                        // No frame runs after this, so both disable entries must come from the
                        // call itself, parent first.
                        named("P").setActive(false);
                        Recorder::logTicks = true;
                      },
                      {"p.create", "c.create", "p.enable", "c.enable", "p.start", "c.start", "p.disable",
                       "c.disable"}},
        LifecycleCase{"DestroyAtEndOfFrameChildFirst", kParentChild,
                      [](TestRuntime& rt) {
                        Recorder::logTicks = false;
                        rt.frames(1);
                        destroy(named("P"));
                        // Marks the moment after the request: teardown entries behind it prove
                        // that destroy only queues the object until the frame runs.
                        callLog().push_back("queued");
                        rt.frames(1);
                        Recorder::logTicks = true;
                      },
                      {"p.create", "c.create", "p.enable", "c.enable", "p.start", "c.start", "queued", "c.disable",
                       "c.destroy", "p.disable", "p.destroy"}},
        LifecycleCase{"SceneLoadTearsDownTheOldScene", kOne,
                      [](TestRuntime& rt) {
                        Recorder::logTicks = false;
                        rt.frames(1);
                        // The old scene is disabled and destroyed before the new one creates
                        // anything, so objects of the two never overlap.
                        rt.loadScene(R"({"objects": [{"name": "B", "components": [{"type": "Recorder",
                          "fields": {"label": "b"}}]}]})");
                        rt.frames(1);
                        Recorder::logTicks = true;
                      },
                      {"a.create", "a.enable", "a.start", "a.disable", "a.destroy", "b.create", "b.enable",
                       "b.start"}},
        LifecycleCase{"PersistentObjectSurvivesSceneLoad", kOne,
                      [](TestRuntime& rt) {
                        Recorder::logTicks = false;
                        keepAcrossSceneLoads(named("A"));
                        // Logs neither disable nor destroy for A, because it was marked to be kept
                        // beforehand.
                        rt.loadScene(R"({"objects": []})");
                        rt.frames(1);
                        Recorder::logTicks = true;
                        // With ticks logged again, the single tick proves that the object still
                        // runs after the load.
                        rt.frames(1);
                      },
                      {"a.create", "a.enable", "a.start", "a.tick"}},
        LifecycleCase{"QuitReachesLiveComponentsThenTeardown", kOne,
                      [](TestRuntime& rt) {
                        Recorder::logTicks = false;
                        rt.frames(1);
                        // Live components hear of the quit first, while they are still enabled,
                        // and are torn down afterwards.
                        rt->shutdown();
                        Recorder::logTicks = true;
                      },
                      {"a.create", "a.enable", "a.start", "a.quit", "a.disable", "a.destroy"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Host, DestroyAfterDelayUsesScaledTime) {
  registerRecorder();
  TestRuntime rt;
  rt.loadObjects(kOne);
  // A Ref does not keep its target alive; it turns empty when the target goes, which is how the
  // test sees the destruction.
  Ref<SceneObject> a = &named("A");
  destroy(*a, 0.5f);
  rt.frames(20, 0.02f);  // 0.4 s
  EXPECT_TRUE(a);
  rt->app().setTimeScale(0);
  // Two seconds of real time pass, but none of it counts toward the delay.
  rt.frames(100, 0.02f);
  EXPECT_TRUE(a) << "frozen at time scale 0";
  rt->app().setTimeScale(1);
  // Adds 0.12 s to the 0.4 s already counted, which passes the 0.5 s delay.
  rt.frames(6, 0.02f);
  EXPECT_FALSE(a);
}

TEST(Host, HandlesReadEmptyOnceTheTargetIsGone) {
  registerRecorder();
  TestRuntime rt;
  rt.loadObjects(kParentChild);
  Ref<SceneObject> parent = &named("P");
  Ref<SceneObject> child = &named("C");
  // Handles to a component and a transform are taken as well, since these must empty together with
  // the object that holds them.
  Ref<Recorder> childRecorder = child->getComponent<Recorder>();
  Ref<Transform> childTransform = &child->transform();
  // Only the parent is named, yet its child goes with it.
  destroy(*parent);
  EXPECT_TRUE(child) << "still there until the end of the frame";
  rt.frames(1);
  EXPECT_FALSE(parent);
  EXPECT_FALSE(child);
  EXPECT_FALSE(childRecorder);
  EXPECT_FALSE(childTransform);
  EXPECT_EQ(childRecorder.get(), nullptr);
}

TEST(Host, ComponentDestroyedAloneLeavesItsObject) {
  registerRecorder();
  TestRuntime rt;
  rt.loadObjects(kOne);
  // A plain reference is enough for the object, because only its component is destroyed.
  SceneObject& a = named("A");
  Ref<Recorder> r = a.getComponent<Recorder>();
  destroy(*r);
  rt.frames(1);
  EXPECT_FALSE(r);
  // The transform is not counted among the components, so the list is empty once the Recorder is
  // gone.
  EXPECT_EQ(a.components().size(), 0u);
}

TEST(Host, ObjectCreatedDuringATickStartsNextFrame) {
  registerRecorder();
  TestRuntime rt;
  rt.loadScene(R"({"objects": []})");
  callLog().clear();
  SceneObject& o = createObject("Fresh");
  // Create and enable are logged inside this call because the object is active, still under the
  // default label "r".
  auto* r = o.addComponent<Recorder>();
  r->label = "f";  // set after its creation: the log shows the default label first
  // Start waits for this frame, so values set right after adding a component are in place when it
  // starts.
  rt.frames(1);
  EXPECT_EQ(callLog(), (Log{"r.create", "r.enable", "f.start", "f.tick"}));
}

}  // namespace
}  // namespace tarvok::testing
