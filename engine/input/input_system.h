#pragma once
// The input system: at frame step 1 it turns the raw input state (keys, gamepads, scripted
// values) into the input players' actions and feeds the touch registry, through the input map.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/host/runtime.h"
#include "engine/input/input_map.h"
#include "engine/input/input_state.h"

namespace tarvok::engine {

class InputSystem : public System {
 public:
  // Starts with fresh players and an empty touch registry.
  explicit InputSystem(InputMap map = {});
  ~InputSystem() override;

  void readInput(const InputState& input, float unscaledDeltaTime) override { update(input, unscaledDeltaTime); }
  // One frame's input: gamepads joined or gone, vibration timers, actions, touch names.
  void update(const InputState& input, float unscaledDeltaTime);

  // Pointer events (mouse and fingers) go to the UI from here, inside frame step 1 and before the
  // touch registry rolls over: an on-screen control touched in this frame's input is read by this
  // frame's ticks.
  using PointerRouter = std::function<void(const std::vector<PointerEvent>& events)>;
  void setPointerRouter(PointerRouter router) { pointerRouter_ = std::move(router); }
  bool routesPointers() const { return static_cast<bool>(pointerRouter_); }

  const InputMap& map() const { return map_; }
  void setMap(InputMap map);

  const char* dumpName() const override { return "input"; }
  Json dump() const override;

 private:
  InputMap map_;
  PointerRouter pointerRouter_;
  std::map<std::string, bool, std::less<>> touchHeld_;    // per map-fed touch button: held last frame
  std::map<std::string, float, std::less<>> touchValue_;  // per map-fed touch axis: value last written
};

// Forgets what every player knows (actions, gamepads, last controller); the players themselves
// stay, so references to them remain valid.
void resetInputPlayers();

}  // namespace tarvok::engine
