#include "engine/tween/install.h"

#include "engine/host/runtime.h"
#include "engine/tween/tween_system.h"

namespace tarvok::engine {

void installTween(Runtime& runtime) {
  if (runtime.system<TweenSystem>()) return;
  auto& system = runtime.addSystem(std::make_unique<TweenSystem>());
  // Shakes are as repeatable as the rest of a run: their randomness follows the run's seed.
  system.reseed(static_cast<std::uint32_t>(runtime.config().seed * 2654435761u + 0x5eed));
}

}  // namespace tarvok::engine
