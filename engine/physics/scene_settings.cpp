// What physics reads from a scene file's "settings", checked before the scene is built into the
// game: a broken or out-of-range gravity refuses the file.

#include <cmath>

#include <fmt/format.h>

#include "engine/physics/limits.h"
#include "engine/physics/physics_system.h"
#include "platform/parse.h"

namespace tarvok::engine {

void PhysicsSystem::checkSceneSettings(const Json& settings) const {
  if (!settings.is_object() || !settings.contains("gravity")) return;
  const Json& g = settings["gravity"];
  const float limit = physics_limits::kMaxGravity;
  auto fits = [&](const Json& v) { return v.is_number() && std::abs(v.get<double>()) <= limit; };
  if (!g.is_array() || g.size() != 2 || !fits(g[0]) || !fits(g[1]))
    throw ContentError(
        fmt::format("a gravity [x, y] with parts from {:g} to {:g}, got {}", -limit, limit, jsonExcerpt(g)))
        .within("gravity");
}

}  // namespace tarvok::engine
