#pragma once
// Registers the level props' component types.

namespace tarvok {
class TypeRegistry;
void registerPropTypes(TypeRegistry& registry);
}  // namespace tarvok
