/*
 * Registers the front end's component classes with the type registry in one pass, pairing each C++
 * type with a name in text; the registry is passed in, and nothing is kept here.
 */
#include "frontend/frontend_types.h"

#include "frontend/decorations.h"
#include "frontend/menu_controller.h"
#include "frontend/screen.h"
#include "frontend/settings_screen.h"
#include "frontend/world_map.h"
#include "platform/registry.h"

namespace tarvok {

// A class that is missing from this list is not registered by this function. The name is a
// separate literal from the template argument, so renaming a class does not change its registered
// name.
void registerFrontendTypes(TypeRegistry& registry) {
  registry.component<Screen>("Screen");
  registry.component<AnimationEvent>("AnimationEvent");
  registry.component<MenuController>("MenuController");
  registry.component<ScreenButton>("ScreenButton");
  registry.component<MainPanelButtons>("MainPanelButtons");
  registry.component<IntroSounds>("IntroSounds");
  registry.component<PlayerWorld>("PlayerWorld");
  registry.component<ChangeLevelNameOnSelected>("ChangeLevelNameOnSelected");
  registry.component<LeaderboardsButton>("LeaderboardsButton");
  registry.component<InitOptions>("InitOptions");
  registry.component<ImageByPlatform>("ImageByPlatform");
  registry.component<BackMenuMovement>("BackMenuMovement");
  registry.component<RotateBackground>("RotateBackground");
  registry.component<DisableAllLights>("DisableAllLights");
  registry.component<ChangeFocusOnHighlightWithMouse>("ChangeFocusOnHighlightWithMouse");
  registry.component<OpenURL>("OpenURL");
}

}  // namespace tarvok
