#pragma once
// What the enemies share: launching a projectile at the hero, playing a sound through the audio
// service, and the red flash of a hit.

#include <vector>

#include "platform/audio.h"
#include "platform/host.h"
#include "platform/sprites.h"
#include "platform/tween.h"

namespace tarvok {

// Creates `projectile` at `from`'s world position, unturned, and starts its Bullet in free
// flight along the unit vector from `origin` to `target` (no direction when the two coincide).
void LaunchAt(const TemplateRef& projectile, const Transform& from, Vec3 origin, Vec3 target);
void PlayEnemySound(const AudioClipRef& clip);
// One of the clips at random (the list must not be empty).
const AudioClipRef& OneOf(const std::vector<AudioClipRef>& clips);
// A hit shows: the sprite turns red and fades back to white over half a second, cutting short a
// flash still running in `flash`, which then holds the new one (bound to the renderer).
void FlashHit(SpriteRenderer& renderer, Tween& flash);
// The sprite's alpha goes to 0 over that many seconds (the tween bound to the sprite).
void FadeOut(SpriteRenderer& sprite, float seconds);

// A beaten walker or thrower: its shadow fades out over kEnemyShadowFade seconds and it goes
// kEnemyRemoveAfter seconds after its death.
inline constexpr float kEnemyShadowFade = 0.5f;
inline constexpr float kEnemyRemoveAfter = 0.7f;
// What a trigger on the Die layer deals an enemy that falls into it: more than any one's lives.
inline constexpr int kDeadlyDamage = 100;

}  // namespace tarvok
