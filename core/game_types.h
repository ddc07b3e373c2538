#pragma once
// Registers every game component and shared-asset type with the content loader's registry.

namespace tarvok {
class TypeRegistry;
void registerGameTypes(TypeRegistry& registry);
}  // namespace tarvok
