/*
 * Owns the Box2D world of the running scene and fixes the order in which the sync, the contact
 * delivery and the solver run. The world is made by the first call that needs it, shared by raw
 * pointer with the sync and the delivery, and dropped when the scene unloads. A step brings scene
 * changes in, solves, writes poses back and then sends the contact events. Queries first build the
 * colliders still waiting, so a new collider can be hit without a step in between.
 */
#include "engine/physics/physics_system.h"

#include "engine/content/content_loader.h"
#include "platform/log.h"

namespace tarvok::engine {

namespace {

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

struct CurrentPhysics {
  const Runtime* runtime = nullptr;
  PhysicsSystem* system = nullptr;
} gCurrentPhysics;

}  // namespace

PhysicsSystem::PhysicsSystem(Runtime& runtime) : runtime_(runtime), delivery_(matrix_), sync_(runtime, delivery_) {}

// Only a system that was found is cached, so a runtime that has none yet is asked again on the
// next call. The cache is keyed by the runtime's address, which is why the destructor clears it: a
// later runtime at the same address would otherwise get a dead pointer.
PhysicsSystem* PhysicsSystem::current() {
  if (!Runtime::exists()) return nullptr;
  Runtime& r = Runtime::current();
  if (gCurrentPhysics.runtime == &r) return gCurrentPhysics.system;
  PhysicsSystem* p = r.system<PhysicsSystem>();
  if (p) gCurrentPhysics = {&r, p};
  return p;
}

PhysicsSystem::~PhysicsSystem() {
  if (gCurrentPhysics.system == this) gCurrentPhysics = {};
  sync_.unhookAll();
  releaseWorld();
}

// --- world lifetime --------------------------------------------------------------------------

b2World& PhysicsSystem::ensureWorld() {
  if (!world_) {
    if (!matrixLoaded_) loadMatrix();
    world_ = std::make_unique<b2World>(toB2(gravity_));
    world_->SetContactListener(&delivery_);
    world_->SetContactFilter(&delivery_);
    sync_.setWorld(world_.get());
  }
  return *world_;
}

void PhysicsSystem::releaseWorld() {
  if (!world_) return;
  world_->SetContactListener(nullptr);  // leaving a scene reports no exits
  // The sync must let go while the world still exists, since its bodies and fixtures live in that
  // world.
  sync_.worldGone();
  delivery_.clear();
  sync_.setWorld(nullptr);
  world_.reset();
}

void PhysicsSystem::sceneUnloading() {
  releaseWorld();
  // A scene without a gravity setting would otherwise inherit the last scene's value.
  gravity_ = Vec2{0, -9.81f};
}

void PhysicsSystem::sceneLoaded() {
  const Json& settings = runtime_.sceneSettings();
  if (settings.is_object() && settings.contains("gravity")) {
    const Json& g = settings["gravity"];
    if (g.is_array() && g.size() == 2 && g[0].is_number() && g[1].is_number())
      setGravity({g[0].get<float>(), g[1].get<float>()});
    else
      logError("physics", "scene \"{}\": at \"/settings/gravity\": expected [x, y] numbers; using (0, -9.81)",
               runtime_.activeScene().name());
  }
  // Persistent objects' bodies come back into the new world at once, so queries work in onStart.
  ensureWorld();
  sync_.syncIn(Application::kFixedStep);
  delivery_.sendNow();
}

void PhysicsSystem::setGravity(Vec2 g) {
  gravity_ = g;
  if (world_) world_->SetGravity(toB2(g));
}

void PhysicsSystem::setCollisionMatrix(const CollisionMatrix& m) {
  matrix_ = m;
  matrixLoaded_ = true;
  if (!world_) return;
  // Box2D filters an existing contact again only when asked, so without this pass pairs already in
  // contact would keep the old rule.
  for (ShapeState* s : sync_.shapes())
    if (s->fixture) s->fixture->Refilter();
}

void PhysicsSystem::loadMatrix() {
  // Set before reading, so a missing or broken file is not tried again for each new world.
  matrixLoaded_ = true;
  const auto file = runtime_.config().contentRoot / "layers.json";
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return;  // every layer touches every layer
  try {
    matrix_ = CollisionMatrix::fromJson(ContentLoader::readJson(file), runtime_.layers());
  } catch (const ContentError& e) {
    logError("physics", "{}: at \"{}\": expected {}; every layer collides with every layer", file.string(), e.pointer(),
             e.expected());
  } catch (const std::exception& e) {
    logError("physics", "{}; every layer collides with every layer", e.what());
  }
}

// --- the components --------------------------------------------------------------------------

void PhysicsSystem::attach(PhysicsBody& body) {
  ensureWorld();
  sync_.attach(body);
  delivery_.sendNow();
}

void PhysicsSystem::detach(PhysicsBody& body, bool report) {
  sync_.detach(body, report);
  if (report) delivery_.sendNow();
}

void PhysicsSystem::attach(Collider& collider) {
  sync_.attach(collider);
  ensureWorld();
}

void PhysicsSystem::detach(Collider& collider, bool report) {
  sync_.detach(collider, report);
  if (report) delivery_.sendNow();
}

// --- the step --------------------------------------------------------------------------------

void PhysicsSystem::physicsStep(float step) {
  ensureWorld();
  sync_.syncIn(step);
  delivery_.sendNow();
  delivery_.beginStep();
  world_->Step(step, kVelocityIterations, kPositionIterations);
  delivery_.endStep();
  // Poses go back to the transforms before the step's events are sent, so handlers read positions
  // from after the step.
  sync_.syncOut();
  delivery_.sendStep();
}

// --- queries ---------------------------------------------------------------------------------

RaycastHit PhysicsSystem::raycast(Vec2 origin, Vec2 direction, float length, LayerMask layers) {
  b2World& w = ensureWorld();
  sync_.flushPending();
  return castRay(w, origin, direction, length, layers);
}

void PhysicsSystem::outlines(std::vector<Outline>& out) {
  sync_.flushPending();
  colliderOutlines(sync_.shapes(), out);
}

Json PhysicsSystem::dump() const {
  Json j = Json::object();
  j["gravity"] = Json::array({gravity_.x, gravity_.y});
  j["bodies"] = sync_.bodyCount();
  j["colliders"] = sync_.shapes().size();
  return j;
}

}  // namespace tarvok::engine
