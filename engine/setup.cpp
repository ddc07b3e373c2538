#include "engine/setup.h"

#include "engine/audio/install.h"
#include "engine/host/runtime.h"
#include "engine/input/install.h"
#include "engine/physics/install.h"
#include "engine/render/install.h"
#include "engine/services/install.h"
#include "engine/store/install.h"
#include "engine/tween/install.h"

namespace tarvok::engine {

void installEngine(Runtime& runtime) {
  // Each module adds one line here: its install function (engine/<module>/install.h).
  installInput(runtime);
  installPhysics(runtime);
  installAudio(runtime);
  installTween(runtime);
  installStore(runtime);
  installGameServices(runtime);
  installRender(runtime);
}

}  // namespace tarvok::engine
