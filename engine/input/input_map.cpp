/*
 * Reads controls from JSON into an InputMap and lays the player's map over the default one.
 * loadInputMap drives it: readMapFile reads and parses a file, parseInputMap passes the "actions"
 * and "touch" objects to parseSection, and mergeInputMaps combines the two maps. A wrong value
 * throws ContentError, and the callers add their key or index with within as it passes, so the
 * final pointer leads to the faulty place. readMapFile turns such errors into one line of text,
 * which loadInputMap logs before carrying on with the defaults or an empty map.
 */
#include "engine/input/input_map.h"

#include <array>
#include <cstdlib>
#include <set>

#include "engine/host/read_file.h"
#include "platform/log.h"
#include "platform/parse.h"

namespace tarvok::engine {

namespace {

// Key names as the backends report them: SDL key names, lower-cased.
const std::set<std::string, std::less<>>& keyNames() {
  // Built on the first call and shared afterwards. The transparent std::less<> lets contains look
  // up a string_view without building a string.
  static const std::set<std::string, std::less<>> names = [] {
    std::set<std::string, std::less<>> n = {"return",     "escape",      "backspace",  "tab",        "space",
                                            "left",       "right",       "up",         "down",       "insert",
                                            "delete",     "home",        "end",        "pageup",     "pagedown",
                                            "pause",      "printscreen", "scrolllock", "capslock",   "numlockclear",
                                            "left shift", "right shift", "left ctrl",  "right ctrl", "left alt",
                                            "right alt",  "left gui",    "right gui",  "menu",       "keypad enter",
                                            "keypad +",   "keypad -",    "keypad *",   "keypad /",   "keypad .",
                                            "-",          "=",           "[",          "]",          "\\",
                                            ";",          "'",           ",",          ".",          "/",
                                            "`"};
    for (char c = 'a'; c <= 'z'; ++c) n.insert(std::string(1, c));
    for (char c = '0'; c <= '9'; ++c) {
      n.insert(std::string(1, c));
      n.insert(std::string("keypad ") + c);
    }
    for (int i = 1; i <= 24; ++i) n.insert("f" + std::to_string(i));
    return n;
  }();
  return names;
}

constexpr std::array kGamepadButtons = {"a",
                                        "b",
                                        "x",
                                        "y",
                                        "back",
                                        "guide",
                                        "start",
                                        "leftstick",
                                        "rightstick",
                                        "leftshoulder",
                                        "rightshoulder",
                                        "dpup",
                                        "dpdown",
                                        "dpleft",
                                        "dpright",
                                        "misc1",
                                        "paddle1",
                                        "paddle2",
                                        "paddle3",
                                        "paddle4",
                                        "touchpad"};
constexpr std::array kGamepadAxes = {"leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};

// Refuses the whole array at its first bad entry and adds that entry's index to the error: a wrong
// second key of "jump" ends up under actions, jump, keys, 1. `what` only words the messages.
std::vector<std::string> names(const Json& j, bool (*valid)(std::string_view), const char* what) {
  if (!j.is_array()) detail::expected("an array of " + std::string(what) + " names", j);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < j.size(); ++i) {
    // The type test comes first, so get<std::string> is reached only for strings.
    if (!j[i].is_string() || !valid(j[i].get<std::string>())) {
      throw ContentError(std::string("a ") + what + " name, not " + jsonExcerpt(j[i])).within(std::to_string(i));
    }
    out.push_back(j[i].get<std::string>());
  }
  return out;
}

// A leading '-' inverts the axis: "-lefty" gives axis "lefty" with inverted true. Only one sign is
// taken off, so "--lefty" leaves "-lefty" and is refused.
std::vector<GamepadAxisBinding> axisNames(const Json& j) {
  if (!j.is_array()) detail::expected("an array of gamepad axis names", j);
  std::vector<GamepadAxisBinding> out;
  for (std::size_t i = 0; i < j.size(); ++i) {
    GamepadAxisBinding b;
    if (j[i].is_string()) {
      std::string s = j[i].get<std::string>();
      b.inverted = !s.empty() && s[0] == '-';
      b.axis = b.inverted ? s.substr(1) : s;
    }
    // An entry that is not a string leaves the axis name empty, as a lone "-" does, so this one
    // check refuses them too.
    if (!isGamepadAxisName(b.axis)) {
      throw ContentError("a gamepad axis name, optionally with a leading '-', not " + jsonExcerpt(j[i]))
          .within(std::to_string(i));
    }
    out.push_back(std::move(b));
  }
  return out;
}

ActionBinding parseBinding(const std::string& name, const Json& j) {
  if (!j.is_object()) detail::expected("an object with \"kind\" and bindings", j);
  ActionBinding b;
  b.name = name;
  // Looked up ahead of the loop because the axis-only check there needs the kind, whatever order
  // the keys come in.
  auto kind = j.find("kind");
  if (kind == j.end()) throw ContentError("a \"kind\": \"axis\" or \"button\"");
  if (*kind == "axis") {
    b.kind = BindingKind::Axis;
  } else if (*kind == "button") {
    b.kind = BindingKind::Button;
  } else {
    throw ContentError("\"axis\" or \"button\", not " + jsonExcerpt(*kind)).within("kind");
  }
  for (const auto& [key, value] : j.items()) {
    try {
      if (key == "kind") continue;
      const bool axisOnly = key == "negativeKeys" || key == "negativeButtons";
      // Thrown inside the try, so the error also gains the key it complains about.
      if (axisOnly && b.kind != BindingKind::Axis) throw ContentError("no \"" + key + "\" on a button");
      if (key == "keys") {
        b.keys = names(value, isKeyName, "key");
      } else if (key == "negativeKeys") {
        b.negativeKeys = names(value, isKeyName, "key");
      } else if (key == "buttons") {
        b.buttons = names(value, isGamepadButtonName, "gamepad button");
      } else if (key == "negativeButtons") {
        b.negativeButtons = names(value, isGamepadButtonName, "gamepad button");
      } else if (key == "axes") {
        b.axes = axisNames(value);
      } else {
        // Unknown keys are errors, so a misspelt "key" is reported instead of leaving an action
        // silently unbound. A new binding key needs a branch above and a place in this message.
        throw ContentError("one of kind, keys, negativeKeys, buttons, negativeButtons, axes, not \"" + key + "\"");
      }
    } catch (const ContentError& e) {
      throw e.within(key);
    }
  }
  return b;
}

std::vector<ActionBinding> parseSection(const Json& j) {
  if (!j.is_object()) detail::expected("an object of names and their bindings", j);
  std::vector<ActionBinding> out;
  for (const auto& [name, value] : j.items()) {
    if (name.empty()) throw ContentError("a name that is not empty");
    try {
      out.push_back(parseBinding(name, value));
    } catch (const ContentError& e) {
      throw e.within(name);
    }
  }
  return out;
}

// Replaces a binding whole, not list by list: if the base has "jump" on key "space" and button
// "a", and extra has "jump" with only key "w", the result has no button. Replaced bindings keep
// their position, and new names go to the end.
void mergeSection(std::vector<ActionBinding>& base, const std::vector<ActionBinding>& extra) {
  for (const auto& b : extra) {
    auto it = std::find_if(base.begin(), base.end(), [&](const ActionBinding& a) { return a.name == b.name; });
    if (it != base.end()) {
      *it = b;
    } else {
      base.push_back(b);
    }
  }
}

// Reads and parses one file; the error is one line naming the file and the place in it.
std::optional<InputMap> readMapFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& error) {
  const std::optional<std::string> text = readRegularFile(file, maxBytes, error);
  if (!text) {
    error = file.string() + ": " + error;
    return std::nullopt;
  }
  Json j;
  try {
    j = parseJson(*text);
  } catch (const JsonTextError& e) {
    error = file.string() + ": " + e.what();
    return std::nullopt;
  }
  try {
    return parseInputMap(j);
  } catch (const ContentError& e) {
    // The texts given to ContentError complete this sentence after "expected", which is why they
    // are phrases such as "a name that is not empty".
    error = file.string() + ": at \"" + e.pointer() + "\": expected " + e.expected();
    return std::nullopt;
  }
}

}  // namespace

bool isKeyName(std::string_view name) { return keyNames().contains(name); }
bool isGamepadButtonName(std::string_view name) {
  // The table holds const char*, but name is a string_view, so the comparison is by text and not
  // by pointer.
  return std::find(kGamepadButtons.begin(), kGamepadButtons.end(), name) != kGamepadButtons.end();
}
bool isGamepadAxisName(std::string_view name) {
  return std::find(kGamepadAxes.begin(), kGamepadAxes.end(), name) != kGamepadAxes.end();
}

// Looks only in actions, not in touch. The pointer refers to an element of the vector, so it is
// good only until actions is changed; an unknown name gives null.
const ActionBinding* InputMap::action(std::string_view name) const {
  for (const auto& a : actions) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

InputMap parseInputMap(const Json& j) {
  if (!j.is_object()) detail::expected("an object with \"actions\"", j);
  InputMap map;
  for (const auto& [key, value] : j.items()) {
    try {
      if (key == "deadZone") {
        if (!value.is_number() || value.get<double>() < 0 || value.get<double>() >= 1) {
          detail::expected("a number from 0 up to (not including) 1", value);
        }
        map.deadZone = value.get<float>();
        // Records that the file gave a value, so a merge can tell a file that states a dead zone,
        // even 0, from one that leaves it out.
        map.deadZoneSet = true;
      } else if (key == "actions") {
        map.actions = parseSection(value);
      } else if (key == "touch") {
        map.touch = parseSection(value);
      } else if (key == "comment") {
        // Accepted with a value of any type and dropped, which gives map files a place for notes.
        continue;
      } else {
        throw ContentError("one of deadZone, actions, touch, comment, not \"" + key + "\"");
      }
    } catch (const ContentError& e) {
      throw e.within(key);
    }
  }
  return map;
}

// The override wins wherever it says something, and the base shows through elsewhere. Actions and
// touch are merged separately, so the same name in both sections does not clash.
InputMap mergeInputMaps(InputMap base, const InputMap& override) {
  if (override.deadZoneSet) {
    base.deadZone = override.deadZone;
    base.deadZoneSet = true;
  }
  mergeSection(base.actions, override.actions);
  mergeSection(base.touch, override.touch);
  return base;
}

InputMap loadInputMap(const std::filesystem::path& defaults, const std::optional<std::filesystem::path>& override) {
  std::string error;
  std::optional<InputMap> base;
  std::error_code ec;
  if (!std::filesystem::exists(defaults, ec)) {
    // A content tree without controls (a test's): touch and scripts still drive the game.
    logLine(LogLevel::Debug, "input", "no input map at " + defaults.string());
    base = InputMap{};
  } else {
    base = readMapFile(defaults, kMaxContentFileBytes, error);
  }
  // A faulty default map is replaced by an empty one instead of ending the load: the player's file
  // can still supply bindings, and *base is certain to hold a value at both returns below.
  if (!base) {
    logError("input", "{}; keys and gamepads do nothing until the input map is fixed", error);
    base = InputMap{};
  }
  // lstat: a dangling link in place of the override is reported too, not taken for no file.
  if (override && std::filesystem::symlink_status(*override, ec).type() != std::filesystem::file_type::not_found) {
    std::optional<InputMap> user = readMapFile(*override, kMaxUserFileBytes, error);
    if (!user) {
      // One error anywhere drops the player's file as a whole; none of its bindings are applied.
      logWarning("input", "{}; using the default controls", error);
    } else {
      logInfo("input", "controls from {}", override->string());
      return mergeInputMaps(std::move(*base), *user);
    }
  }
  return *base;
}

// The first variable that is set and not empty decides. TARVOK_CONFIG_DIR is used as it stands,
// while the others get a subfolder: with only HOME=/home/u the result is
// /home/u/.config/tarvok/input_map.json. The file need not exist, and with none of the three set
// there is no path.
std::optional<std::filesystem::path> userInputMapPath() {
  std::filesystem::path dir;
  if (const char* d = std::getenv("TARVOK_CONFIG_DIR"); d && *d) {
    dir = d;
  } else if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
    dir = std::filesystem::path(x) / "tarvok";
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    dir = std::filesystem::path(h) / ".config" / "tarvok";
  } else {
    return std::nullopt;
  }
  return dir / "input_map.json";
}

}  // namespace tarvok::engine
