// A busy arena headless, on the shipped templates: the hero (armed, not shooting, ignoring hits)
// runs to and fro in a walled arena whose zone holds the camera, while four spawners' 40 enemies
// fight him: 14 brawlers from two spawners, 13 throwers and 13 drones, with the bottles, fire
// puddles, bombs and explosions they make.
//
//   BM_BusyArena   one 1/60 s frame of the arena with its 40 enemies (the spawners keep trying
//                  every second; each try is refused while its last enemy lives)
//   BM_EmptyArena  the same arena, zone and spawners with no enemy: (busy - empty) / 40 is one
//                  enemy's share with its projectiles
//
// Counters: live enemies and projectiles at the end, and heap allocations per frame (operator new,
// counted over the timed frames): `allocsPerFrame` over every frame, `allocsPerQuietFrame` over
// the frames in which no object was made or removed (a thrown bottle, a dropped bomb, a puddle or
// an explosion is made with allocations). TARVOK_BENCH_ONLY=Brawlers (or Throwers, Drones) fills
// the arena from that spawner alone (each other spawner still makes its first enemy), to tell
// whose frames allocate.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/headless_game.h"
#include "enemies/enemy_spawner.h"
#include "engine/host/runtime_impl.h"
#include "player/bullet.h"
#include "player/player_controller.h"
#include "tests/alloc_counter/allocation_counter.h"

namespace {

using namespace tarvok;

using bench::kFrame;

std::string num(float v) { return std::to_string(v); }

std::string spawner(const std::string& name, const std::string& enemy, float x, float y) {
  return R"({"template": "templates/enemy_spawner", "name": ")" + name + R"(", "id": ")" + name +
         R"(", "position": [)" + num(x) + ", " + num(y) +
         R"(], "components": [{"type": "EnemySpawner", "enabled": false, "fields": {"playerTransform": "hero",
          "enemyGO": "templates/)" +
         enemy + R"(", "spawnByTime": true, "spawnTime": 1, "oneAtTime": true, "spawnOutsideCamera": false}}]})";
}

std::string arenaScene() {
  return R"({"objects": [
    {"name": "Audio", "components": [{"type": "AudioManager", "fields": {"music": "music", "sfx": "sfx"}}],
     "children": [{"id": "music", "name": "Music", "components": [{"type": "AudioSource"}]},
                  {"id": "sfx", "name": "Sfx", "components": [{"type": "AudioSource"}]}]},
    {"id": "camera", "name": "Main Camera", "tag": "MainCamera", "position": [0, 0.8, -10],
     "components": [{"type": "Camera", "fields": {"orthographicSize": 5.625}},
                    {"type": "CameraController", "fields": {"playerTransform": "hero", "xDistance": 0, "lerpSpeed": 4}}]},
    {"name": "Ground", "layer": "Floor", "position": [0, -1.8],
     "components": [{"type": "BoxCollider", "fields": {"size": [24, 4], "offset": [0, -2]}}],
     "children": [{"name": "Top", "components": [{"type": "SpriteRenderer",
                   "fields": {"sprite": "city_downtown/ground", "drawMode": "Tiled", "size": [24, 1]}}]}]},
    {"name": "WallLeft", "layer": "Floor", "position": [-10.5, -1.8],
     "components": [{"type": "BoxCollider", "fields": {"size": [1, 12], "offset": [0, 6]}}]},
    {"name": "WallRight", "layer": "Floor", "position": [10.5, -1.8],
     "components": [{"type": "BoxCollider", "fields": {"size": [1, 12], "offset": [0, 6]}}]},
    {"template": "templates/hero", "id": "hero", "name": "Hero", "position": [-1, -1.8]},
    )" + spawner("BrawlersLeft", "enemy1", -9, -1.41f) +
         ", " + spawner("BrawlersRight", "enemy1", 9, -1.41f) + ", " + spawner("Throwers", "enemy2", -9, -1.41f) +
         ", " + spawner("Drones", "lakitu", -9, 1.5f) + R"(,
    {"template": "templates/block_zone", "name": "Zone", "position": [-1, -1.8],
     "components": [{"type": "BlockZone", "fields": {"time": 100000, "cameraController": "camera",
       "enemySpawners": ["BrawlersLeft", "BrawlersRight", "Throwers", "Drones"]}}]}
  ]})";
}

struct Arena : bench::HeadlessGame {
  explicit Arena(bool enemies) : HeadlessGame("ranged_arena", enemies ? "busy" : "empty") {
    loadSceneText(arenaScene());
    if (!enemies) {
      // The spawners stay, trying every second, with nothing to make.
      for (EnemySpawner* s : findAllComponents<EnemySpawner>()) s->enemyGO = TemplateRef();
    }
    auto* hero = findObject("Hero")->getComponent<PlayerController>();
    hero->haveGun = true;
    for (int i = 0; i < 10; ++i) frame();  // the hero stands in the zone: the camera is held
    hero->immune = true;                   // hits reach him, but the benchmark must not end in a death
    if (enemies) fill();
    for (int i = 0; i < 600; ++i) frame();  // every enemy at its work, the first projectiles out
  }
  // Each spawner's enemies, spread over the arena: the spawner makes one, moves on and makes the
  // next. Its last one then holds it (one at a time) for good, as nothing here dies.
  void fill() {
    struct Wave {
      const char* spawner;
      int count;
      float from, step;
    } const waves[] = {{"BrawlersLeft", 7, -9, 0.8f},
                       {"BrawlersRight", 7, 9, -0.8f},
                       {"Throwers", 13, -9.2f, 1.5f},
                       {"Drones", 13, -9, 1.4f}};
    const char* only = std::getenv("TARVOK_BENCH_ONLY");
    for (const Wave& w : waves) {
      if (only && std::string(w.spawner).find(only) == std::string::npos) continue;
      EnemySpawner* s = findObject(w.spawner)->getComponent<EnemySpawner>();
      s->oneAtTime = false;
      for (int i = 1; i < w.count; ++i) {  // the first came when the zone started the spawner
        const Vec3 p = s->transform().position();
        s->transform().setPosition({w.from + w.step * float(i), p.y, 0});
        s->Spawn();
      }
      s->oneAtTime = true;
    }
  }

  // Runs right for a second, then left.
  void frame() {
    engine::InputState& in = runtime->input();
    in.beginFrame();
    in.actionAxes["Move Horizontal"] = (frames / 60) % 2 == 0 ? 1.0f : -1.0f;
    runtime->frame(kFrame);
    ++frames;
  }

  int count(const char* prefix) const {
    int n = 0;
    for (SceneObject* o : runtime->activeScene().rootObjects()) n += o->name().rfind(prefix, 0) == 0;
    return n;
  }
};

void run(benchmark::State& state, bool enemies) {
  Arena arena(enemies);
  Scene& scene = arena.runtime->activeScene();
  const std::uint64_t& serial = arena.runtime->impl().nextSerial;  // counts every component made
  std::uint64_t all = 0, quiet = 0;
  long quietFrames = 0;
  for (auto _ : state) {
    const std::size_t objects = scene.objectCount();
    const std::uint64_t components = serial;
    const testing::AllocationScope scope;
    arena.frame();
    const std::uint64_t made = scope.count();
    all += made;
    if (scene.objectCount() == objects && serial == components) {
      quiet += made;
      ++quietFrames;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["enemies"] = arena.count("Enemy1") + arena.count("Enemy2") + arena.count("Lakitu");
  state.counters["projectiles"] = arena.count("Bottle") + arena.count("Bomb") + arena.count("BottleFire");
  state.counters["allocsPerFrame"] = static_cast<double>(all) / static_cast<double>(state.iterations());
  state.counters["allocsPerQuietFrame"] =
      quietFrames ? static_cast<double>(quiet) / static_cast<double>(quietFrames) : -1;
  state.counters["quietFrames"] = static_cast<double>(quietFrames) / static_cast<double>(state.iterations());
}

void BM_BusyArena(benchmark::State& state) { run(state, true); }
void BM_EmptyArena(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_BusyArena);
BENCHMARK(BM_EmptyArena);

}  // namespace

// `bench_ranged_arena --frames N busy|empty` runs N frames of one arena and nothing else, for
// counting instructions with valgrind (cachegrind without its cache simulation), which a loaded
// machine does not blur: run two frame counts and divide the difference by the extra frames.
int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--frames") {
    Arena arena(std::string(argv[3]) == "busy");
    for (long i = 0, n = std::stol(argv[2]); i < n; ++i) arena.frame();
    return 0;
  }
  return tarvok::bench::runBenchmarks(argc, argv);
}
