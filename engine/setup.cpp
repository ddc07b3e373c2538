#include "engine/setup.h"

#include "engine/host/runtime.h"
#include "engine/tween/install.h"

namespace tarvok::engine {

void installEngine(Runtime& runtime) {
  // Each module adds one line here: its install function (engine/<module>/install.h).
  installTween(runtime);
}

}  // namespace tarvok::engine
