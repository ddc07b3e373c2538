#include "app/autopilot.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/names.h"
#include "engine/host/runtime.h"
#include "platform/application.h"
#include "platform/host.h"
#include "platform/physics.h"
#include "platform/sprites.h"
#include "props/take_gun.h"

namespace tarvok::runner {

namespace {

constexpr const char* kHeroTag = "Player";
constexpr const char* kMove = "Move Horizontal";
constexpr const char* kJump = "Jump";
constexpr const char* kSubmit = "UISubmit";
constexpr const char* kAttack = "TouchSubmit";  // the attack button of the touch registry

constexpr long kSubmitPeriod = 40;  // frames between two confirmations of a dialogue or popup
constexpr long kScreenWait = 60;    // frames the bot looks at a win or lose screen
constexpr long kMapWait = 90;       // frames on the world map before the run ends
constexpr float kChest = 0.45f;     // the height of the bot's look for enemies, above the feet
constexpr float kPunchReach = 0.75f;
constexpr float kShotRange = 6.5f;
constexpr float kStandOff = 4.5f;        // armed, he walks up to this distance and shoots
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

Autopilot::Autopilot(std::uint64_t seed) : rng_(seed) {}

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

  const LayerMask floorMask = LayerMask().add(Layers::Floor.id());
  // What he sees of the enemies: walls and floors hide what stands behind them (and stop his shots).
  const LayerMask enemyMask = LayerMask().add(Layers::Enemy.id()).add(Layers::Floor.id());
  const auto seen = [](RaycastHit hit) {
    if (hit && !hit.collider->object().onLayer(Layers::Enemy)) hit.collider = nullptr;
    return hit;
  };
  const Vec2 chest{p.x, p.y + kChest};
  const RaycastHit ahead = seen(raycast(chest, {1, 0}, kShotRange, enemyMask));
  const RaycastHit behind = seen(raycast(chest, {-1, 0}, kBehind, enemyMask));
  const bool grounded = static_cast<bool>(raycast({p.x, p.y + 0.05f}, {0, -1}, 0.15f, floorMask));

  if (p.x > bestX_ + 0.05f) {
    bestX_ = p.x;
    bestFrame_ = frame;
  }

  float move = 1;
  bool attack = false;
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
  } else if (ahead && ahead.distance < kPunchReach) {
    move = 0;
    attack = true;
    bestFrame_ = frame;
  } else if (ahead && armed_) {
    // Armed: stand and shoot from outside a thrower's reach; what does not fall to the shots within
    // a few seconds (out of their reach, or not to be hurt yet) is walked up to.
    if (ahead.collider != target_) {
      target_ = ahead.collider;
      targetSince_ = frame;
    }
    move = ahead.distance > kStandOff || frame - targetSince_ > kShootingPatience ? 1 : 0;
    attack = true;
    bestFrame_ = frame;
  } else if (ahead && ahead.distance < 1.6f) {
    move = 0;  // unarmed: let it come into reach
    bestFrame_ = frame;
  }
  // The picture's right edge: a camera held by an arena does not follow, and the bot stays in view.
  if (Camera* camera = Camera::main(); camera && move > 0 && p.x > camera->viewBounds().max.x - kEdgeMargin) move = 0;
  axis(frame, kMove, move, out);

  if (attack && frame >= nextAttack_) {
    tap(frame, kAttack, out);
    nextAttack_ = frame + (armed_ && !(ahead && ahead.distance < kPunchReach) ? 8 : 34);
  }

  // Something rushing at him (a charge): over it.
  // (How fast it comes, less his own run toward it.)
  const float closing = ahead && lastAhead_ > 0 ? lastAhead_ - ahead.distance - (p.x - lastX_) : 0;
  lastAhead_ = ahead ? ahead.distance : 0;
  lastX_ = p.x;
  if (grounded && ahead && ahead.distance < kRushDistance && closing > kRushPerFrame && frame >= jumpHeldUntil_) {
    tap(frame, kJump, out);
    jumpHeldUntil_ = frame + 8;
  }

  if (grounded && move > 0 && frame >= jumpHeldUntil_) {
    const bool gapAhead = !raycast({p.x + 0.55f, p.y + 0.5f}, {0, -1}, 2.6f, floorMask);
    const bool wallAhead = static_cast<bool>(raycast({p.x, p.y + 0.15f}, {1, 0}, 0.6f, floorMask));
    const bool stuck = frame - bestFrame_ > kStuckFrames;
    if (gapAhead || wallAhead || stuck) {
      tap(frame, kJump, out);
      jumpHeldUntil_ = frame + 8;
      if (stuck) bestFrame_ = frame;
    }
  }
}

}  // namespace tarvok::runner
