/*
 * Binds the touch component classes to their names in the type registry.
 */
#include "touch/touch_types.h"

#include "platform/registry.h"
#include "touch/button_handler.h"
#include "touch/joystick.h"
#include "touch/joystick_reposition.h"
#include "touch/left_handed_control.h"
#include "touch/touch_controls_visibility.h"

namespace tarvok {

// The header only forward-declares TypeRegistry; the template calls need its full definition and
// those of the components, hence the includes here.
void registerTouchTypes(TypeRegistry& registry) {
  registry.component<Joystick>("Joystick");
  registry.component<ButtonHandler>("ButtonHandler");
  registry.component<JoystickReposition>("JoystickReposition");
  registry.component<LeftHandedControl>("LeftHandedControl");
  registry.component<TouchControlsVisibility>("TouchControlsVisibility");
}

}  // namespace tarvok
