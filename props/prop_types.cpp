#include "props/prop_types.h"

#include "platform/registry.h"
#include "props/take_gun.h"

namespace tarvok {

void registerPropTypes(TypeRegistry& registry) { registry.component<TakeGun>("TakeGun"); }

}  // namespace tarvok
