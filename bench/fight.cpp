// The fight's headless costs, on the shipped templates:
//
//   BM_ArenaFrame          one 1/60 s frame of a street with the hero running back and forth, 50
//                          walking enemies chasing him (each on a floor of its own above his, so
//                          they walk rather than queue or punch) and 100 of his shots in flight
//                          (in the air beside them; topped up, untimed, when their 8 s run out)
//   BM_Frame_Base          the same street and lanes with neither hero nor enemies (a stand-in
//                          takes the hero's place as what they chase and the camera follows)
//   BM_Frame_Enemies       the base with the 50 enemies: (this - base) / 50 is one enemy's cost
//   BM_Frame_Hero          the base with the hero: (this - base) is the hero's cost
//   BM_SpawnShot_Template  one shot made from templates/hero_shot
//   BM_SpawnShot_Code      the same shot built in C++ (objects, components and fields by hand)
//   BM_SpawnEnemy_Template one enemy made from templates/enemy1 (four child objects)
//   BM_SpawnEnemy_Code     the same enemy built in C++
//
// BM_ArenaFrame reports allocs_per_frame: heap allocations of the frames in which nothing was
// spawned (operator new is counted). bench/fight_instructions.sh counts the instructions of a frame
// of each world instead, which a loaded machine does not blur.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/headless_game.h"
#include "core/int_variable.h"
#include "enemies/enemy1_controller.h"
#include "enemies/rise_and_fade.h"
#include "engine/content/content_loader.h"
#include "platform/physics.h"
#include "platform/sprites.h"
#include "platform/text.h"
#include "player/bullet.h"
#include "player/player_controller.h"
#include "tests/alloc_counter/allocation_counter.h"

namespace {

using namespace tarvok;

constexpr int kEnemies = 50;
constexpr int kShots = 100;
using bench::kFrame;
constexpr float kLaneHeight = 1.5f;

std::string num(float v) { return std::to_string(v); }

std::string floorPiece(float x0, float x1, float top) {
  return R"({"name": "Floor", "layer": "Floor", "position": [)" + num((x0 + x1) / 2) + ", " + num(top) +
         R"(], "components": [{"type": "BoxCollider", "fields": {"size": [)" + num(x1 - x0) +
         R"(, 0.5], "offset": [0, -0.25]}}], "children": [{"name": "Top", "components": [{"type": "SpriteRenderer",
         "fields": {"sprite": "city_downtown/ground", "drawMode": "Tiled", "size": [)" +
         num(x1 - x0) + ", 1]}}]}]}";
}

// The street: the hero's floor, one floor a lane above it for each enemy, and what the enemies
// chase (the hero, or a stand-in moved by the benchmark).
std::string arenaScene(bool hero, int enemies) {
  // The camera follows whoever the enemies chase.
  const std::string target = hero ? "hero" : "standIn";
  std::string objects = "[" + bench::audioAndCamera(target) + R"(,
    {"id": "standIn", "name": "StandIn", "position": [0, 0]})";
  if (hero) objects += R"(, {"template": "templates/hero", "id": "hero", "name": "Hero", "position": [0, 0]})";
  for (int i = 0; i < 10; ++i) objects += ", " + floorPiece(-20 + 4.0f * float(i), -16 + 4.0f * float(i), 0);
  // The lanes are there in every variant, so that the difference is the enemies' own.
  for (int i = 0; i < kEnemies; ++i) objects += ", " + floorPiece(-20, 20, kLaneHeight * float(i + 1));
  for (int i = 0; i < enemies; ++i) {
    const float top = kLaneHeight * float(i + 1);
    objects += R"(, {"template": "templates/enemy1", "name": "Enemy", "position": [)" + num(-3 + 0.12f * float(i)) +
               ", " + num(top + 0.39f) +
               R"(], "components": [{"type": "Enemy1Controller", "fields": {"playerTransform": ")" + target +
               R"("}}]})";
  }
  return R"({"objects": )" + objects + "]}";
}

struct World : bench::HeadlessGame {
  bool hero;
  Transform* standIn = nullptr;

  World(bool withHero, int enemies) : HeadlessGame("fight"), hero(withHero) {
    loadSceneText(arenaScene(withHero, enemies));
    if (withHero) {
      auto* h = findObject("Hero")->getComponent<PlayerController>();
      h->haveGun = true;
      h->immune = true;  // nothing here hurts him, but the benchmark must not end in a death
    }
    for (int i = 0; i < 120; ++i) frame();
  }

  // Runs right for a second, then left: the enemies above keep turning and walking after him.
  void frame() {
    engine::InputState& in = runtime->input();
    in.beginFrame();
    const bool right = (frames / 60) % 2 == 0;
    if (hero) {
      in.actionAxes["Move Horizontal"] = right ? 1.0f : -1.0f;
    } else {
      if (!standIn) standIn = &findObject("StandIn")->transform();
      Transform& t = *standIn;
      t.setPosition(t.position() + Vec3((right ? 3.5f : -3.5f) * kFrame, 0, 0));
    }
    runtime->frame(kFrame);
    ++frames;
  }

  // Shots in the air beside the street, flying to and fro out of every view (so each lives its
  // 8 s); returns how many were made.
  int topUpShots(TemplateRef shot) {
    int made = 0;
    int alive = 0;
    for (Bullet* b : findAllComponents<Bullet>())
      if (b->speed > 0) ++alive;
    for (int i = alive; i < kShots; ++i, ++made) {
      SceneObject* o = instantiate(shot, {-40 + 0.8f * float(i), -30, 0});
      o->getComponent<Bullet>()->Init(i % 2 == 0, false, false);
    }
    return made;
  }
};

void BM_ArenaFrame(benchmark::State& state) {
  World w(true, kEnemies);
  const TemplateRef shot = w.runtime->content().templ("templates/hero_shot");
  w.topUpShots(shot);
  w.frame();
  long allocs = 0, quietFrames = 0;
  for (auto _ : state) {
    const auto before = testing::allocationCount();
    w.frame();
    const auto after = testing::allocationCount();
    state.PauseTiming();
    if (w.topUpShots(shot) == 0) {
      allocs += static_cast<long>(after - before);
      ++quietFrames;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["allocs_per_frame"] =
      quietFrames ? static_cast<double>(allocs) / static_cast<double>(quietFrames) : -1;
}
BENCHMARK(BM_ArenaFrame);

void runFrames(benchmark::State& state, bool hero, int enemies) {
  World w(hero, enemies);
  for (auto _ : state) w.frame();
  state.SetItemsProcessed(state.iterations());
}
void BM_Frame_Base(benchmark::State& state) { runFrames(state, false, 0); }
void BM_Frame_Enemies(benchmark::State& state) { runFrames(state, false, kEnemies); }
void BM_Frame_Hero(benchmark::State& state) { runFrames(state, true, 0); }
BENCHMARK(BM_Frame_Base);
BENCHMARK(BM_Frame_Enemies);
BENCHMARK(BM_Frame_Hero);

// --- spawning -------------------------------------------------------------------------------

constexpr int kBatch = 50;

// Makes kBatch objects a round, timed; removes them between rounds, untimed.
template <class Make>
void spawnRounds(benchmark::State& state, World& w, Make make) {
  std::vector<SceneObject*> made;
  made.reserve(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) made.push_back(make(i));
    state.PauseTiming();
    for (SceneObject* o : made) destroy(*o);
    made.clear();
    w.runtime->frame(kFrame);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_SpawnShot_Template(benchmark::State& state) {
  World w(false, 0);
  const TemplateRef shot = w.runtime->content().templ("templates/hero_shot");
  spawnRounds(state, w, [&](int i) { return instantiate(shot, {float(i), 5, 0}); });
}

void BM_SpawnShot_Code(benchmark::State& state) {
  World w(false, 0);
  // The same resources the template names, looked up once as its loader does.
  SceneObject* sample = instantiate(w.runtime->content().templ("templates/hero_shot"), {0, 0, 0});
  const SpriteRef sprite = sample->getComponent<SpriteRenderer>()->sprite;
  const Bullet& sampleBullet = *sample->getComponent<Bullet>();
  struct {
    float speed;
    int damage;
    TemplateRef impactParticle;
    std::vector<SpriteRef> sprites;
    std::vector<AudioClipRef> enterSound;
  } const proto{sampleBullet.speed, sampleBullet.damage, sampleBullet.impactParticle, sampleBullet.sprites,
                sampleBullet.enterSound};
  const int layer = layerNamed("PlayerHit");
  spawnRounds(state, w, [&](int i) {
    SceneObject& o = createObject("HeroShot(Clone)");
    o.setLayer(layer);
    o.transform().setPosition({float(i), 5, 0});
    auto* r = o.addComponent<SpriteRenderer>();
    r->sprite = sprite;
    r->sortingOrder = 11;
    auto* body = o.addComponent<PhysicsBody>();
    body->setGravityScale(0);
    body->setFixedRotation(true);
    auto* box = o.addComponent<BoxCollider>();
    box->setSize({0.2f, 0.1f});
    box->setIsTrigger(true);
    auto* b = o.addComponent<Bullet>();
    b->speed = proto.speed;
    b->damage = proto.damage;
    b->impactParticle = proto.impactParticle;
    b->sprites = proto.sprites;
    b->enterSound = proto.enterSound;
    return &o;
  });
}

void BM_SpawnEnemy_Template(benchmark::State& state) {
  World w(false, 0);
  const TemplateRef enemy = w.runtime->content().templ("templates/enemy1");
  spawnRounds(state, w, [&](int i) { return instantiate(enemy, {float(i), 5, 0}); });
}

void BM_SpawnEnemy_Code(benchmark::State& state) {
  World w(false, 0);
  SceneObject* sample = instantiate(w.runtime->content().templ("templates/enemy1"), {0, -50, 0});
  // The sample stays out of the way; what is copied from it is copied once, below.
  Enemy1Controller* ref = sample->getComponent<Enemy1Controller>();
  ref->Stop();
  const SpriteRef shadowSprite = ref->shadow->sprite;
  const SpriteRef bodySprite = ref->spriteRenderer->sprite;
  const AnimatorGraphRef graph = ref->spriteAnimator->graph;
  const TemplateRef impact =
      sample->transform().find("Sprite/HitArea")->object().getComponent<Bullet>()->impactParticle;
  const int enemyLayer = layerNamed("Enemy"), hitLayer = layerNamed("EnemyHit");
  auto child = [](SceneObject& parent, const char* name, Vec3 at, bool active) -> SceneObject& {
    SceneObject& o = createObject(name);
    if (!active) o.setActive(false);
    o.transform().setParent(&parent.transform(), false);
    o.transform().setLocalPosition(at);
    return o;
  };
  spawnRounds(state, w, [&](int i) {
    SceneObject& root = createObject("Enemy1(Clone)");
    root.setLayer(enemyLayer);
    root.transform().setPosition({float(i), 5, 0});
    auto* body = root.addComponent<PhysicsBody>();
    body->setFixedRotation(true);
    auto* capsule = root.addComponent<CapsuleCollider>();
    capsule->setSize({0.36f, 0.78f});
    capsule->setFriction(0);
    SceneObject& shadow = child(root, "Shadow", {0, -0.37f, 0}, true);
    auto* shadowRenderer = shadow.addComponent<SpriteRenderer>();
    shadowRenderer->sprite = shadowSprite;
    shadowRenderer->sortingOrder = 4;
    SceneObject& sprite = child(root, "Sprite", {0, -0.39f, 0}, true);
    auto* renderer = sprite.addComponent<SpriteRenderer>();
    renderer->sprite = bodySprite;
    renderer->flipX = true;
    renderer->sortingOrder = 5;
    auto* animator = sprite.addComponent<Animator>();
    animator->graph = graph;
    SceneObject& hit = child(sprite, "HitArea", {-0.35f, 0.45f, 0}, false);
    hit.setLayer(hitLayer);
    auto* hitBox = hit.addComponent<BoxCollider>();
    hitBox->setSize({0.34f, 0.3f});
    hitBox->setIsTrigger(true);
    auto* blow = hit.addComponent<Bullet>();
    blow->punch = true;
    blow->enemy = true;
    blow->impactParticle = impact;
    SceneObject& points = child(root, "Points", {0, 0.55f, 0}, false);
    auto* label = points.addComponent<Label>();
    label->fontSize = 22;
    label->alignment = TextAnchor::MiddleCenter;
    label->horizontalOverflow = HorizontalOverflow::Overflow;
    label->color = {1, 0.88f, 0.25f, 1};
    points.addComponent<RiseAndFade>();
    auto* e = root.addComponent<Enemy1Controller>();
    e->spriteAnimator = animator;
    e->spriteRenderer = renderer;
    e->atackDistance = ref->atackDistance;
    e->cooldown = ref->cooldown;
    e->speed = ref->speed;
    e->shadow = shadowRenderer;
    e->dieSound = ref->dieSound;
    e->punchSound = ref->punchSound;
    e->heartsSound = ref->heartsSound;
    e->points = ref->points;
    e->pointsText = label;
    e->score = ref->score;
    return &root;
  });
}

BENCHMARK(BM_SpawnShot_Template);
BENCHMARK(BM_SpawnShot_Code);
BENCHMARK(BM_SpawnEnemy_Template);
BENCHMARK(BM_SpawnEnemy_Code);

}  // namespace

// `bench_fight --frames N base|enemies|hero|arena` runs N frames of one world and nothing else,
// for counting instructions (bench/fight_instructions.sh).
int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--frames") {
    const long n = std::stol(argv[2]);
    const std::string variant = argv[3];
    const bool arena = variant == "arena";
    World w(variant == "hero" || arena, variant == "enemies" || arena ? kEnemies : 0);
    if (arena) w.topUpShots(w.runtime->content().templ("templates/hero_shot"));
    for (long i = 0; i < n; ++i) w.frame();
    return 0;
  }
  return tarvok::bench::runBenchmarks(argc, argv);
}
