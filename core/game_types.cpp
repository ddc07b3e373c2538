/*
 * Binds the type names used by content to C++ classes, the core types directly and the player,
 * frontend and gameplay UI types through their own functions.
 */
#include "core/game_types.h"

#include "core/audio_manager.h"
#include "core/button_sounds.h"
#include "core/int_variable.h"
#include "core/levels_info.h"
#include "core/options.h"
#include "frontend/frontend_types.h"
#include "gameplay_ui/gameplay_ui_types.h"
#include "platform/registry.h"
#include "player/player_types.h"

namespace tarvok {

void registerGameTypes(TypeRegistry& registry) {
  registry.component<AudioManager>("AudioManager");
  registry.component<SoundOnButton>("SoundOnButton");
  registry.component<ButtonChangeMusic>("ButtonChangeMusic");
  // Types derived from SharedAsset register as assets, those derived from Component as components.
  registry.asset<IntVariable>("IntVariable");
  registry.asset<Options>("Options");
  registry.asset<LevelsInfo>("LevelsInfo");
  registerPlayerTypes(registry);
  registerFrontendTypes(registry);
  registerGameplayUiTypes(registry);
}

}  // namespace tarvok
