// Templates, instances, references between objects, and finding components.

#include <gtest/gtest.h>

#include "engine/content/content_loader.h"
#include "tests/support/test_runtime.h"
#include "tests/support/recorder.h"

namespace tarvok::testing {
namespace {

// The component's "target" names the child by its id, and "spawn" holds this same template's path
// without ".json", so loading has to cope with a template that refers to itself. The root's own
// position (0, 1) and the tip's offset of 0.5 are the numbers that show below which placement was
// used.
const std::map<std::string, std::string> kContent = {
    {"templates/bullet.json", R"({"name": "Bullet", "position": [0, 1],
      "components": [{"type": "Recorder", "fields": {"label": "bullet", "target": "tip", "spawn": "templates/bullet"}}],
      "children": [{"id": "tip", "name": "Tip", "position": [0.5, 0]}]})"},
};

TEST(Templates, InstanceAtTheRootIsPlacedAndNamedAfterItsTemplate) {
  // Runs before any objects are loaded, because the JSON names the component type by the string
  // "Recorder".
  registerRecorder();
  TestRuntime rt(kContent);
  rt.loadObjects(R"([{"name": "Gun", "position": [3, 0], "components": [{"type": "Recorder",
    "fields": {"spawn": "templates/bullet"}}]}])");
  auto* gun = findObject("Gun")->getComponent<Recorder>();
  ASSERT_TRUE(gun->spawn);
  // The position given here replaces the template's own (0, 1) and is not added to it: the result
  // is (1, 2), not (1, 3).
  SceneObject* b = instantiate(gun->spawn, Vec3(1, 2, 0), quatFromEuler({0, 180, 0}));
  ASSERT_NE(b, nullptr);
  // Searching backwards from index 0 can only match at the very start, so this is a prefix test
  // that leaves room for a suffix after the template's name.
  EXPECT_EQ(b->name().rfind("Bullet", 0), 0u);
  EXPECT_TRUE(vectorsEqual(b->transform().position(), Vec3(1, 2, 0)));
  // The reference inside the template points at the instance's own child, turned with it.
  auto* r = b->getComponent<Recorder>();
  ASSERT_TRUE(r->target);
  EXPECT_EQ(&r->target->transform().parent()->object(), b);
  // The tip's offset (0.5, 0) turned 180 degrees about y is (-0.5, 0), and added to (1, 2) it
  // gives (0.5, 2). Without the turn x would be 1.5.
  EXPECT_TRUE(vectorsEqual(r->target->transform().position(), Vec3(0.5f, 2, 0)));
  EXPECT_EQ(r->spawn.path(), "templates/bullet") << "a template may name itself";
  // Two instances are independent.
  SceneObject* b2 = instantiate(gun->spawn, Vec3(0, 0, 0));
  // Each instance must resolve "tip" to its own child; a target shared through the template would
  // make both pointers equal.
  EXPECT_NE(b2->getComponent<Recorder>()->target.get(), r->target.get());
}

TEST(Templates, InstanceUnderAParentKeepsTheTemplatesLocalPlacement) {
  registerRecorder();
  TestRuntime rt(kContent);
  rt.loadObjects(R"([{"name": "Holder", "position": [10, 0]}])");
  TemplateRef t = rt->content().templ("templates/bullet");
  // This overload takes a parent and no placement, so the template's (0, 1) is read as local to
  // the holder at (10, 0), which puts the instance at (10, 1) in the world.
  SceneObject* b = instantiate(t, findObject("Holder")->transform());
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(vectorsEqual(b->transform().localPosition(), Vec3(0, 1, 0)));
  EXPECT_TRUE(vectorsEqual(b->transform().position(), Vec3(10, 1, 0)));
}

TEST(Templates, SceneEntriesOverrideTemplateFields) {
  registerRecorder();
  TestRuntime rt(kContent);
  rt.loadObjects(R"([{"id": "b", "template": "templates/bullet", "name": "Special", "position": [4, 4],
    "components": [{"type": "Recorder", "fields": {"label": "special", "buddy": "b"}}]}])");
  SceneObject* b = findObject("Special");
  ASSERT_NE(b, nullptr);
  auto* r = b->getComponent<Recorder>();
  EXPECT_EQ(r->label, "special");
  // The field holds an object id, here the entry's own "b", and resolves to the Recorder on that
  // object, which is the component itself.
  EXPECT_EQ(r->buddy.get(), r);
  EXPECT_TRUE(r->target) << "the template's own references survive the override";
  // The entry lists a Recorder and so does the template. A count of one shows that the fields were
  // merged into the existing component and no second one was added.
  EXPECT_EQ(b->components().size(), 1u);
}

TEST(Host, FindingComponentsOnChildrenAndParents) {
  registerRecorder();
  TestRuntime rt;
  // The inactive "Off" comes before "C" among the children, so a search that forgot to skip
  // inactive objects would return "off" first.
  rt.loadObjects(R"([{"name": "P", "children": [{"name": "Off", "active": false,
      "components": [{"type": "Recorder", "fields": {"label": "off"}}]},
    {"name": "C", "children": [{"name": "G", "components": [{"type": "Recorder", "fields": {"label": "g"}}]}]}]}])");
  SceneObject* p = findObject("P");
  EXPECT_EQ(p->getComponent<Recorder>(), nullptr);
  ASSERT_NE(p->getComponentInChildren<Recorder>(), nullptr);
  EXPECT_EQ(p->getComponentInChildren<Recorder>()->label, "g");
  // Passing true includes inactive objects, and the first match in child order is then "Off".
  EXPECT_EQ(p->getComponentInChildren<Recorder>(true)->label, "off");
  EXPECT_EQ(p->getComponentsInChildren<Recorder>(true).size(), 2u);
  SceneObject* g = findObject("P/C/G");
  ASSERT_NE(g, nullptr);
  // The upward search starts at the object itself. From "C" it passes through "P" and finds
  // nothing, since the Recorder on "G" lies below.
  EXPECT_EQ(g->getComponentInParent<Recorder>()->label, "g");
  EXPECT_EQ(findObject("C")->getComponentInParent<Recorder>(), nullptr);
  EXPECT_EQ(findObject("Off"), nullptr) << "inactive objects are not found";
  EXPECT_EQ(findAllComponents<Recorder>().size(), 1u);
}

TEST(Transforms, ReparentingKeepsWorldPlacementUnlessTold) {
  registerRecorder();
  TestRuntime rt;
  rt.loadObjects(R"([{"name": "P", "position": [2, 0], "rotation": [0, 180, 0], "scale": 2}, {"name": "O", "position": [3, 1]}])");
  Transform& p = findObject("P")->transform();
  Transform& o = findObject("O")->transform();
  o.setParent(&p);
  EXPECT_TRUE(vectorsEqual(o.position(), Vec3(3, 1, 0)));
  // The world offset from P is (1, 1). Undoing the half turn gives (-1, 1), and dividing by the
  // scale of 2 gives (-0.5, 0.5).
  EXPECT_TRUE(vectorsEqual(o.localPosition(), Vec3(-0.5f, 0.5f, 0))) << "mirrored by the parent's turn about y";
  // With false the local numbers are kept and the world placement changes, so without a parent
  // (-0.5, 0.5) becomes the world position.
  o.setParent(nullptr, false);
  EXPECT_TRUE(vectorsEqual(o.position(), Vec3(-0.5f, 0.5f, 0)));
  o.setParent(&p, false);
  // The local (-0.5, 0.5) is scaled to (-1, 1), turned to (1, 1) and moved by P's (2, 0), which
  // ends at (3, 1).
  EXPECT_TRUE(vectorsEqual(o.position(), Vec3(2 + 1.0f, 1, 0)));
}

TEST(Transforms, EulerDegreesRoundTrip) {
  struct Case {
    // The result may differ from the input while meaning the same turn: -90 about z comes back as
    // 270.
    Vec3 in, out;
  } cases[] = {{{0, 0, 0}, {0, 0, 0}},   {{0, 180, 0}, {0, 180, 0}}, {{0, 0, 90}, {0, 0, 90}},
               {{0, 0, -90}, {0, 0, 270}}, {{30, 45, 60}, {30, 45, 60}}, {{0, 180, 45}, {0, 180, 45}}};
  for (const auto& c : cases) {
    const Vec3 e = eulerFromQuat(quatFromEuler(c.in));
    EXPECT_NEAR(e.x, c.out.x, 1e-3) << c.in.x << "," << c.in.y << "," << c.in.z;
    EXPECT_NEAR(e.y, c.out.y, 1e-3) << c.in.x << "," << c.in.y << "," << c.in.z;
    EXPECT_NEAR(e.z, c.out.z, 1e-3) << c.in.x << "," << c.in.y << "," << c.in.z;
  }
  // A turn of 180 about y mirrors where a z angle aims: right-up becomes left-up.
  const Vec3 aim = quatFromEuler({0, 180, 45}) * Vec3(1, 0, 0);
  // The z turn is applied first and takes (1, 0) to (0.707, 0.707); the y turn then flips x. The
  // aiming direction depends on that order.
  EXPECT_TRUE(vectorsEqual(aim, Vec3(-0.70710677f, 0.70710677f, 0)));
}

}  // namespace
}  // namespace tarvok::testing
