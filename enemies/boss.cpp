#include "enemies/boss.h"

#include <stdexcept>

#include "core/audio_manager.h"
#include "enemies/launch.h"
#include "gameplay_ui/narrative_handler.h"
#include "platform/application.h"
#include "player/bullet.h"
#include "player/player_controller.h"

namespace tarvok {

namespace {
constexpr float kClosingDelay = 2;      // real seconds from the defeat to the closing dialogue
constexpr float kDeafDialogueTime = 1;  // real seconds the closing dialogue ignores confirm and cancel
constexpr float kBossShadowFade = 0.7f;
constexpr float kBossRemoveAfter = 0.9f;  // seconds from the death animation until the boss goes
}  // namespace

void Boss::describe(TypeBuilder<Boss>& t) {
  TARVOK_FIELDS(t, spriteAnimator, spriteRenderer, lives, shadow, dieSound, beardParticle, narrativeHandler, spawners,
                playerController);
  TARVOK_STATE(t, die, active, atacking);
  TARVOK_FIELDS(t, delayAtackTime, blastSpawn, blastPrefab, blastSound, chainHead, chainBody, chainBodyCollider,
                chainDistance, chainTime, chainSound, chargeDistance, leftReference, rightReference, chargeTime,
                chargeSound, laughSound, damageSound, left);
  TARVOK_STATE(t, pointer, inmune);
  TARVOK_METHODS(t, StartCharge, StartBlast, StartChain, EndCharge, EndBlast, MidChain, EndChain, AtackWait,
                 DieAnimation);
}

void Boss::onCreate() {
  myTransform = &transform();
  if (chainHead) chainGO = &chainHead->object();
  myCollider = getComponent<Collider>();
  myRigidbody2D = getComponent<PhysicsBody>();
}

void Boss::PlaySFX(const AudioClipRef& clip) const {
  if (!clip) return;
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySFX(clip);
}

void Boss::Activate(std::function<void()> action) {
  myAction = std::move(action);
  active = true;
  PlaySFX(laughSound);
}

void Boss::Stop() {
  throw std::logic_error("Boss::Stop: a boss cannot be frozen; spawners freeze only the enemies they created");
}

// --- the attack cycle ---------------------------------------------------------------------------

void Boss::frameTick() {
  if (die || !active || atacking) return;
  atacking = true;
  if (pointer % 3 == 0) {
    StartCharge();
  } else if (app().random().range(0, 100) >= 50) {
    StartChain();
  } else {
    StartBlast();
  }
  ++pointer;
}

void Boss::StartCharge() {
  inmune = true;
  PlaySFX(chargeSound);
  if (spriteAnimator) spriteAnimator->setBool("charge", true);
}

void Boss::EndCharge() {
  const Ref<Transform>& end = left ? rightReference : leftReference;
  const float target = end ? end->position().x : transform().position().x;
  t1 = tweenMoveX(transform(), target, chargeTime).setEase(Ease::Linear).onComplete([this] {
    left = !left;
    // Now at the left end it faces right, at the right end left.
    transform().setLocalEulerAngles({0, left ? 180.f : 0.f, 0});
    if (spriteAnimator) spriteAnimator->setBool("charge", false);
    inmune = false;
    invoke(&Boss::AtackWait, delayAtackTime);
  });
}

void Boss::StartBlast() {
  PlaySFX(blastSound);
  if (spriteAnimator) spriteAnimator->setTrigger("blast");
}

void Boss::EndBlast() {
  const Vec3 at = blastSpawn ? blastSpawn->position() : transform().position();
  if (SceneObject* blast = instantiate(blastPrefab, at)) {
    if (Bullet* bullet = blast->getComponent<Bullet>()) bullet->Init(left, false, false);
  }
  invoke(&Boss::AtackWait, delayAtackTime);
}

void Boss::StartChain() {
  PlaySFX(chainSound);
  if (spriteAnimator) spriteAnimator->setBool("chain", true);
}

void Boss::MidChain() {
  if (chainGO) chainGO->setActive(true);
  auto record = std::make_shared<ChainTween>();
  record->boss = this;
  if (chainBody) record->size = chainBody->size;
  if (chainBodyCollider) {
    record->sizeC = chainBodyCollider->size();
    record->offsetC = chainBodyCollider->offset();
  }
  ChainTweens(record, 1);
  invoke(&Boss::EndChain, chainTime);
}

// The four tweens of one half of a throw: out (sign 1) or back (sign -1). Each starts from the
// values as they are now, so a whole throw ends where it began.
void Boss::ChainTweens(const std::shared_ptr<ChainTween>& record, float sign) {
  const float d = chainDistance * sign;
  const float h = chainTime * 0.5f;
  ChainTween* r = record.get();
  if (chainBody) {
    SpriteRenderer* body = chainBody.get();
    const Vec2 drawn = body->size;
    t1 = tween([record] { return record->size.x; },
               [r, body](float x) {
                 r->size.x = x;
                 body->size = r->size;
               },
               drawn.x + d, h)
             .bindTo(*body);
  }
  if (chainBodyCollider) {
    BoxCollider* collider = chainBodyCollider.get();
    t2 = tween([record] { return record->sizeC.x; },
               [r, collider](float x) {
                 r->sizeC.x = x;
                 collider->setSize(r->sizeC);
               },
               collider->size().x + d, h)
             .bindTo(*collider);
    t3 = tween([record] { return record->offsetC.x; },
               [r, collider](float x) {
                 r->offsetC.x = x;
                 collider->setOffset(r->offsetC);
               },
               collider->offset().x + d * 0.5f, h)
             .bindTo(*collider);
  }
  if (chainHead) {
    t4 = tweenLocalMoveX(*chainHead, chainHead->localPosition().x - d, h);
    if (sign > 0) {
      t4.onComplete([record] {
        if (Boss* boss = record->boss.get()) boss->ChainTweens(record, -1);
      });
    }
  }
}

void Boss::EndChain() {
  if (chainGO) chainGO->setActive(false);
  if (spriteAnimator) spriteAnimator->setBool("chain", false);
  invoke(&Boss::AtackWait, delayAtackTime);
}

// --- hits and the end ---------------------------------------------------------------------------

bool Boss::TakeDamage(int damage) {
  // A beaten boss is not beaten again by a second blow of the same physics step.
  if (!active || inmune || die) return false;
  lives -= damage;
  if (lives > 0) {
    if (!damageSound.empty())
      PlaySFX(damageSound[std::size_t(app().random().range(0, static_cast<int>(damageSound.size())))]);
    if (spriteRenderer) {
      FlashHit(*spriteRenderer, t);
    }
    return true;
  }
  Defeat();
  return true;
}

void Boss::Defeat() {
  die = true;
  if (myRigidbody2D) myRigidbody2D->setGravityScale(0);
  if (myCollider) myCollider->setEnabled(false);
  if (spriteAnimator) {
    spriteAnimator->setBool("charge", false);
    spriteAnimator->setBool("chain", false);
    spriteAnimator->play("Idle");
  }
  if (chainGO) chainGO->setActive(false);
  for (Tween* tw : {&t1, &t2, &t3, &t4}) tw->kill();
  if (playerController) playerController->FullStop();
  delayedCall(kClosingDelay,
              [self = Ref<Boss>(this)] {
                if (self) self->ClosingDialogue();
              })
      .setUnscaled()
      .bindTo(*this);
  for (const Ref<EnemySpawner>& spawner : spawners) {
    if (spawner) spawner->Stop();
  }
}

void Boss::ClosingDialogue() {
  // A hero who died before the last blow landed has his lose screen: no closing dialogue over it.
  if (playerController && playerController->outcomeReached()) return;
  if (!narrativeHandler) {
    DieAnimation();
    return;
  }
  NarrativeHandler* handler = narrativeHandler.get();
  handler->StartSecuence([self = Ref<Boss>(this)] {
    if (self) self->DieAnimation();
  });
  // The first second of the dialogue is deaf to confirm and cancel, so that the blow that won the
  // fight does not skip it. A dialogue that ended at once stays ended.
  if (!handler->started) return;
  handler->started = false;
  delayedCall(kDeafDialogueTime,
              [handler = Ref<NarrativeHandler>(handler)] {
                if (handler) handler->started = true;
              })
      .setUnscaled()
      .bindTo(*handler);
}

void Boss::DieAnimation() {
  if (spriteAnimator) spriteAnimator->setTrigger("die");
  if (beardParticle) {
    beardParticle->transform().setParent(nullptr, true);
    beardParticle->play();
  }
  PlaySFX(dieSound);
  if (shadow) FadeOut(*shadow, kBossShadowFade);
  if (myAction) myAction();
  destroy(object(), kBossRemoveAfter);
}

}  // namespace tarvok
