#pragma once
// Registers the enemies' component types.

namespace tarvok {
class TypeRegistry;
void registerEnemyTypes(TypeRegistry& registry);
}  // namespace tarvok
