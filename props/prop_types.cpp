/*
 * Ties each level prop's component class to the string name the registry files it under; here
 * every string equals its class name.
 */
#include "props/prop_types.h"

#include "platform/registry.h"
#include "props/box.h"
#include "props/citizen.h"
#include "props/door.h"
#include "props/glass_ceiling.h"
#include "props/papers_vfx.h"
#include "props/pickups.h"
#include "props/pidgeon.h"
#include "props/platform_move_physics.h"
#include "props/street_props.h"
#include "props/sunshade.h"
#include "props/take_gun.h"

namespace tarvok {

// Pickup has no entry because it is abstract; its concrete forms Heart and Shield are listed
// instead. A new prop needs its header included above and a line here, where the template argument
// picks the class.
void registerPropTypes(TypeRegistry& registry) {
  registry.component<TakeGun>("TakeGun");
  registry.component<Box>("Box");
  registry.component<Heart>("Heart");
  registry.component<Shield>("Shield");
  registry.component<GlassCeiling>("GlassCeiling");
  registry.component<Drum>("Drum");
  registry.component<FarolaLight>("FarolaLight");
  registry.component<Citizen>("Citizen");
  registry.component<Pidgeon>("Pidgeon");
  registry.component<PapersVFX>("PapersVFX");
  registry.component<AirMachine>("AirMachine");
  registry.component<ShowArrow>("ShowArrow");
  registry.component<Door>("Door");
  registry.component<Autodestroy>("Autodestroy");
  registry.component<Sunshade>("Sunshade");
  registry.component<PlatformMovePhysics>("PlatformMovePhysics");
}

}  // namespace tarvok
