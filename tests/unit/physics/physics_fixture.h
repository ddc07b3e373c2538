/*
 * Test code builds a scene through the fixture's helpers, runs it with steps(), then reads
 * positions, raycasts or the tallies of a ContactLog. Changes made by code reach the physics world
 * during a step, so a test steps before it checks. Contact callbacks arrive in those same steps.
 */
#pragma once
// Small worlds built in code: a runtime with an empty scene, and helpers for bodies and colliders.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/physics/physics_system.h"
#include "platform/physics.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {

// Counts the contacts its object receives and keeps the last collision.
class ContactLog : public Component {
 public:
  int enters = 0, stays = 0, exits = 0, begins = 0, ends = 0;
  // Set by begins only; a collision's end leaves it as it was.
  Collision lastBegin;
  // One entry per callback, naming the other object, such as "enter Crate".
  std::vector<std::string> order;
  std::function<void(Collider&)> onEnter;
  std::function<void(const Collision&)> onBegin;

 protected:
  void onTriggerEnter(Collider& other) override {
    ++enters;
    order.push_back("enter " + other.object().name());
    // Runs after the count and the log entry, so the hook sees both updated. Calling an empty
    // std::function would throw, hence the test.
    if (onEnter) onEnter(other);
  }
  void onTriggerStay(Collider& other) override {
    ++stays;
    order.push_back("stay " + other.object().name());
  }
  void onTriggerExit(Collider& other) override {
    ++exits;
    order.push_back("exit " + other.object().name());
  }
  void onCollisionBegin(const Collision& c) override {
    ++begins;
    lastBegin = c;
    order.push_back("begin " + c.object().name());
    if (onBegin) onBegin(c);
  }
  void onCollisionEnd(const Collision& c) override {
    ++ends;
    order.push_back("end " + c.object().name());
  }
};

class PhysicsWorldTest : public ::testing::Test {
 protected:
  explicit PhysicsWorldTest(const std::map<std::string, std::string>& files = {}) : rt_(files) {}
  void SetUp() override { rt_.loadObjects("[]"); }

  engine::PhysicsSystem& physics() { return *rt_->system<engine::PhysicsSystem>(); }
  // One frame of exactly one physics step.
  void steps(int n) { rt_.frames(n, Application::kFixedStep); }

  SceneObject& object(const std::string& name, Vec2 at, const std::string& layer = "Default") {
    SceneObject& o = createObject(name);
    o.transform().setPosition({at.x, at.y, 0});
    o.setLayer(layerNamed(layer));
    return o;
  }
  // With no body on the object or above it, the collider is static.
  BoxCollider& box(SceneObject& o, Vec2 size, bool trigger = false) {
    auto* c = o.addComponent<BoxCollider>();
    c->setSize(size);
    c->setIsTrigger(trigger);
    return *c;
  }
  // A gravityScale of 0 keeps a dynamic body from falling.
  PhysicsBody& body(SceneObject& o, BodyType type = BodyType::Dynamic, float gravityScale = 1) {
    auto* b = o.addComponent<PhysicsBody>();
    b->setBodyType(type);
    b->setGravityScale(gravityScale);
    return *b;
  }
  // A static floor whose top is at y = 0.
  SceneObject& floor(float width = 20) {
    // The centre sits at -0.5 and the height is 1, so the box spans y from -1 to 0.
    SceneObject& f = object("Floor", {0, -0.5f}, "Floor");
    box(f, {width, 1});
    return f;
  }

  TestRuntime rt_;
};

}  // namespace tarvok::testing
