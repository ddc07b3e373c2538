#include "engine/setup.h"

#include "engine/host/runtime.h"
#include "engine/render/install.h"

namespace tarvok::engine {

void installEngine(Runtime& runtime) {
  // Each module adds one line here: its install function (engine/<module>/install.h).
  installRender(runtime);
}

}  // namespace tarvok::engine
