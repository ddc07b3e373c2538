#include "app/autopilot.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/names.h"
#include "enemies/boss.h"
#include "enemies/lakitu.h"
#include "engine/host/runtime.h"
#include "platform/application.h"
#include "platform/host.h"
#include "platform/physics.h"
#include "platform/sprites.h"
#include "player/bullet.h"
#include "player/player_controller.h"
#include "props/box.h"
#include "props/glass_ceiling.h"
#include "props/pickups.h"
#include "props/take_gun.h"

namespace tarvok::runner {

namespace {

constexpr const char* kHeroTag = "Player";
constexpr const char* kMove = "Move Horizontal";
constexpr const char* kVertical = "Move Vertical";
constexpr const char* kJump = "Jump";
constexpr const char* kSubmit = "UISubmit";
constexpr const char* kAttack = "TouchSubmit";  // the attack button of the touch registry

constexpr long kSubmitPeriod = 40;  // frames between two confirmations of a dialogue or popup
constexpr long kScreenWait = 60;    // frames the bot looks at a win or lose screen
constexpr long kMapWait = 90;       // frames on the world map before the run ends
constexpr float kChest = 0.45f;     // the height of the bot's look for enemies, above the feet
constexpr float kPunchReach = 0.75f;
constexpr float kShotRange = 6.5f;
constexpr float kStandOff = 4.5f;
constexpr float kBossStandOff =
    5.6f;  // beyond the longest chain (its hook 4.95 from him)        // armed, he walks up to this distance and shoots
constexpr long kShootingPatience = 150;  // frames of shooting at one enemy before walking up to it
constexpr float kBehind = 2.2f;          // an enemy this close behind is turned to
constexpr long kStuckFrames = 45;        // no progress for this long: jump
constexpr float kEdgeMargin = 3.f;       // how near the picture's right edge he walks
constexpr float kRushDistance = 2.5f;
constexpr float kRushPerFrame = 0.06f;  // an enemy closing in faster (3.6 units a second) is jumped

bool onScreen(const char* name) {
  SceneObject* o = findObject(name);
  return o && o->activeInHierarchy();
}

}  // namespace

void PilotInput::apply(engine::InputState& input) const {
  switch (kind) {
    case Kind::Axis:
      input.actionAxes[name] = value;
      break;
    case Kind::Button:
      engine::InputState::press(input.actionButtons[name], down);
      break;
    case Kind::TouchButton:
      engine::InputState::press(input.touchButtons[name], down);
      break;
  }
}

std::string PilotInput::scriptLine() const {
  const std::string quoted = name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
  switch (kind) {
    case Kind::Axis:
      return fmt::format("{} axis {} {}", frame, quoted, value);
    case Kind::Button:
      return fmt::format("{} button {} {}", frame, quoted, down ? "down" : "up");
    case Kind::TouchButton:
      return fmt::format("{} touch-button {} {}", frame, quoted, down ? "down" : "up");
  }
  return {};
}

Autopilot::Autopilot(std::uint64_t seed, Style style) : rng_(seed), style_(style) {}

// One piece for all three: what is held under a kind and a name, and an event only when it changes
// (a button is held as 0 or 1).
void Autopilot::change(long frame, PilotInput::Kind kind, const char* name, float value, std::vector<PilotInput>& out) {
  auto it =
      std::find_if(held_.begin(), held_.end(), [&](const PilotInput& h) { return h.kind == kind && h.name == name; });
  if (it == held_.end()) {
    PilotInput h;
    h.kind = kind;
    h.name = name;
    it = held_.insert(held_.end(), std::move(h));
  }
  if (it->value == value) return;
  it->value = value;
  PilotInput e;
  e.frame = frame;
  e.kind = kind;
  e.name = name;
  if (kind == PilotInput::Kind::Axis)
    e.value = value;
  else
    e.down = value != 0;
  out.push_back(std::move(e));
}

void Autopilot::button(long frame, const char* action, bool down, std::vector<PilotInput>& out) {
  change(frame, PilotInput::Kind::Button, action, down ? 1.f : 0.f, out);
}

void Autopilot::touchButton(long frame, const char* name, bool down, std::vector<PilotInput>& out) {
  change(frame, PilotInput::Kind::TouchButton, name, down ? 1.f : 0.f, out);
}

void Autopilot::axis(long frame, const char* action, float value, std::vector<PilotInput>& out) {
  change(frame, PilotInput::Kind::Axis, action, value, out);
}

// A press of one frame: down now, up on the next frame.
void Autopilot::tap(long frame, const char* action, std::vector<PilotInput>& out) {
  if (std::find(tapped_.begin(), tapped_.end(), action) != tapped_.end()) return;
  if (std::string_view(action) == kAttack)
    touchButton(frame, action, true, out);
  else
    button(frame, action, true, out);
  tapped_.push_back(action);
}

void Autopilot::releaseTaps(long frame, std::vector<PilotInput>& out) {
  for (const std::string& name : tapped_) {
    if (name == kAttack)
      touchButton(frame, name.c_str(), false, out);
    else if (name != kJump || frame >= jumpHeldUntil_)
      button(frame, name.c_str(), false, out);
  }
  std::erase_if(tapped_, [&](const std::string& n) { return n != kJump || frame >= jumpHeldUntil_; });
}

std::vector<PilotInput> Autopilot::decide(long frame, engine::Runtime& runtime) {
  std::vector<PilotInput> out;
  if (finished_) return out;
  releaseTaps(frame, out);
  const std::string& scene = runtime.activeScene().name();
  if (scene != scene_) {
    scene_ = scene;
    sceneFrames_ = 0;
    screenFrames_ = 0;
    nextSubmit_ = frame + kSubmitPeriod;
    bestX_ = -1e9f;
    bestFrame_ = frame;
    armed_ = false;
    guns_.clear();
  }
  ++sceneFrames_;
  if (firstFrame_) {
    firstFrame_ = false;
    startedInFrontEnd_ = findWithTag(kHeroTag) == nullptr;
  }
  if ((stage_ == Stage::FrontEnd || stage_ == Stage::Level) && findWithTag(kHeroTag)) {
    stage_ = Stage::Level;
    play(frame, runtime, out);
  } else if (stage_ == Stage::Leaving) {
    // The win screen's button fades the level out; the front end loads after it.
    axis(frame, kMove, 0, out);
    doing_ = "leaving the level";
    if (scene != leftScene_) stage_ = Stage::BackOnMap;
  } else if (stage_ == Stage::BackOnMap) {
    // Back in the front end after a level: the map opens by itself; look at it, then stop.
    doing_ = "back on the world map";
    if (sceneFrames_ >= kMapWait) finished_ = true;
  } else {
    menus(frame, out);
  }
  return out;
}

void Autopilot::menus(long frame, std::vector<PilotInput>& out) {
  doing_ = "in the front end";
  // Through the title, the first screen and the world map: the focused button each time (the
  // map focuses its first level).
  if (frame >= nextSubmit_) {
    tap(frame, kSubmit, out);
    nextSubmit_ = frame + kSubmitPeriod;
  }
}

void Autopilot::play(long frame, engine::Runtime& runtime, std::vector<PilotInput>& out) {
  (void)runtime;
  const bool won = onScreen("WinScreen"), lost = onScreen("LoseScreen");
  if (won || lost) {
    doing_ = won ? "on the win screen" : "on the lose screen";
    axis(frame, kMove, 0, out);
    axis(frame, kVertical, 0, out);
    touchButton(frame, kAttack, false, out);
    if (++screenFrames_ < kScreenWait) return;
    if (won && startedInFrontEnd_) {
      tap(frame, kSubmit, out);  // its first button leads back to the world map
      stage_ = Stage::Leaving;
      leftScene_ = scene_;
    } else {
      finished_ = true;
    }
    return;
  }
  doing_ = "playing " + scene_;
  SceneObject* hero = findWithTag(kHeroTag);
  const Vec3 p = hero->transform().position();
  const PlayerController* pc = hero->getComponent<PlayerController>();
  const bool fights = style_ == Style::Fight;

  // Dialogues, the new-level popup and the like wait for a confirmation; in play it does nothing.
  if (frame >= nextSubmit_) {
    tap(frame, kSubmit, out);
    nextSubmit_ = frame + kSubmitPeriod + static_cast<long>(rng_() % 7);
  }

  // The gun: the bot notes where pickups lie and takes itself as armed once one it stood by is gone.
  if (frame % 10 == 0) {
    std::vector<Vec3> now;
    for (TakeGun* g : findAllComponents<TakeGun>()) now.push_back(g->transform().position());
    for (const Vec3& was : guns_) {
      const bool still =
          std::any_of(now.begin(), now.end(), [&](const Vec3& g) { return glm::distance(g, was) < 0.1f; });
      if (!still && std::fabs(was.x - p.x) < 2.f) armed_ = true;
    }
    guns_ = std::move(now);
  }

  Camera* camera = Camera::main();
  const Bounds2 view = camera ? camera->viewBounds() : Bounds2{{p.x - 5, p.y - 3}, {p.x + 5, p.y + 3}};
  const auto inView = [&](const Vec3& q) {
    return q.x > view.min.x && q.x < view.max.x && q.y > view.min.y && q.y < view.max.y;
  };

  const LayerMask floorMask = LayerMask().add(Layers::Floor.id());
  // What he sees of the enemies: walls and floors hide what stands behind them (and stop his shots).
  const LayerMask enemyMask = LayerMask().add(Layers::Enemy.id()).add(Layers::Floor.id());
  const auto seen = [](RaycastHit hit) {
    if (hit && !hit.collider->object().onLayer(Layers::Enemy)) hit.collider = nullptr;
    return hit;
  };
  // The boss's fight: he is up in the picture and fighting. A runner fights him and what is with him.
  const Boss* boss = nullptr;
  for (Boss* b : findAllComponents<Boss>())
    if (b->active && !b->die && inView(b->transform().position())) boss = b;
  const bool bossFight = boss != nullptr;
  // A runner fights nothing but the boss and what is with him in his arena: he goes over the rest.
  const bool engage = fights || bossFight;
  const Vec2 chest{p.x, p.y + kChest};
  const RaycastHit seenAhead = seen(raycast(chest, {1, 0}, kShotRange, enemyMask));
  const RaycastHit ahead = engage ? seenAhead : RaycastHit{};
  const RaycastHit behind = engage ? seen(raycast(chest, {-1, 0}, kBehind, enemyMask)) : RaycastHit{};
  const RaycastHit below = raycast({p.x, p.y + 0.05f}, {0, -1}, 0.15f, floorMask);
  const bool grounded = static_cast<bool>(below);
  if (grounded && frame > jumpHeldUntil_) gapJump_ = overGap_ = false;  // landed (not still taking off)

  if (p.x > bestX_ + 0.05f) {
    bestX_ = p.x;
    bestFrame_ = frame;
  }

  // What else it goes for: a heart or a shield it can use, a box to break, a drone over it.
  const int lives = pc && pc->lives ? pc->lives->value : 3;
  const bool shielded = pc && pc->haveShield;
  const Pickup* prize = nullptr;
  const Box* box = nullptr;
  const Lakitu* drone = nullptr;
  if (fights) {
    for (Pickup* k : findAllComponents<Pickup>()) {
      const Vec3 q = k->transform().position();
      const bool usable = dynamic_cast<Heart*>(k) ? lives < 3 : !shielded;
      if (!usable || !k->object().activeInHierarchy() || !inView(q) || std::fabs(q.y - p.y) > 1.2f) continue;
      if (!prize || std::fabs(q.x - p.x) < std::fabs(prize->transform().position().x - p.x)) prize = k;
    }
    for (Box* b : findAllComponents<Box>()) {
      const Vec3 q = b->transform().position();
      if (b->broken || q.x < p.x - 0.3f || q.x > p.x + 3.f || std::fabs(q.y - p.y) > 0.3f) continue;
      if (!box || q.x < box->transform().position().x) box = b;
    }
    if (armed_) {
      for (Lakitu* d : findAllComponents<Lakitu>()) {
        const Vec3 q = d->transform().position();
        if (d->die || !inView(q) || q.y < p.y + 1 || std::fabs(q.x - p.x) > 4.5f) continue;
        if (!drone || std::fabs(q.x - p.x) < std::fabs(drone->transform().position().x - p.x)) drone = d;
      }
    }
  }

  float move = 1;
  bool attack = false, up = false;
  const bool enemyInReach = ahead && ahead.distance < kPunchReach;
  const bool facingRight = pc ? pc->lookingRight : true;
  // Armed, he shoots what comes at him from either side before it is near: the nearer side first.
  const RaycastHit backFar = engage && armed_ ? seen(raycast(chest, {-1, 0}, kStandOff, enemyMask)) : RaycastHit{};
  const bool shootBack =
      backFar && (!ahead || backFar.distance < ahead.distance) && p.x - backFar.distance > view.min.x;
  if (armed_ && boss && !shootBack && !enemyInReach) {
    // The boss: shot from beyond his chain's reach, on the side of him where the hero is.
    const float bx = boss->transform().position().x;
    const float side = p.x >= bx ? 1.f : -1.f;
    const float want = std::clamp(bx + side * kBossStandOff, view.min.x + 0.6f, view.max.x - 0.6f);
    const bool faceRight = bx > p.x;
    if (std::fabs(p.x - want) > 0.25f) {
      move = want > p.x ? 1 : -1;
    } else {
      move = faceRight == facingRight ? 0 : (faceRight ? 1 : -1);
      attack = faceRight == facingRight;
    }
    // His charge runs at the hero: over it.
    if (boss == boss_ && std::fabs(bx - p.x) < kRushDistance && (bx - bossLastX_) * (p.x - bx) > 0.03f)
      bossCharging_ = true;
    bestFrame_ = frame;
  } else if (armed_ && (shootBack || (ahead && !enemyInReach))) {
    if (shootBack) {
      move = facingRight ? -1 : 0;  // a step back turns him
      attack = !facingRight;
    } else {
      // What does not fall to the shots within a few seconds (out of their reach, or not to be
      // hurt yet) is walked up to.
      if (ahead.collider != target_) {
        target_ = ahead.collider;
        targetSince_ = frame;
      }
      move = !facingRight || ahead.distance > kStandOff || frame - targetSince_ > kShootingPatience ? 1 : 0;
      attack = facingRight;
    }
    bestFrame_ = frame;
  } else {
    if (behind && behind.distance < kBehind && (!ahead || ahead.distance > behind.distance)) {
      // Turn to an enemy at his back and fight it.
      turnUntil_ = std::max(turnUntil_, frame + 6);
    }
    if (frame < turnUntil_) {
      const RaycastHit back = seen(raycast(chest, {-1, 0}, kBehind, enemyMask));
      move = back && back.distance < kPunchReach ? 0 : -1;
      if (frame + 1 == turnUntil_ || (back && back.distance < kPunchReach)) attack = true;
      if (back && back.distance < kBehind) turnUntil_ = frame + 6;
      bestFrame_ = frame;  // fighting is not being stuck
    } else if (enemyInReach) {
      move = 0;
      attack = true;
      bestFrame_ = frame;
    } else if (ahead && ahead.distance < 1.6f) {
      move = 0;  // unarmed: let it come into reach
      bestFrame_ = frame;
    } else if (prize && std::fabs(prize->transform().position().x - p.x) > 0.1f) {
      // A heart or shield he can use: over it (the pickup takes it).
      move = prize->transform().position().x > p.x ? 1 : -1;
      bestFrame_ = frame;
    } else if (drone) {
      // A drone over him: under it, shooting up while it passes (a stream of shots meets it
      // wherever it goes within a unit of him).
      const Vec3 q = drone->transform().position();
      move = std::fabs(q.x - p.x) < 1.f ? 0 : (q.x > p.x ? 1 : -1);
      up = true;
      attack = std::fabs(q.x - p.x) < 1.5f;
      bestFrame_ = frame;
    } else if (box) {
      // A box on his way: broken with a blow or a shot.
      const float d = box->transform().position().x - p.x;
      move = d > (armed_ ? 2.f : 0.75f) ? 1 : 0;
      attack = d <= (armed_ ? 3.f : 0.8f);
      bestFrame_ = frame;
    }
  }
  boss_ = boss;
  if (boss) bossLastX_ = boss->transform().position().x;

  // Glass under him: jumped on until it gives, to see what it hides.
  bool glassJump = false;
  if (fights && grounded && move > 0 && !attack && below.collider->object().getComponent<GlassCeiling>()) {
    move = 0;
    glassJump = true;
    bestFrame_ = frame;
  }

  // Over a gap: down onto the first floor below (a platform in the middle of it, moving or not).
  if (!grounded && gapJump_) {
    const bool floorBelow = static_cast<bool>(raycast({p.x, p.y}, {0, -1}, 3.f, floorMask));
    if (!floorBelow) overGap_ = true;
    if (floorBelow && overGap_) move = 0;
  }

  // The picture's right edge: a camera held by an arena does not follow, and the bot stays in view.
  if (camera && move > 0 && p.x > view.max.x - kEdgeMargin) move = 0;

  bool jump = false;
  // Something rushing at him (a charge): over it.
  // (How fast it comes, less his own run toward it.)
  const float closing = ahead && lastAhead_ > 0 ? lastAhead_ - ahead.distance - (p.x - lastX_) : 0;
  lastAhead_ = ahead ? ahead.distance : 0;
  lastX_ = p.x;
  if (grounded && ahead && ahead.distance < kRushDistance && closing > kRushPerFrame) jump = true;
  if (bossCharging_ && grounded) jump = true;
  bossCharging_ = false;
  // A projectile flying level at him at head height (the boss's blast): he ducks under it.
  bool duck = false;
  if (grounded && (fights || bossFight)) {
    for (const Bullet* b : findAllComponents<Bullet>()) {
      if (!b->enemy || b->punch || !b->object().activeInHierarchy() || std::fabs(b->directionY) > 0.3f) continue;
      const Vec3 q = b->transform().position();
      const float toward = (p.x - q.x) * b->directionX;  // > 0: it flies at him
      if (toward > 0 && std::fabs(p.x - q.x) < 2.5f && q.y > p.y + 0.5f && q.y < p.y + 1.2f) duck = true;
    }
  }
  if (duck) {
    jump = false;
    move = 0;
  }
  if (!engage && grounded && seenAhead && seenAhead.distance < 1.5f) jump = true;  // over it
  if (glassJump) jump = true;

  if (grounded && move > 0 && frame > jumpHeldUntil_) {
    const bool gapAhead = !raycast({p.x + 0.55f, p.y + 0.5f}, {0, -1}, 2.6f, floorMask);
    const bool wallAhead =
        raycast({p.x, p.y + 0.15f}, {1, 0}, 0.6f, floorMask) || raycast({p.x, p.y + 0.5f}, {1, 0}, 0.5f, floorMask);
    const bool stuck = frame - bestFrame_ > kStuckFrames;
    // A step down to a floor below (off a ledge or a platform) is walked off; a pit is jumped.
    const RaycastHit drop = gapAhead ? raycast({p.x + 0.55f, p.y + 0.5f}, {0, -1}, 8.f, floorMask) : RaycastHit{};
    if (gapAhead && !(drop && drop.point.y > 1.5f)) {
      // Only with a floor to come down on within a jump's reach; else it waits at the edge for one
      // (a moving platform) to come.
      bool landing = false;
      for (int i = 0; i <= 17 && !landing; ++i) {
        const float d = 0.8f + 0.2f * static_cast<float>(i);  // out to 4.2: a running jump carries 4.6
        const RaycastHit h = raycast({p.x + d, p.y + 1.2f}, {0, -1}, 3.f, floorMask);
        landing = h && h.point.y > p.y - 1.5f;
      }
      if (landing) {
        jump = true;
        gapJump_ = true;
      } else {
        move = 0;
        bestFrame_ = frame;
      }
    } else if (wallAhead || stuck) {
      jump = true;
      if (stuck) bestFrame_ = frame;
    }
  }
  axis(frame, kMove, move, out);
  axis(frame, kVertical, duck ? -1.f : up ? 1.f : 0.f, out);

  if (attack && frame >= nextAttack_) {
    tap(frame, kAttack, out);
    nextAttack_ = frame + (armed_ && !enemyInReach ? 8 : 34);
  }
  if (jump && grounded && frame > jumpHeldUntil_) {
    tap(frame, kJump, out);
    jumpHeldUntil_ = frame + 8;
  }
}

}  // namespace tarvok::runner
