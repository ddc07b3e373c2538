#pragma once
// Registers the hero's and the camera's component types.

namespace tarvok {
class TypeRegistry;
void registerPlayerTypes(TypeRegistry& registry);
}  // namespace tarvok
