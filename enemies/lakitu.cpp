/*
 * Drives the drone from engine callbacks plus one repeating call: onStart finds the hero's
 * controller and starts the Atack timer, frameTick moves the drone. Both frameTick and Atack go
 * quiet once the shared flag die is set, by TakeDamage or by Stop. The timer is not cancelled at
 * that point, so Atack has to test the flag itself.
 */
#include "enemies/lakitu.h"

#include <algorithm>
#include <string>

#include "enemies/launch.h"
#include "platform/application.h"
#include "platform/sprites.h"
#include "player/player_controller.h"

namespace tarvok {

namespace {
// A repeating delayed call needs a period.
void CheckRate(const Lakitu& l) {
  if (l.atackRateTime <= 0) throw ContentError("an atackRateTime above 0 seconds", "/atackRateTime");
}
}  // namespace

void Lakitu::describe(TypeBuilder<Lakitu>& t) {
  TARVOK_FIELDS(t, playerTransform, xDistance, speed, atackRateTime, objectToLaunch, launchPosition, angle, atackSound,
                dieSound, appearSound, droneSourceSound, points, pointsText, score);
  TARVOK_STATE(t, die);
  TARVOK_METHODS(t, Atack, DestroyGO);
  t.check(&CheckRate);
}

void Lakitu::onStart() {
  myTransform = &transform();
  if (playerTransform) playerController = playerTransform->object().getComponent<PlayerController>();
  invokeRepeating(&Lakitu::Atack, atackRateTime, atackRateTime);
}

void Lakitu::frameTick() {
  if (die || !playerTransform) return;
  const Vec3 here = transform().position();
  const float heroX = playerTransform->position().x;
  const bool heroLooksRight = !playerController || playerController->lookingRight;
  // With the hero at x 10 and xDistance 3, the target is 7 while he looks right and 13 while he
  // looks left.
  const Vec3 target{heroLooksRight ? heroX - xDistance : heroX + xDistance, here.y, here.z};
  // Speed is a share of the remaining gap per second, so the drone slows as it closes in: speed 2
  // over 0.1 s covers 20% of it. The clamp stops a long frame from overshooting.
  const float k = std::clamp(speed * app().deltaTime(), 0.f, 1.f);
  transform().setPosition(here + (target - here) * k);
}

void Lakitu::Atack() {
  if (die || !playerTransform) return;  // frozen, destroyed, or nobody to drop on
  PlayEnemySound(atackSound);
  if (launchPosition) LaunchAt(objectToLaunch, *launchPosition, transform().position(), playerTransform->position());
}

void Lakitu::onBecameVisible() { PlayEnemySound(appearSound); }

bool Lakitu::TakeDamage(int) {
  // Later hits end here, so points are added once.
  if (die) return true;
  die = true;
  PlayEnemySound(dieSound);
  if (Animator* animator = getComponent<Animator>()) animator->setTrigger("Destroy");
  if (score) score->value += points;
  if (pointsText) {
    pointsText->setText("+" + std::to_string(points));
    pointsText->object().setActive(true);
  }
  return true;
}

void Lakitu::DestroyGO() { destroy(object()); }

}  // namespace tarvok
