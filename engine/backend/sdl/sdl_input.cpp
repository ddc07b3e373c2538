/*
 * Keeps InputState::gamepads in step with SDL's game-controller events. A plug event goes to
 * addGamepad, which opens the controller and stores its name and an SdlGamepad under the joystick
 * instance id; later button, axis and unplug events find the entry by that id. The SdlGamepad owns
 * the SDL handle and closes it when the last shared pointer to it goes.
 */
#include "engine/backend/sdl/sdl_input.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/input/gamepad_device.h"
#include "platform/log.h"

namespace tarvok::engine {

namespace {

// Owns one open SDL game controller.
class SdlGamepad : public GamepadDevice {
 public:
  // Takes over the handle: the destructor closes it, so the caller must not.
  explicit SdlGamepad(SDL_GameController* controller) : controller_(controller) {}
  ~SdlGamepad() override {
    // After SDL_Quit the subsystem has closed it already.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_GameControllerClose(controller_);
  }
  // A copy would close the same handle a second time.
  SdlGamepad(const SdlGamepad&) = delete;
  SdlGamepad& operator=(const SdlGamepad&) = delete;

  bool supportsRumble() const override { return SDL_GameControllerHasRumble(controller_) == SDL_TRUE; }
  void rumble(float low, float high, float seconds) override {
    // Maps 0..1 onto SDL's 16-bit motor strength, clamping first so the cast cannot wrap: 0.5
    // gives 32768, and 1.5 gives 65535 like 1.0.
    auto level = [](float v) { return static_cast<Uint16>(std::lround(std::clamp(v, 0.0f, 1.0f) * 0xFFFF)); };
    // Seconds to milliseconds, 0.25 giving 250; a negative time counts as 0 instead of wrapping to
    // a huge unsigned one.
    const auto ms = static_cast<Uint32>(std::lround(std::max(seconds, 0.0f) * 1000));
    if (SDL_GameControllerRumble(controller_, level(low), level(high), ms) != 0) {
      logWarning("input", "gamepad rumble failed: {}", SDL_GetError());
    }
  }

 private:
  SDL_GameController* controller_;
};

void addGamepad(int deviceIndex, InputState& input) {
  SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
  if (!controller) {
    logWarning("input", "a gamepad could not be opened: {}", SDL_GetError());
    return;
  }
  // The device index is only good for opening; the later events carry the instance id, so that is
  // the key.
  const int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
  if (input.gamepads.contains(id)) {
    SDL_GameControllerClose(controller);  // opened twice: drop our extra reference
    return;
  }
  GamepadInput& pad = input.gamepads[id];
  const char* name = SDL_GameControllerName(controller);
  // SDL may know no name and return null, which a string cannot be built from.
  pad.name = name ? name : "Gamepad";
  pad.device = std::make_shared<SdlGamepad>(controller);
}

}  // namespace

bool initSdlInput() {
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return true;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    logWarning("input", "no gamepad support ({}); keyboard and touch still work", SDL_GetError());
    return false;
  }
  return true;
}

bool handleSdlInputEvent(const SDL_Event& event, InputState& input) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      // Here `which` is a device index, while in the other controller events below it is an
      // instance id.
      addGamepad(event.cdevice.which, input);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      input.gamepads.erase(event.cdevice.which);
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      auto it = input.gamepads.find(event.cbutton.which);
      const char* name =
          SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(event.cbutton.button));
      // Looked up with find, so a late event for a removed pad does not create an empty entry. The
      // name is null for a button SDL has no string for.
      if (it != input.gamepads.end() && name) {
        InputState::press(it->second.buttons[name], event.type == SDL_CONTROLLERBUTTONDOWN);
      }
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      auto it = input.gamepads.find(event.caxis.which);
      const char* name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(event.caxis.axis));
      if (it != input.gamepads.end() && name) {
        // The raw range is lopsided: 32767 gives 1.0, but -32768 gives slightly under -1, which
        // the clamp brings back.
        it->second.axes[name] = std::clamp(static_cast<float>(event.caxis.value) / 32767.0f, -1.0f, 1.0f);
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace tarvok::engine
