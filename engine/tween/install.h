#pragma once
// The tweening module: adds the tween system to a runtime.

namespace tarvok::engine {
class Runtime;
void installTween(Runtime& runtime);
}  // namespace tarvok::engine
