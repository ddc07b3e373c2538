/*
 * Stateless helpers that enemy code calls for shots, sounds and sprite effects. The tweens started
 * here outlive the call and write through a raw sprite pointer, which is why each one is bound to
 * its sprite.
 */
#include "enemies/launch.h"

#include <cmath>

#include "core/audio_manager.h"
#include "platform/application.h"
#include "player/bullet.h"

namespace tarvok {

void LaunchAt(const TemplateRef& projectile, const Transform& from, Vec3 origin, Vec3 target) {
  if (!projectile) return;
  SceneObject* shot = instantiate(projectile, from.position());
  if (!shot) return;
  // Only x and y count. From (0, 0) to (3, 4) the length is 5 and the direction (0.6, 0.8).
  const Vec2 v{target.x - origin.x, target.y - origin.y};
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  // A hero standing exactly on the launcher gives no direction: the projectile stays put rather
  // than fly along a vector of NaNs.
  const Vec2 d = length > 0 ? v / length : Vec2{0, 0};
  if (Bullet* bullet = shot->getComponent<Bullet>()) bullet->Init(false, false, false, d);
}

void PlayEnemySound(const AudioClipRef& clip) {
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySFX(clip);
}

const AudioClipRef& OneOf(const std::vector<AudioClipRef>& clips) {
  return clips[std::size_t(app().random().range(0, static_cast<int>(clips.size())))];
}

void FlashHit(SpriteRenderer& renderer, Tween& flash) {
  constexpr float kFlashTime = 0.5f;
  SpriteRenderer* r = &renderer;
  r->color = Color{1, 0, 0, 1};
  // The earlier flash has to end first, or two tweens would write the same colour.
  flash.kill();
  flash = tween([r] { return r->color; }, [r](Color c) { r->color = c; }, Color{1, 1, 1, 1}, kFlashTime);
  flash.bindTo(*r);
}

void FadeOut(SpriteRenderer& sprite, float seconds) {
  SpriteRenderer* s = &sprite;
  tweenValue(s->color.a, 0, seconds, [s](float a) { s->color.a = a; }).bindTo(*s);
}

}  // namespace tarvok
