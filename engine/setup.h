#pragma once
// Installs every engine module into a runtime: component types, resource kinds and systems.

namespace tarvok::engine {
class Runtime;
void installEngine(Runtime& runtime);
}  // namespace tarvok::engine
