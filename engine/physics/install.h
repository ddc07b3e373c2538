#pragma once

namespace tarvok::engine {
class Runtime;
// Registers the body and collider types and adds the physics system.
void installPhysics(Runtime& runtime);
}  // namespace tarvok::engine
