#pragma once
// The touch controls' colour fades: every control tints its image white and changes only its
// alpha, on unscaled time, so the fades run while the game is paused.

#include "core/options.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace tarvok {

// Fades the image to white at this alpha, replacing the fade that `running` holds. A duration of
// 0 sets the alpha at once.
inline void FadeControl(Image& image, Tween& running, float alpha, float duration) {
  const Color white{1, 1, 1, alpha};
  // Already there: a drag asks for the pressed look on every move.
  if (image.color == white && !running.active()) return;
  running.kill();
  if (duration <= 0) {
    image.color = white;
    return;
  }
  running = tweenColor(image, white, duration).setUnscaled();
}

// The opacity setting, or full opacity when the control has no settings asset.
inline float ControlOpacity(const Options* options) { return options ? options->opacity : 1.0f; }

}  // namespace tarvok
