#pragma once
// The input map: which keys and gamepad controls feed the input player's actions and the touch
// registry's names. Format in docs/input.md.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace tarvok::engine {

enum class BindingKind { Axis, Button };

struct GamepadAxisBinding {
  std::string axis;       // SDL game-controller axis name: "leftx", "lefty", "lefttrigger", ...
  bool inverted = false;  // written "-lefty": SDL's y axes point down
};

struct ActionBinding {
  std::string name;
  BindingKind kind = BindingKind::Button;
  std::vector<std::string> keys;             // a button's keys; an axis's positive keys
  std::vector<std::string> negativeKeys;     // axes only
  std::vector<std::string> buttons;          // gamepad buttons; an axis's positive ones
  std::vector<std::string> negativeButtons;  // axes only
  std::vector<GamepadAxisBinding> axes;      // an axis's analog sources; a button's triggers
};

struct InputMap {
  float deadZone = 0.2f;
  bool deadZoneSet = false;            // the file named one (an override's then wins)
  std::vector<ActionBinding> actions;  // the input player's actions
  std::vector<ActionBinding> touch;    // touch registry names fed from keys and gamepads

  const ActionBinding* action(std::string_view name) const;
};

// Throws ContentError (with the JSON pointer of the fault) on a map that is wrong.
InputMap parseInputMap(const Json& json);
// The override's entries replace the base's entries of the same name; others are added.
InputMap mergeInputMaps(InputMap base, const InputMap& override);

// Reads the defaults and an optional override file. A broken or unreadable override is logged and
// ignored; broken defaults are logged and give an empty map (missing ones quietly so). Never throws.
InputMap loadInputMap(const std::filesystem::path& defaults, const std::optional<std::filesystem::path>& override);

// The user's override file: $TARVOK_CONFIG_DIR, else $XDG_CONFIG_HOME/tarvok, else
// ~/.config/tarvok, then "input_map.json". Empty when no folder can be named.
std::optional<std::filesystem::path> userInputMapPath();

// Names the map accepts.
bool isKeyName(std::string_view name);
bool isGamepadButtonName(std::string_view name);
bool isGamepadAxisName(std::string_view name);

}  // namespace tarvok::engine
