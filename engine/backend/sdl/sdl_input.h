#pragma once
// Gamepads on SDL: the game-controller subsystem, hot plug, buttons, axes and rumble.
//
// The window backend's event pump makes two calls:
//   initSdlInput();                        // once, after SDL_Init
//   handleSdlInputEvent(event, input);     // for every event it polls (returns true if taken)
// Connected gamepads appear in InputState::gamepads; the input system gives them to player 0.

#include <SDL.h>

#include "engine/input/input_state.h"

namespace tarvok::engine {

// Opens SDL's game-controller subsystem. Idempotent; false (with a log line) when it fails, in
// which case the game runs on keyboard and touch alone.
bool initSdlInput();
// Takes the SDL_CONTROLLER* events: a plugged gamepad is opened and added, a pulled one removed,
// buttons and axes update the input state.
bool handleSdlInputEvent(const SDL_Event& event, InputState& input);

}  // namespace tarvok::engine
