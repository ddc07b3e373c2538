/*
 * Fills a runtime by running the modules' install functions in turn, then links two of the
 * installed systems: a drawer registered with the render system asks physics for its outlines each
 * time it runs.
 */
#include "engine/setup.h"

#include "engine/audio/install.h"
#include "engine/host/runtime.h"
#include "engine/input/install.h"
#include "engine/physics/install.h"
#include "engine/physics/physics_system.h"
#include "engine/render/install.h"
#include "engine/render/render_system.h"
#include "engine/services/install.h"
#include "engine/store/install.h"
#include "engine/tween/install.h"
#include "platform/physics.h"

namespace tarvok::engine {

namespace {
// The debug overlay (F3) shows every collider: solids in cyan, trigger areas in green.
void drawColliderOutlines(RenderSystem& render, PhysicsSystem& physics) {
  // The vector lives in the closure, so its storage is reused from one call to the next; `physics`
  // is held by reference and must outlive the drawer.
  render.addDebugDrawer([&physics, outlines = std::vector<PhysicsSystem::Outline>()](DebugDraw& draw) mutable {
    outlines.clear();
    physics.outlines(outlines);
    for (const auto& o : outlines) {
      const Color color = o.collider && o.collider->isTrigger() ? Color{0.3f, 1, 0.3f, 0.9f} : Color{0.2f, 0.9f, 1, 0.9f};
      if (o.circle) {
        draw.circle(o.center, o.radius, color);
        continue;
      }
      // The modulo closes the shape: with 4 points the last edge runs from 3 to (3 + 1) % 4 = 0.
      for (int i = 0; i < o.count; ++i) draw.line(o.points[i], o.points[(i + 1) % o.count], color);
    }
  });
}
}  // namespace

void installEngine(Runtime& runtime) {
  // Each module adds one line here: its install function (engine/<module>/install.h).
  installInput(runtime);
  installPhysics(runtime);
  installAudio(runtime);
  installTween(runtime);
  installStore(runtime);
  installGameServices(runtime);
  installRender(runtime);
  if (auto* render = runtime.system<RenderSystem>(); render && runtime.system<PhysicsSystem>())
    drawColliderOutlines(*render, *runtime.system<PhysicsSystem>());
}

}  // namespace tarvok::engine
