// Our physics tick against the same world driven through Box2D directly: 300 dynamic boxes over
// a floor, 50 trigger zones and 100 ray casts a tick. Both sides do the same work each tick: the
// step, trigger enter/stay/exit handed to a counter, collision begins with their world manifold,
// the poses of the bodies that moved read back, and the ray casts filtered by layer.
//
//   bench_physics                        Google Benchmark, wall time (compare the medians as a ratio;
//                                        repetitions run interleaved unless told otherwise)
//   bench_physics --ticks N ours|box2d [--warmup W]
//                                        W ticks (default: until every body sleeps), then N plain
//                                        ticks, for valgrind's instruction counts (run two N and
//                                        subtract, so that start-up and warm-up drop out)

#include "platform/physics.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/host/runtime.h"
#include "engine/physics/physics_system.h"
#include "engine/setup.h"
#include "tests/alloc_counter/allocation_counter.h"

namespace {

using namespace tarvok;

constexpr int kBodies = 300;
constexpr int kTriggers = 50;
constexpr int kRays = 100;
// Every body is asleep by tick 200; the resting case starts well after that.
constexpr int kWarmup = 400;
// The settling case: ticks from a fresh world while the boxes fall and pile up.
constexpr int kSettleTicks = 150;
constexpr float kStep = 0.02f;
constexpr int kEnemyLayer = 2;  // "Enemy" in the layer file below
constexpr int kFloorLayer = 1;

Vec2 bodyStart(int i) { return {-15.0f + 1.1f * static_cast<float>(i % 28), 1.0f + 1.1f * static_cast<float>(i / 28)}; }
Vec2 triggerAt(int i) { return {-14.0f + 0.6f * static_cast<float>(i), 1.5f}; }
Vec2 rayOrigin(int i) { return {-16.0f + 0.32f * static_cast<float>(i), 20.0f}; }

class Counter : public Component {
 public:
  long count = 0;

 protected:
  void onTriggerEnter(Collider&) override { ++count; }
  void onTriggerStay(Collider&) override { ++count; }
  void onTriggerExit(Collider&) override { ++count; }
};

// --- ours ------------------------------------------------------------------------------------

struct OurWorld {
  std::filesystem::path dir;
  std::unique_ptr<engine::Runtime> runtime;
  engine::PhysicsSystem* physics = nullptr;
  LayerMask mask;
  std::vector<Counter*> counters;
  double hitSum = 0;

  OurWorld() {
    dir = std::filesystem::temp_directory_path() / ("tarvok-bench-physics-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "build.json") << R"({ "scenes": [] })";
    std::ofstream(dir / "layers.json") << R"({ "layers": ["Default", "Floor", "Enemy"] })";
    engine::RuntimeConfig config;
    config.contentRoot = dir;
    runtime = std::make_unique<engine::Runtime>(config);
    engine::installEngine(*runtime);
    physics = runtime->system<engine::PhysicsSystem>();
    SceneObject& floor = createObject("Floor");
    floor.setLayer(kFloorLayer);
    floor.transform().setPosition({0, -0.5f, 0});
    floor.addComponent<BoxCollider>()->setSize({40, 1});
    for (int i = 0; i < kBodies; ++i) {
      SceneObject& o = createObject("Box");
      o.setLayer(kEnemyLayer);
      const Vec2 p = bodyStart(i);
      o.transform().setPosition({p.x, p.y, 0});
      o.addComponent<BoxCollider>()->setSize({1, 1});
      o.addComponent<PhysicsBody>();
    }
    for (int i = 0; i < kTriggers; ++i) {
      SceneObject& o = createObject("Zone");
      const Vec2 p = triggerAt(i);
      o.transform().setPosition({p.x, p.y, 0});
      auto* c = o.addComponent<BoxCollider>();
      c->setSize({0.4f, 3});
      c->setIsTrigger(true);
      counters.push_back(o.addComponent<Counter>());
    }
    mask = LayerMask().add(kEnemyLayer).add(kFloorLayer);
  }
  ~OurWorld() {
    runtime.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  b2World& b2world() { return *physics->world(); }
  long events() const {
    long n = 0;
    for (const Counter* c : counters) n += c->count;
    return n;
  }
  void tick() {
    physics->physicsStep(kStep);
    for (int i = 0; i < kRays; ++i) {
      const RaycastHit h = raycast(rayOrigin(i), {0, -1}, 30, mask);
      hitSum += h.distance;
    }
  }
};

// --- Box2D directly --------------------------------------------------------------------------

// A game on Box2D alone hangs a handler on each fixture that wants trigger events (the zones) and
// hands each enter, stay and exit to the handlers of both fixtures.
class TriggerHandler {
 public:
  virtual ~TriggerHandler() = default;
  virtual void onTrigger(b2Fixture& other) = 0;
};

class DirectCounter : public TriggerHandler {
 public:
  long count = 0;
  void onTrigger(b2Fixture&) override { ++count; }
};

void notifyBoth(b2Contact* c) {
  b2Fixture* a = c->GetFixtureA();
  b2Fixture* b = c->GetFixtureB();
  if (auto* h = reinterpret_cast<TriggerHandler*>(a->GetUserData().pointer)) h->onTrigger(*b);
  if (auto* h = reinterpret_cast<TriggerHandler*>(b->GetUserData().pointer)) h->onTrigger(*a);
}

class CountingListener : public b2ContactListener {
 public:
  std::vector<b2Contact*> sensorTouching;  // for the stays
  b2WorldManifold lastManifold;
  void BeginContact(b2Contact* c) override {
    if (c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor()) {
      notifyBoth(c);
      sensorTouching.push_back(c);
    } else {
      c->GetWorldManifold(&lastManifold);
    }
  }
  void EndContact(b2Contact* c) override {
    auto it = std::find(sensorTouching.begin(), sensorTouching.end(), c);
    if (it != sensorTouching.end()) {
      notifyBoth(c);
      *it = sensorTouching.back();
      sensorTouching.pop_back();
    }
  }
};

class ClosestHit : public b2RayCastCallback {
 public:
  float fraction = 1;
  bool hit = false;
  float ReportFixture(b2Fixture* f, const b2Vec2&, const b2Vec2&, float frac) override {
    if ((f->GetFilterData().categoryBits & 0x6) == 0) return -1;
    hit = true;
    fraction = frac;
    return frac;
  }
};

// What a game on Box2D alone keeps per body and reads back after each step.
struct Pose {
  float x = 0, y = 0, angle = 0;
};

struct DirectWorld {
  b2World world{b2Vec2(0, -9.81f)};
  CountingListener listener;
  std::vector<DirectCounter> counters;
  std::vector<Pose> poses;
  double hitSum = 0;

  DirectWorld() {
    world.SetContactListener(&listener);
    listener.sensorTouching.reserve(256);
    poses.resize(kBodies);
    auto addBody = [&](b2BodyType type, Vec2 p) {
      b2BodyDef def;
      def.type = type;
      def.position.Set(p.x, p.y);
      return world.CreateBody(&def);
    };
    b2PolygonShape shape;
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.friction = 0.4f;
    fd.filter.categoryBits = 1 << kFloorLayer;
    shape.SetAsBox(20, 0.5f);
    addBody(b2_staticBody, {0, -0.5f})->CreateFixture(&fd);
    fd.filter.categoryBits = 1 << kEnemyLayer;
    fd.density = 1;
    shape.SetAsBox(0.5f, 0.5f);
    for (int i = 0; i < kBodies; ++i) {
      b2Body* b = addBody(b2_dynamicBody, bodyStart(i));
      b->GetUserData().pointer = static_cast<std::uintptr_t>(i);
      b->CreateFixture(&fd);
    }
    fd.filter.categoryBits = 1;
    fd.isSensor = true;
    fd.density = 0;
    shape.SetAsBox(0.2f, 1.5f);
    counters.resize(kTriggers);
    for (int i = 0; i < kTriggers; ++i) {
      fd.userData.pointer = reinterpret_cast<std::uintptr_t>(static_cast<TriggerHandler*>(&counters[i]));
      addBody(b2_staticBody, triggerAt(i))->CreateFixture(&fd);
    }
  }
  b2World& b2world() { return world; }
  void tick() {
    world.Step(kStep, 8, 3);
    for (b2Contact* c : listener.sensorTouching) notifyBoth(c);
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext()) {
      if (b->GetType() != b2_dynamicBody || !b->IsAwake()) continue;
      Pose& p = poses[b->GetUserData().pointer];
      p.x = b->GetPosition().x;
      p.y = b->GetPosition().y;
      p.angle = b->GetAngle();
    }
    for (int i = 0; i < kRays; ++i) {
      ClosestHit cb;
      const Vec2 o = rayOrigin(i);
      world.RayCast(&cb, b2Vec2(o.x, o.y), b2Vec2(o.x, o.y - 30));
      hitSum += cb.fraction * 30;
    }
  }
  long events() const {
    long n = 0;
    for (const DirectCounter& c : counters) n += c.count;
    return n;
  }
};

template <class World>
void runResting(benchmark::State& state) {
  World w;
  for (int i = 0; i < kWarmup; ++i) w.tick();
  // Heap allocations made through operator new: ours (Box2D allocates with malloc).
  const std::uint64_t newsBefore = testing::allocationCount();
  long ticks = 0;
  for (auto _ : state) {
    w.tick();
    ++ticks;
  }
  state.counters["allocs_per_tick"] =
      static_cast<double>(testing::allocationCount() - newsBefore) / static_cast<double>(ticks);
  state.counters["events_per_tick"] = static_cast<double>(w.events()) / static_cast<double>(kWarmup + ticks);
  benchmark::DoNotOptimize(w.hitSum);
}

// One iteration is kSettleTicks ticks of a fresh world; building it is not timed.
template <class World>
void runSettling(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<World>();
    state.ResumeTiming();
    for (int i = 0; i < kSettleTicks; ++i) w->tick();
    benchmark::DoNotOptimize(w->hitSum);
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
}

void BM_Resting_Box2D(benchmark::State& state) { runResting<DirectWorld>(state); }
void BM_Resting_Ours(benchmark::State& state) { runResting<OurWorld>(state); }
void BM_Settling_Box2D(benchmark::State& state) { runSettling<DirectWorld>(state); }
void BM_Settling_Ours(benchmark::State& state) { runSettling<OurWorld>(state); }
// Fixed iteration counts keep both worlds in the same state tick for tick. The repetitions of
// the two sides are interleaved (see main), so that a shared machine's load falls on both.
BENCHMARK(BM_Resting_Box2D)->Iterations(400)->Repetitions(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Resting_Ours)->Iterations(400)->Repetitions(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Settling_Box2D)->Iterations(3)->Repetitions(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Settling_Ours)->Iterations(3)->Repetitions(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--ticks") == 0) {
    const int n = std::atoi(argv[2]);
    const bool ours = std::strcmp(argv[3], "ours") == 0;
    const int warmup = argc == 6 && std::strcmp(argv[4], "--warmup") == 0 ? std::atoi(argv[5]) : kWarmup;
    auto run = [n, warmup](auto& w) {
      for (int i = 0; i < warmup + n; ++i) w.tick();
      if (std::getenv("TARVOK_BENCH_VERBOSE")) {
        int awake = 0, contacts = 0;
        for (b2Body* b = w.b2world().GetBodyList(); b; b = b->GetNext())
          awake += b->IsAwake() && b->GetType() == b2_dynamicBody;
        for (b2Contact* c = w.b2world().GetContactList(); c; c = c->GetNext()) contacts += c->IsTouching();
        std::fprintf(stderr, "awake dynamic bodies %d, touching contacts %d, trigger events %ld, ray hit sum %.3f\n",
                     awake, contacts, w.events(), w.hitSum);
      }
      return w.hitSum;
    };
    double sum = 0;
    if (ours) {
      OurWorld w;
      sum = run(w);
    } else {
      DirectWorld w;
      sum = run(w);
    }
    return sum == 12345.678 ? 1 : 0;
  }
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  if (std::none_of(args.begin(), args.end(), [](const char* a) { return std::strstr(a, "interleaving") != nullptr; }))
    args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
