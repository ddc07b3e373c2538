#pragma once
// Installs the settings store: opened as settings.db in the runtime's data folder when it has one,
// in memory otherwise.

namespace tarvok::engine {
class Runtime;
void installStore(Runtime& runtime);
}  // namespace tarvok::engine
