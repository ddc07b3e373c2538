#include "core/game_types.h"

#include "core/int_variable.h"
#include "platform/registry.h"

namespace tarvok {

void registerGameTypes(TypeRegistry& registry) {
  registry.asset<IntVariable>("IntVariable");
}

}  // namespace tarvok
