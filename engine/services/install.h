#pragma once
// Installs the local game services: leaderboards.db in the runtime's data folder when it has one.

namespace tarvok::engine {
class Runtime;
void installGameServices(Runtime& runtime);
}  // namespace tarvok::engine
