#pragma once
// What the thrower and the drone share: launching a projectile at the hero, and playing a sound
// through the audio service.

#include "platform/audio.h"
#include "platform/host.h"

namespace tarvok {

// Creates `projectile` at `from`'s world position, unturned, and starts its Bullet in free
// flight along the unit vector from `origin` to `target` (no direction when the two coincide).
void LaunchAt(const TemplateRef& projectile, const Transform& from, Vec3 origin, Vec3 target);
void PlayEnemySound(const AudioClipRef& clip);

}  // namespace tarvok
