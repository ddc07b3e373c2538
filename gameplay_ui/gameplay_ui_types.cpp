#include "gameplay_ui/gameplay_ui_types.h"

#include "gameplay_ui/tint_image_effect_script.h"
#include "platform/registry.h"

namespace tarvok {

void registerGameplayUiTypes(TypeRegistry& registry) {
  registry.component<TintImageEffectScript>("TintImageEffectScript");
}

}  // namespace tarvok
