/*
 * Drives the hero: turns keys and touch into movement and attacks, applies hits and pickups, and
 * steps through the intro drop, the boss's introduction and the end of the level. Contacts keep
 * floor, door and jumping up to date, physicsTick keeps enemyNear, and frameTick reads them all in
 * a fixed order of steps. paused stops frameTick and the larger part of onTriggerStay; scripted
 * states set it, usually together with immune. Changes that need time go through invoke, so a
 * state set in one method is often cleared in another.
 */
#include "player/player_controller.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/audio_manager.h"
#include "core/names.h"
#include "enemies/boss.h"
#include "gameplay_ui/gameplay_canvas_controller.h"
#include "gameplay_ui/gameplay_menu_controller.h"
#include "gameplay_ui/narrative_handler.h"
#include "platform/application.h"
#include "platform/touch.h"
#include "player/bullet.h"
#include "player/camera_controller.h"

namespace tarvok {

// Being static, the list outlives a level; onCreate empties it so that entries of the last level
// are not carried into the next.
std::vector<PlayerController::ElementsNear> PlayerController::elementsNear;

namespace {
constexpr float kLandingSpeed = 0.1f;   // rising faster than this through a floor is no landing
constexpr float kLedgeDelay = 0.05f;    // seconds before walking off a ledge becomes a fall
constexpr float kIntroDropHeight = 4;   // units above his place the hero starts the drop
constexpr float kPointerRange = 3;      // the pointer hides when its target is this close
constexpr float kPunchTime = 0.5f;      // movement is blocked this long by a punch
constexpr float kProbeHeight = 0.364f;  // the forward enemy probe, from his feet
constexpr float kProbeLength = 0.466f;
constexpr float kShotShake = 0.005f;  // magnitude and duration of the camera's shake on a shot
constexpr float kShieldImmunity = 0.2f;
constexpr float kDamagedTime = 0.2f;
constexpr float kFlashTime = 0.5f;   // red back to white after a hit
constexpr float kBlinkDelay = 0.5f;  // the blink starts once the flash is over
constexpr int kBlinkLoops = 100;
constexpr int kMaxLives = 3;
constexpr float kDieDelay = 2;
constexpr float kWinDelay = 4;
constexpr float kNarrativeDelay = 0.5f;  // from the zone before the arena to the boss's intro
constexpr float kBossMusicFade = 1;

// The door whose area the other collider is, if its object carries one.
Component* DoorOf(const Collider& other) {
  // Matching by type name avoids needing the door's own type here; the result is used as a plain
  // Component, through callMethod.
  for (const auto& c : other.object().components()) {
    if (c->typeName() == "Door") return c.get();
  }
  return nullptr;
}

}  // namespace

void PlayerController::describe(TypeBuilder<PlayerController>& t) {
  TARVOK_FIELDS(t, menuController, canvasController, bullet, cartridgeSpawner, gunTransform, fireBackForce, speed,
                jumpForce, backForce, immuneTime, blinkTime, blinkAmount, startAnimHero, movieCollider, heroParticle,
                smokeParticle, smokeParticle2, punchCollider, crouchOffset, crouchSize, normalOffset, normalSize,
                startLives, lives, animator, narrativeHandler, positionGunMatrix, options, score);
  TARVOK_STATE(t, lookingRight, floor, jumping, crouching, punching, enemyNear, paused, haveGun, movementBlocked);
  TARVOK_FIELDS(t, inputPlayerID, music, bossMusic, winMusic, dieMusic, shootSound, ouchSound, heroSound, jumpSound,
                punchSound, fallSound, boss, shadow, boxesMarker, boxesSprite, heartSprite, shieldSprite, citizenSprite,
                shieldAnimator);
  TARVOK_STATE(t, haveShield, immune, damaged);
  TARVOK_METHODS(t, ExecuteAnimationHero, NormalGravity, ChangePaused, SmokeParticle, FullStop, RecoverFromStop,
                 DelayJumpDown, Die, Win, DelayDie, DelayWin, DamagedDelay, RestartImmune, EndPunching, DelayNarrative,
                 EndNarrative, StartFight);
}

// --- input ------------------------------------------------------------------------------------

bool PlayerController::Left() const {
  // Any non-zero value of the mapped axis counts, while the touch axis has to pass a threshold. As
  // the two sources are joined by "or", Left and Right can both hold at once; RunAndFace then goes
  // left.
  return (inputPlayer && inputPlayer->getAxis(Actions::MoveHorizontal) < 0) ||
         touchInput().getAxis(TouchNames::Horizontal) < -TouchNames::AxisThreshold;
}
bool PlayerController::Right() const {
  return (inputPlayer && inputPlayer->getAxis(Actions::MoveHorizontal) > 0) ||
         touchInput().getAxis(TouchNames::Horizontal) > TouchNames::AxisThreshold;
}
bool PlayerController::Up() const {
  return (inputPlayer && inputPlayer->getAxis(Actions::MoveVertical) > 0) ||
         touchInput().getAxis(TouchNames::Vertical) > TouchNames::AxisThreshold;
}
bool PlayerController::Down() const {
  return (inputPlayer && inputPlayer->getAxis(Actions::MoveVertical) < 0) ||
         touchInput().getAxis(TouchNames::Vertical) < -TouchNames::AxisThreshold;
}
bool PlayerController::JumpPressed() const {
  return (inputPlayer && inputPlayer->getButtonDown(Actions::Jump)) || touchInput().getButtonDown(TouchNames::Cancel);
}

// --- life cycle -------------------------------------------------------------------------------

void PlayerController::onCreate() {
  if (options) options->Init();
  if (boxesMarker) {
    boxesMarkerGO = &boxesMarker->object();
    boxesMarkerSprite = boxesMarker->object().getComponentInChildren<SpriteRenderer>(true);
  }
  mySpriteRenderer = getComponent<SpriteRenderer>();
  myRigidbody2D = getComponent<PhysicsBody>();
  myCollider = getComponent<BoxCollider>();
  if (smokeParticle) smokeParticlePosition = &smokeParticle->transform();
  myTransform = &transform();
  if (lives && startLives) lives->value = startLives->value;
  // The main camera's controller. Cameras register when they are enabled, which comes after
  // every creation in a loading scene, so the camera is looked up by its tag.
  if (SceneObject* camera = findWithTag(Tags::MainCamera.name())) myCamera = camera->getComponent<CameraController>();
  inputPlayer = &tarvok::inputPlayer(inputPlayerID);
  if (score) score->value = 0;
  elementsNear.clear();
}

void PlayerController::onStart() {
  // A level built around the shared level frame cannot name the frame's parts from its own file:
  // the hero then takes the flow screens and the HUD of his scene.
  if (!menuController) menuController = findComponent<GameplayMenuController>();
  if (!canvasController) canvasController = findComponent<GameplayCanvasController>();
  lookingRight = true;
  if (startAnimHero) {
    if (options) options->savedTime = 0;
    transform().setPosition(transform().position() + Vec3(0, kIntroDropHeight, 0));
    if (myRigidbody2D) {
      // He hangs here until ExecuteAnimationHero restores gravity through NormalGravity;
      // LandFromIntroDrop ends the drop.
      myRigidbody2D->setGravityScale(0);
      // Physics may already have run a step before this first tick: a hanging hero must not drift.
      myRigidbody2D->setVelocity({0, 0});
    }
  }
  if (AudioManager* audio = AudioManager::Instance()) audio->ChangeMusic(music, true, 1);
  if (mySpriteRenderer) mySpriteRenderer->material().setFloat("_FlashAmount", 0);
}

void PlayerController::onApplicationQuit() {
  if (options) options->skipToLevels = false;
}

// --- operations -------------------------------------------------------------------------------

void PlayerController::PlaySFX(const AudioClipRef& clip) {
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySFX(clip);
}

void PlayerController::Jump(float jumpFor, const AudioClipRef& sound) {
  if (movementBlocked) return;
  jumping = true;
  if (animator) {
    // FallStep sets JumpDown on every falling frame, and a leftover one could pull the new jump
    // straight into its fall.
    animator->resetTrigger("JumpDown");
    animator->setTrigger("JumpLoop");
    animator->setBool("Jump", true);
  }
  // A force of 0 changes the state and the animation alone, with no sound or push.
  if (jumpFor == 0) return;
  if (sound) PlaySFX(sound);
  if (myRigidbody2D) {
    // Clearing the old speed makes each jump rise alike, whatever he was doing before; RunAndFace
    // gives the sideways speed back on the next frame.
    myRigidbody2D->setVelocity({0, 0});
    myRigidbody2D->addForce({0, jumpFor}, ForceMode::Impulse);
  }
}

void PlayerController::ExecuteAnimationHero() {
  // Once LandFromIntroDrop has cleared the flag this does nothing, so RecoverFromStop and
  // StartFight can call it without asking. Otherwise he falls paused, with jumping set, until
  // ChangePaused clears both.
  if (!startAnimHero) return;
  if (animator) animator->setBool("Hero", true);
  jumping = true;
  paused = true;
  NormalGravity();
}

void PlayerController::NormalGravity() {
  if (myRigidbody2D) myRigidbody2D->setGravityScale(1);
  PlaySFX(heroSound);
}

void PlayerController::ChangePaused() {
  paused = false;
  jumping = false;
}

void PlayerController::SmokeParticle() {
  if (smokeParticle) smokeParticle->emit(1);
}

void PlayerController::FullStop() {
  // Holds him still and unhurt for a scripted scene until RecoverFromStop or StartFight lets him
  // go.
  paused = true;
  immune = true;
  if (myRigidbody2D) myRigidbody2D->setVelocity({0, 0});
  if (mySpriteRenderer) mySpriteRenderer->flipX = false;
  if (animator) {
    animator->setBool("Run", false);
    animator->setBool("Jump", false);
    animator->setBool("Crouch", false);
  }
}

void PlayerController::RecoverFromStop() {
  // After Die or Win the stop is final; going on would give control back to a dead hero.
  if (levelOver_) return;
  paused = false;
  immune = false;
  ExecuteAnimationHero();
}

void PlayerController::DelayJumpDown() {
  // Runs shortly after he leaves a floor, to tell a walk off a ledge from other causes: a jump has
  // already set jumping, a recent hit has set damaged, and a vertical speed of 0 or more means he
  // is not falling.
  if (jumping || damaged || !myRigidbody2D || myRigidbody2D->velocity().y >= 0) return;
  jumping = true;
  if (animator) {
    animator->setBool("Jump", true);
    animator->play("JumpDown");
  }
}

void PlayerController::Vibrate(float level, float seconds) {
  if (!options || !options->vibration || !inputPlayer) return;
  for (Gamepad* pad : inputPlayer->gamepads()) {
    if (!pad->supportsVibration()) continue;
    pad->setVibration(0, level, seconds);
    pad->setVibration(1, level, seconds);
  }
}

void PlayerController::PlayOneOf(const std::vector<AudioClipRef>& clips) {
  if (clips.empty()) return;
  PlaySFX(clips[std::size_t(app().random().range(0, static_cast<int>(clips.size())))]);
}

void PlayerController::NotifyMenu(const char* method) {
  if (menuController) menuController->callMethod(method);
}

void PlayerController::SetBody(Vec2 offset, Vec2 size) {
  if (!myCollider) return;
  myCollider->setOffset(offset);
  myCollider->setSize(size);
}

// --- frame tick -------------------------------------------------------------------------------

void PlayerController::frameTick() {
  // While paused his velocity is no longer rewritten and the last one stays in force, which is why
  // FullStop, Die and Win set it to zero themselves.
  if (paused || app().timeScale() == 0) return;
  UpdatePointer();
  if (!EnterDoor()) return;
  // Order matters: facing, jumping and crouching are settled before AimStep and AttackStep read
  // them, so a shot on the frame he turns or jumps uses the new stance.
  RunAndFace();
  JumpStep();
  CrouchStep();
  AimStep();
  FallStep();
  AttackStep();
}

void PlayerController::UpdatePointer() {
  if (!boxesMarkerGO) return;
  const Vec3 here = transform().position();
  const Vec2 origin{here.x, here.y + 0.3f};
  if (elementsNear.empty()) {
    boxesMarkerGO->setActive(false);
    return;
  }
  float nearest = std::numeric_limits<float>::infinity();
  Vec2 target{0, 0};
  int kind = 0;
  // Hearts first, then shields, citizens and boxes: a kind that is present wins however far.
  for (int type : {1, 2, 3, 0}) {
    for (const ElementsNear& e : elementsNear) {
      if (e.type != type || !e.transform) continue;
      const Vec3 p3 = e.transform->position() + Vec3(0, 0.13f, 0);
      const Vec2 p{p3.x, p3.y};
      const float d = glm::distance(p, origin);
      if (d < nearest) {
        nearest = d;
        target = p;
        kind = type;
      }
    }
    // nearest is still infinite if this kind had no usable entry, and the search moves on to the
    // next kind.
    if (std::isfinite(nearest)) break;
  }
  const Vec2 v = target - origin;
  if (!std::isfinite(nearest) || glm::length(v) <= kPointerRange) {
    boxesMarkerGO->setActive(false);
    return;
  }
  // nearest is the length of v, so this is a unit vector, and the range test above rules out a
  // division by 0. A target 4 to the right and 3 up gives (0.8, 0.6), and the marker sits one unit
  // from the hero that way.
  const Vec2 dir = v / nearest;
  boxesMarker->setPosition({origin.x + dir.x, origin.y + dir.y, 0});
  // Forward (+z) along the direction: a quarter turn about y takes +z to +x, the turn about z
  // then aims it. The arrow's own child turns back about y so that it faces the camera.
  const float angle = std::atan2(dir.y, dir.x) * 180.f / std::numbers::pi_v<float>;
  boxesMarker->setRotation(quatFromEuler({0, 0, angle}) * quatFromEuler({0, 90, 0}));
  if (boxesMarkerSprite) {
    // Indexed by the element's type, so the order here must match those numbers: 0 box, 1 heart, 2
    // shield, 3 citizen.
    const SpriteRef* sprites[] = {&boxesSprite, &heartSprite, &shieldSprite, &citizenSprite};
    boxesMarkerSprite->sprite = *sprites[kind];
  }
  boxesMarkerGO->setActive(true);
}

bool PlayerController::EnterDoor() {
  if (!(Up() && floor && door)) return true;
  // Pausing ends the later frame ticks and the false result ends this one; otherwise RunAndFace
  // would overwrite the velocity and the run animation set below. It also makes a pending
  // RestartImmune keep him immune.
  paused = true;
  immune = true;
  if (myRigidbody2D) myRigidbody2D->setVelocity({1, 1});
  if (mySpriteRenderer) {
    mySpriteRenderer->flipX = false;
    mySpriteRenderer->maskInteraction = SpriteMaskInteraction::VisibleInsideMask;
  }
  if (animator) animator->setBool("Run", true);
  if (shadow) shadow->setActive(false);
  door->callMethod("LoadLevel");
  return false;
}

void PlayerController::RunAndFace() {
  // Read once and written back with every sideways change, so running does not cancel a jump or a
  // fall.
  const float vy = myRigidbody2D ? myRigidbody2D->velocity().y : 0;
  auto setVelocityX = [&](float vx) {
    if (myRigidbody2D) myRigidbody2D->setVelocity({vx, vy});
  };
  // Keeps the punch area on the side the hero faces.
  auto punchSide = [&](bool right) {
    if (!punchCollider) return;
    Transform& p = punchCollider->transform();
    Vec3 local = p.localPosition();
    if (right ? local.x < 0 : local.x > 0) {
      local.x = right ? std::fabs(local.x) : -std::fabs(local.x);
      p.setLocalPosition(local);
    }
  };
  // The running dust trails behind him: its emitter moves to the other side and turns round.
  auto mirrorDust = [&](float rotationY) {
    if (smokeParticlePosition) {
      Vec3 local = smokeParticlePosition->localPosition();
      local.x = -local.x;
      smokeParticlePosition->setLocalPosition(local);
    }
    if (smokeParticle) smokeParticle->startRotation3D.y = rotationY;
  };
  if (Left() && !movementBlocked) {
    if (animator) animator->setBool("Run", true);
    setVelocityX(-speed);
    if (mySpriteRenderer) mySpriteRenderer->flipX = true;
    punchSide(false);
    // mirrorDust flips the sign of x on each call, so it may run only on the frame of a turn and
    // has to come before lookingRight changes. punchSide forces the sign instead and can run every
    // frame.
    if (lookingRight) mirrorDust(std::numbers::pi_v<float>);
    lookingRight = false;
  } else if (Right() && !movementBlocked) {
    if (animator) animator->setBool("Run", true);
    setVelocityX(speed);
    if (mySpriteRenderer) mySpriteRenderer->flipX = false;
    punchSide(true);
    if (!lookingRight) mirrorDust(0);
    lookingRight = true;
  } else {
    // Also reached with a key held while movementBlocked is set, so he stands still during a
    // punch.
    setVelocityX(0);
    if (animator) animator->setBool("Run", false);
  }
}

void PlayerController::JumpStep() {
  if (!(floor && JumpPressed())) return;
  Jump(jumpForce, jumpSound);
  if (animator) animator->setTrigger("ShootCancel");
}

void PlayerController::CrouchStep() {
  // Worked out afresh each frame, so releasing down or losing the floor gives him his full body
  // back at once.
  crouching = floor && Down();
  if (crouching)
    SetBody(crouchOffset, crouchSize);
  else
    SetBody(normalOffset, normalSize);
  if (animator) animator->setBool("Crouch", crouching);
}

void PlayerController::AimStep() {
  if (!animator) return;
  animator->setBool("Up", !crouching && Up());
  // On the floor, down means crouch; it aims only in the air.
  animator->setBool("Down", jumping && Down());
}

void PlayerController::FallStep() {
  if (!jumping || !myRigidbody2D || myRigidbody2D->velocity().y >= 0) return;
  if (animator) {
    animator->resetTrigger("JumpLoop");
    animator->setTrigger("JumpDown");
  }
}

// --- attacks ----------------------------------------------------------------------------------

void PlayerController::physicsTick() {
  // A short ray on the side he faces, so that AttackStep can choose a punch over a shot at close
  // range. It runs while he is paused too.
  const Vec3 p = transform().position();
  const Vec2 direction{lookingRight ? 1.f : -1.f, 0};
  enemyNear = static_cast<bool>(
      raycast({p.x, p.y + kProbeHeight}, direction, kProbeLength, LayerMask().add(Layers::Enemy.id())));
}

void PlayerController::AttackStep() {
  // The attack is read from the touch registry only; the input map feeds keys and buttons into it.
  if (!touchInput().getButtonDown(TouchNames::Submit)) return;
  // On the ground he punches if an enemy is close or he has no gun, and shoots otherwise. In the
  // air he shoots even at close range, and without a gun the press does nothing.
  if ((enemyNear && !jumping) || (!haveGun && !jumping))
    Punch();
  else if (haveGun)
    Shoot();
}

void PlayerController::Punch() {
  // Dropping presses during a punch keeps a single EndPunching pending; an earlier one could
  // otherwise unblock him in the middle of a later punch.
  if (punching) return;
  movementBlocked = true;
  punching = true;
  PlayOneOf(punchSound);
  invoke(&PlayerController::EndPunching, kPunchTime);
  if (animator) animator->setTrigger("Punch");
  Vibrate(0.3f, 0.1f);
}

void PlayerController::EndPunching() {
  movementBlocked = false;
  punching = false;
}

void PlayerController::Shoot() {
  // Picks the muzzle place: columns are standing 0, jumping 1 and crouching 2; rows are left 0,
  // right 1, up 2 and down 3. Jumping to the left with down held reads row 3, column 1. A missing
  // entry leaves the gun where it was.
  const std::size_t column = crouching ? 2 : jumping ? 1 : 0;
  std::size_t row = lookingRight ? 1 : 0;
  const bool isUp = Up() && (jumping || !crouching);
  if (isUp) row = 2;
  const bool isDown = Down() && jumping;
  if (isDown) row = 3;  // down wins over up
  if (animator) animator->setTrigger("Shoot");
  if (gunTransform && row < positionGunMatrix.size() && column < positionGunMatrix[row].posY.size()) {
    const Vec2 muzzle = positionGunMatrix[row].posY[column];
    gunTransform->setLocalPosition({muzzle.x, muzzle.y, 0});
  }
  // Read after the gun has moved, so the shot starts from the muzzle of this stance, not of the
  // last shot.
  const Vec3 from = gunTransform ? gunTransform->position() : transform().position();
  if (bullet) {
    if (SceneObject* shot = instantiate(bullet, from)) {
      // Until Init gives it a direction the bullet stays where it is, and its lifetime does not
      // run.
      if (Bullet* b = shot->getComponent<Bullet>()) b->Init(lookingRight, isUp, isDown);
    }
  }
  if (cartridgeSpawner) cartridgeSpawner->Spawn(lookingRight);
  PlayOneOf(shootSound);
  if (options && options->cameraShake && myCamera) myCamera->Shake(kShotShake, kShotShake);
  Vibrate(0.3f, 0.1f);
  // Recoil pushes him back, unless he is in the air or shooting upward.
  if (!jumping && !isUp && myRigidbody2D) myRigidbody2D->addForce({lookingRight ? -fireBackForce : fireBackForce, 0});
}

// --- hits, hearts and shields -------------------------------------------------------------------

void PlayerController::TakeDamage(int damage) {
  // This can be called on every physics step, as Bullet::onTriggerStay does while he touches an
  // enemy's hit area; immune is what spaces the hits out.
  if (immune) return;
  if (haveShield) {
    // The shield takes the hit instead of him.
    haveShield = false;
    if (shieldAnimator) shieldAnimator->setTrigger("End");
    // No life is lost, but without this short immunity the same contact would hurt him on the next
    // step, now without a shield.
    immune = true;
    invoke(&PlayerController::RestartImmune, kShieldImmunity);
    return;
  }
  damaged = true;
  // A DamagedDelay left from an earlier hit would end this one too soon. While damaged is set,
  // DelayJumpDown does not take the knockback for a walk off a ledge.
  cancelInvoke(&PlayerController::DamagedDelay);
  invoke(&PlayerController::DamagedDelay, kDamagedTime);
  immune = true;
  invoke(&PlayerController::RestartImmune, immuneTime);
  // Without a lives counter this stays 1 and no hit kills him.
  int left = 1;
  if (lives) {
    // A hit larger than the lives left kills as surely as one that takes the last; lives never
    // read below 0.
    lives->value = std::max(0, lives->value - damage);
    left = lives->value;
  }
  PlayOneOf(ouchSound);
  Vibrate(1.0f, 0.3f);
  // With 2 lives and 3 damage the counter stops at 0 and he dies here, before the knockback and
  // the flash.
  if (left == 0) {
    Die();
    return;
  }
  if (myRigidbody2D) {
    const bool facingRight = !(mySpriteRenderer && mySpriteRenderer->flipX);
    myRigidbody2D->addForce({facingRight ? -backForce.x : backForce.x, backForce.y});
  }
  if (mySpriteRenderer) {
    SpriteRenderer* r = mySpriteRenderer.get();
    Material& m = r->material();
    m.setColor(Color{1, 0, 0, 1});
    // A fade still running from the last hit would fight the new one over the same colour. Both
    // tweens hold the material by reference, so they are bound to the renderer that owns it.
    t.kill();
    t = tween([&m] { return m.color(); }, [&m](Color c) { m.setColor(c); }, Color{1, 1, 1, 1}, kFlashTime);
    t.bindTo(*r);
    static const int flash = shaderPropertyId("_FlashAmount");
    blinkTween = tweenValue(0.f, blinkAmount, blinkTime, [&m](float v) { m.setFloat(flash, v); });
    // RestartImmune kills the blink when the immunity ends, so the loop count is just an upper
    // limit.
    blinkTween.setDelay(kBlinkDelay).setEase(Ease::Linear).setLoops(kBlinkLoops, LoopType::Yoyo).bindTo(*r);
  }
}

void PlayerController::RestartImmune() {
  // Killed before the reset, since a running blink would write its own value again and a stopped
  // one can leave him half lit.
  blinkTween.kill();
  if (mySpriteRenderer) mySpriteRenderer->material().setFloat("_FlashAmount", 0);
  // Stopped, dying, won or gone through a door: those states hold the immunity they set, so a
  // hit taken just before cannot lift it (a dead hero is not hit and killed again).
  immune = paused;
}

bool PlayerController::GetDamage(int life) {
  // Gives lives back, whatever the name suggests, and returns false if there was no room, so the
  // caller can tell that nothing was used. With 2 lives and a gain of 2 the clamp yields 3.
  if (!lives || lives->value > kMaxLives - 1) return false;
  lives->value = std::clamp(lives->value + life, 0, kMaxLives);
  return true;
}

bool PlayerController::ActivateShield() {
  // A second shield does not stack; false tells the caller that it was not taken.
  if (haveShield) return false;
  haveShield = true;
  if (shieldAnimator) shieldAnimator->setTrigger("Start");
  return true;
}

// --- outcomes ---------------------------------------------------------------------------------

void PlayerController::Die() {
  // From here on Win, StartFight and RecoverFromStop return early, so nothing scheduled before his
  // death can revive him or win the level.
  levelOver_ = true;
  paused = true;
  immune = true;
  if (AudioManager* audio = AudioManager::Instance()) audio->ChangeMusic(dieMusic, false, 0);
  if (myRigidbody2D) myRigidbody2D->setVelocity({0, 0});
  if (animator) {
    animator->setBool("Run", false);
    animator->setBool("Jump", false);
    animator->setBool("Crouch", false);
    animator->setTrigger("Die");
  }
  NotifyMenu("NotifyDiying");
  // The menu hears of the death at once through NotifyDiying, and DelayDie sends the final Die
  // after the delay.
  invoke(&PlayerController::DelayDie, kDieDelay);
}

void PlayerController::DelayDie() { NotifyMenu("Die"); }

void PlayerController::Win() {
  // A hero who died first does not win after all (a shot still flying beats the boss).
  if (levelOver_) return;
  levelOver_ = true;
  paused = true;
  immune = true;
  if (AudioManager* audio = AudioManager::Instance()) audio->ChangeMusic(winMusic, false, 0);
  if (myRigidbody2D) myRigidbody2D->setVelocity({0, 0});
  if (mySpriteRenderer) mySpriteRenderer->flipX = false;
  if (animator) {
    animator->setBool("Run", false);
    animator->setBool("Jump", false);
    animator->setBool("Crouch", false);
  }
  invoke(&PlayerController::DelayWin, kWinDelay);
}

void PlayerController::DelayWin() { NotifyMenu("Win"); }

// --- the boss fight ---------------------------------------------------------------------------

void PlayerController::EnterBossZone(Collider& zone) {
  // First link of a chain: DelayNarrative, EndNarrative and StartFight follow, each started by the
  // one before. A missing narrative handler or canvas is skipped, so the fight still begins.
  FullStop();
  if (myCamera) myCamera->BlockCamera(true);
  if (canvasController) canvasController->StartSecuence();
  // StartFight clears paused, and a zone still switched on would then start the whole chain again
  // while he stands in it.
  if (BoxCollider* box = zone.object().getComponent<BoxCollider>()) box->setEnabled(false);
  invoke(&PlayerController::DelayNarrative, kNarrativeDelay);
}

void PlayerController::DelayNarrative() {
  if (!narrativeHandler) {
    EndNarrative();
    return;
  }
  // The sequence may finish after the hero is gone, so the callback holds a Ref and tests it
  // instead of using a bare pointer.
  narrativeHandler->StartSecuence([self = Ref<PlayerController>(this)] {
    if (self) self->EndNarrative();
  });
}

void PlayerController::EndNarrative() {
  if (!canvasController) {
    StartFight();
    return;
  }
  canvasController->EndSecuence(
      [self = Ref<PlayerController>(this)] {
        if (self) self->StartFight();
      },
      true, true);
}

void PlayerController::StartFight() {
  if (levelOver_) return;
  if (AudioManager* audio = AudioManager::Instance()) audio->ChangeMusic(bossMusic, true, kBossMusicFade);
  paused = false;
  immune = false;
  // Has to follow the two lines above: if the intro drop is still to come, it pauses him again.
  ExecuteAnimationHero();
  if (boss) {
    boss->Activate([self = Ref<PlayerController>(this)] {
      if (self) self->Win();
    });
  }
  startSpawners.invoke();
}

// --- contacts ---------------------------------------------------------------------------------

bool PlayerController::LandFromIntroDrop(const Collider& other) {
  if (!startAnimHero || !other.onLayer(Layers::Floor)) return false;
  // Makes the landing happen once, as the contact repeats while he stands. He stays paused and
  // jumping until ChangePaused.
  startAnimHero = false;
  if (myCollider) myCollider->setEnabled(true);
  if (animator) animator->setBool("Hero", false);
  if (movieCollider) movieCollider->setEnabled(true);
  startSpawners.invoke();
  if (heroParticle) {
    if (SceneObject* dust = instantiate(heroParticle, transform().position()))
      dust->transform().setLocalScale({1, 1, 1});
  }
  if (myCamera) myCamera->Shake(0.1f, 0.4f);
  Vibrate(1.0f, 0.4f);
  // The landing dust puffs as he touches down, not when the landing animation gives him back.
  if (!floor && smokeParticle2) smokeParticle2->emit(1);
  floor = true;
  return true;
}

void PlayerController::onTriggerStay(Collider& other) {
  // Must come before the paused test, because he is paused for the whole intro drop.
  LandFromIntroDrop(other);
  if (paused) return;
  if (Component* d = DoorOf(other)) door = d;
  // Kills outright, past lives, shield and immunity. Die sets paused, so the next contact stops at
  // the test above.
  if (other.onLayer(Layers::Die)) {
    Die();
    return;
  }
  // Despite its name this layer does not win the level; it starts the boss's introduction.
  if (other.onLayer(Layers::Win)) {
    EnterBossZone(other);
    return;
  }
  if (other.onLayer(Layers::Floor)) TouchFloor();
}

void PlayerController::TouchFloor() {
  // Runs on every step of contact, so the test of floor limits the dust to the moment of touching
  // down.
  if (!floor && smokeParticle2) smokeParticle2->emit(1);
  floor = true;
  if (animator) animator->resetTrigger("JumpLoop");
  const float vy = myRigidbody2D ? myRigidbody2D->velocity().y : 0;
  // Just after take-off his feet can still overlap the floor. Rising at 5 he is far above
  // kLandingSpeed, so jumping stays set and the jump is not ended as it begins.
  if (jumping && vy <= kLandingSpeed) {
    PlaySFX(fallSound);
    jumping = false;
    if (animator) {
      animator->setBool("Jump", false);
      animator->setTrigger("ShootCancel");
    }
    cancelInvoke("DelayJumpDown");
  }
}

void PlayerController::onTriggerExit(Collider& other) {
  if (DoorOf(other)) door = nullptr;
  if (!other.onLayer(Layers::Floor)) return;
  // Cleared even if he still stands on a neighbouring piece of floor; that one's next stay contact
  // sets it again through TouchFloor.
  floor = false;
  crouching = false;
  SetBody(normalOffset, normalSize);
  cancelInvoke("DelayJumpDown");
  // The delay leaves time for such a contact, and cancelling first keeps just one check pending
  // when he crosses several pieces quickly.
  invoke("DelayJumpDown", kLedgeDelay);
}

}  // namespace tarvok
