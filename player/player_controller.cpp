#include "player/player_controller.h"

#include <cmath>
#include <limits>

#include "core/audio_manager.h"
#include "core/names.h"
#include "platform/application.h"
#include "platform/touch.h"
#include "player/camera_controller.h"

namespace tarvok {

std::vector<PlayerController::ElementsNear> PlayerController::elementsNear;

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kLandingSpeed = 0.1f;  // rising faster than this through a floor is no landing
constexpr float kLedgeDelay = 0.05f;   // seconds before walking off a ledge becomes a fall
constexpr float kIntroDropHeight = 4;  // units above his place the hero starts the drop
constexpr float kPointerRange = 3;     // the pointer hides when its target is this close

}  // namespace

void PlayerController::describe(TypeBuilder<PlayerController>& t) {
  TARVOK_FIELDS(t, bullet, gunTransform, fireBackForce, speed, jumpForce, backForce, immuneTime, blinkTime, blinkAmount,
                startAnimHero, movieCollider, heroParticle, smokeParticle, smokeParticle2, punchCollider, crouchOffset,
                crouchSize, normalOffset, normalSize, startLives, lives, animator, positionGunMatrix, options, score);
  TARVOK_STATE(t, lookingRight, floor, jumping, crouching, punching, paused, haveGun, movementBlocked);
  TARVOK_FIELDS(t, inputPlayerID, music, bossMusic, winMusic, dieMusic, shootSound, ouchSound, heroSound, jumpSound,
                punchSound, fallSound, shadow, boxesMarker, boxesSprite, heartSprite, shieldSprite, citizenSprite,
                shieldAnimator);
  TARVOK_STATE(t, haveShield, immune, damaged);
  TARVOK_METHODS(t, ExecuteAnimationHero, NormalGravity, ChangePaused, SmokeParticle, FullStop, RecoverFromStop,
                 DelayJumpDown);
}

// --- input ------------------------------------------------------------------------------------

bool PlayerController::Left() const {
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
  lookingRight = true;
  if (startAnimHero) {
    if (options) options->savedTime = 0;
    transform().setPosition(transform().position() + Vec3(0, kIntroDropHeight, 0));
    if (myRigidbody2D) {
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
    animator->resetTrigger("JumpDown");
    animator->setTrigger("JumpLoop");
    animator->setBool("Jump", true);
  }
  if (jumpFor == 0) return;
  if (sound) PlaySFX(sound);
  if (myRigidbody2D) {
    myRigidbody2D->setVelocity({0, 0});
    myRigidbody2D->addForce({0, jumpFor}, ForceMode::Impulse);
  }
}

void PlayerController::ExecuteAnimationHero() {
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
  paused = false;
  immune = false;
  ExecuteAnimationHero();
}

void PlayerController::DelayJumpDown() {
  if (jumping || damaged || !myRigidbody2D || myRigidbody2D->velocity().y >= 0) return;
  jumping = true;
  if (animator) {
    animator->setBool("Jump", true);
    animator->play("JumpDown");
  }
}

void PlayerController::Vibrate(float seconds) {
  if (!options || !options->vibration || !inputPlayer) return;
  for (Gamepad* pad : inputPlayer->gamepads()) {
    if (!pad->supportsVibration()) continue;
    pad->setVibration(0, 1.0f, seconds);
    pad->setVibration(1, 1.0f, seconds);
  }
}

void PlayerController::SetBody(Vec2 offset, Vec2 size) {
  if (!myCollider) return;
  myCollider->setOffset(offset);
  myCollider->setSize(size);
}

// --- frame tick -------------------------------------------------------------------------------

void PlayerController::frameTick() {
  if (paused || app().timeScale() == 0) return;
  UpdatePointer();
  if (!EnterDoor()) return;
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
    if (std::isfinite(nearest)) break;
  }
  const Vec2 v = target - origin;
  if (!std::isfinite(nearest) || glm::length(v) <= kPointerRange) {
    boxesMarkerGO->setActive(false);
    return;
  }
  const Vec2 dir = v / nearest;
  boxesMarker->setPosition({origin.x + dir.x, origin.y + dir.y, 0});
  // Forward (+z) along the direction: a quarter turn about y takes +z to +x, the turn about z
  // then aims it. The arrow's own child turns back about y so that it faces the camera.
  const float angle = std::atan2(dir.y, dir.x) * 180.f / kPi;
  boxesMarker->setRotation(quatFromEuler({0, 0, angle}) * quatFromEuler({0, 90, 0}));
  if (boxesMarkerSprite) {
    const SpriteRef* sprites[] = {&boxesSprite, &heartSprite, &shieldSprite, &citizenSprite};
    boxesMarkerSprite->sprite = *sprites[kind];
  }
  boxesMarkerGO->setActive(true);
}

bool PlayerController::EnterDoor() {
  if (!(Up() && floor && door)) return true;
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
    if (lookingRight) mirrorDust(kPi);
    lookingRight = false;
  } else if (Right() && !movementBlocked) {
    if (animator) animator->setBool("Run", true);
    setVelocityX(speed);
    if (mySpriteRenderer) mySpriteRenderer->flipX = false;
    punchSide(true);
    if (!lookingRight) mirrorDust(0);
    lookingRight = true;
  } else {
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
  animator->setBool("Down", jumping && Down());
}

void PlayerController::FallStep() {
  if (!jumping || !myRigidbody2D || myRigidbody2D->velocity().y >= 0) return;
  if (animator) {
    animator->resetTrigger("JumpLoop");
    animator->setTrigger("JumpDown");
  }
}

// --- contacts ---------------------------------------------------------------------------------

bool PlayerController::LandFromIntroDrop(const Collider& other) {
  if (!startAnimHero || !other.onLayer(Layers::Floor)) return false;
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
  Vibrate(0.4f);
  return true;
}

void PlayerController::onTriggerStay(Collider& other) {
  LandFromIntroDrop(other);
  if (paused) return;
  // Doors, deadly zones and the boss-arena zone join here, ahead of the floor.
  if (other.onLayer(Layers::Floor)) TouchFloor();
}

void PlayerController::TouchFloor() {
  if (!floor && smokeParticle2) smokeParticle2->emit(1);
  floor = true;
  if (animator) animator->resetTrigger("JumpLoop");
  const float vy = myRigidbody2D ? myRigidbody2D->velocity().y : 0;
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
  if (!other.onLayer(Layers::Floor)) return;
  floor = false;
  crouching = false;
  SetBody(normalOffset, normalSize);
  cancelInvoke("DelayJumpDown");
  invoke("DelayJumpDown", kLedgeDelay);
}

}  // namespace tarvok
