#pragma once
// Registers the touch controls' component types.

namespace tarvok {
class TypeRegistry;
void registerTouchTypes(TypeRegistry& registry);
}  // namespace tarvok
