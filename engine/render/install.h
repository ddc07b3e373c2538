#pragma once
// The drawing module: sprite renderers, masks, cameras, animators, clip players, particle
// emitters, materials, the "sprite", "spriteclip" and "animator" resources and the drawing system.

namespace tarvok::engine {
class Runtime;
void installRender(Runtime& runtime);
}  // namespace tarvok::engine
