#pragma once
// Registers the front end's components.

namespace tarvok {
class TypeRegistry;
void registerFrontendTypes(TypeRegistry& registry);
}  // namespace tarvok
