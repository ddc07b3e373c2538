#pragma once

namespace tarvok {
class TypeRegistry;
// The in-level presentation: HUD, flow screens, tints, dialogue.
void registerGameplayUiTypes(TypeRegistry& registry);
}  // namespace tarvok
