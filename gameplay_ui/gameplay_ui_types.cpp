/*
 * Makes the HUD, menu, tint and dialogue classes known to the type registry, each under a string
 * equal to its class name.
 */
#include "gameplay_ui/gameplay_ui_types.h"

#include "gameplay_ui/gameplay_canvas_controller.h"
#include "gameplay_ui/gameplay_menu_controller.h"
#include "gameplay_ui/narrative_handler.h"
#include "gameplay_ui/tint_image_effect_script.h"
#include "platform/registry.h"

namespace tarvok {

void registerGameplayUiTypes(TypeRegistry& registry) {
  registry.component<GameplayCanvasController>("GameplayCanvasController");
  registry.component<GameplayMenuController>("GameplayMenuController");
  registry.component<TintImageEffectScript>("TintImageEffectScript");
  registry.component<NarrativeHandler>("NarrativeHandler");
  // Registered through asset, not component, because NarrativeSecuence derives from SharedAsset
  // and is data that a handler points to.
  registry.asset<NarrativeSecuence>("NarrativeSecuence");
}

}  // namespace tarvok
