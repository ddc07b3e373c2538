/*
 * Probes for the floor under the parent each frame and places, scales and fades the shadow by the
 * distance found, relative to the scale and alpha read at creation.
 */
#include "player/ground_shadow.h"

#include <algorithm>

#include "core/names.h"
#include "platform/physics.h"

namespace tarvok {

namespace {
constexpr float kProbeStart = 0.1f;  // above the parent's feet, so that a floor he sinks into a little is found
}

void GroundShadow::onCreate() {
  renderer_ = getComponent<SpriteRenderer>();
  if (renderer_) alpha_ = renderer_->color.a;
  scale_ = transform().localScale();
}

void GroundShadow::frameTick() {
  Transform* parent = transform().parent();
  if (!parent || !renderer_) return;
  const Vec3 feet = parent->position();
  const RaycastHit floor =
      raycast({feet.x, feet.y + kProbeStart}, {0, -1}, maxHeight + kProbeStart, LayerMask().add(Layers::Floor.id()));
  renderer_->setEnabled(static_cast<bool>(floor));
  if (!floor) return;
  // Without the probe's head start, standing gives 0. At a height of 1.5 with the default settings
  // f is 0.5, the scale 0.7 and the alpha 0.65 of its own.
  const float height = std::clamp(floor.distance - kProbeStart, 0.f, maxHeight);
  const float f = maxHeight > 0 ? height / maxHeight : 0;
  const float s = 1 + (smallest - 1) * f;
  transform().setPosition({feet.x, floor.point.y + lift, feet.z});
  transform().setLocalScale({scale_.x * s, scale_.y * s, scale_.z});
  renderer_->color.a = alpha_ * (1 + (faintest - 1) * f);
}

}  // namespace tarvok
