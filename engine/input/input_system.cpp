/*
 * Turns one frame's raw input into the actions that game code polls on an InputPlayer, and into
 * touch registry values. InputSystem::update first matches player 0's gamepads to the connected
 * devices, then collects the active key and button names into a FrameView, reads the bindings
 * against it and lays scripted values on top. Pointer events are routed after that, and the touch
 * registry rolls over last. Players, the last active controller and the interruption flag are
 * process-wide, so the free functions can read them without the system at hand. InputAccess is the
 * way in to the private parts of players and gamepads.
 */
#include "engine/input/input_system.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/input/gamepad_device.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/touch.h"

namespace tarvok {

namespace {
// Built on first use, so it is ready even for a call made during static initialisation.
std::map<int, std::unique_ptr<InputPlayer>>& players() {
  static std::map<int, std::unique_ptr<InputPlayer>> table;
  return table;
}
ControllerType gLastActive = ControllerType::None;
bool gTouchScreen = false;
}  // namespace

namespace engine {

// The engine's door into the players' and gamepads' private state.
class InputAccess {
 public:
  static InputPlayer& create(int id) {
    auto p = std::make_unique<InputPlayer>();
    p->id_ = id;
    // Taken before the move, which leaves p null.
    InputPlayer& ref = *p;
    players()[id] = std::move(p);
    return ref;
  }
  static std::vector<std::unique_ptr<Gamepad>>& gamepads(InputPlayer& p) { return p.gamepads_; }
  static std::map<std::string, InputPlayer::Action, std::less<>>& actions(InputPlayer& p) { return p.actions_; }
  static void setLastActive(InputPlayer& p, ControllerType t) { p.lastActive_ = t; }

  static std::unique_ptr<Gamepad> makeGamepad(int deviceId, const GamepadInput& in) {
    auto g = std::make_unique<Gamepad>();
    g->deviceId_ = deviceId;
    g->name_ = in.name;
    g->supportsVibration_ = in.device && in.device->supportsRumble();
    if (g->supportsVibration_) {
      // Held weakly, so a Gamepad does not keep an unplugged device alive; once the device is
      // gone, rumble calls do nothing.
      std::weak_ptr<GamepadDevice> device = in.device;
      g->rumble_ = [device](float low, float high, float seconds) {
        if (auto d = device.lock()) d->rumble(low, high, seconds);
      };
    }
    return g;
  }
  static void advance(Gamepad& g, float seconds) { g.advance(seconds); }
  static void reset(InputPlayer& p) {
    p.actions_.clear();
    p.gamepads_.clear();
    p.lastActive_ = ControllerType::None;
  }
};

}  // namespace engine

// ------------------------------------------------------------------------------------------------
// Gamepad

void Gamepad::setVibration(int motor, float level, float seconds) {
  if (motor < 0 || motor >= kMotors) return;
  // clamp() and max() below would let NaN through. An infinite duration also becomes 0, so it
  // stops the motor rather than running it without end.
  if (!std::isfinite(level)) level = 0;
  if (!std::isfinite(seconds)) seconds = 0;
  level = std::clamp(level, 0.0f, 1.0f);
  seconds = std::max(seconds, 0.0f);
  // A motor either runs with both values above 0 or is all zero, so a 0 for either one stops it.
  if (level == 0 || seconds == 0) level = seconds = 0;
  motors_[motor] = {level, seconds};
  send();
}

void Gamepad::stopVibration() {
  motors_ = {};
  send();
}

float Gamepad::vibrationLevel(int motor) const {
  return motor >= 0 && motor < kMotors && motors_[motor].remaining > 0 ? motors_[motor].level : 0.0f;
}

float Gamepad::vibrationRemaining(int motor) const {
  return motor >= 0 && motor < kMotors ? motors_[motor].remaining : 0.0f;
}

// The device takes one duration for both motors: send the longer one, and send again when the
// shorter one runs out while the other still runs.
void Gamepad::send() {
  if (!rumble_) return;
  // With 0.5 for 2 s and 1.0 for 1 s this sends (0.5, 1.0, 2). When the second motor runs out,
  // advance() calls again and (0.5, 0, 1) goes out.
  const float duration = std::max(motors_[0].remaining, motors_[1].remaining);
  rumble_(vibrationLevel(0), vibrationLevel(1), duration);
}

void Gamepad::advance(float seconds) {
  bool ended = false;
  bool running = false;
  for (auto& m : motors_) {
    if (m.remaining <= 0) continue;
    m.remaining -= seconds;
    if (m.remaining <= 0) {
      m = {};
      ended = true;
    } else {
      running = true;
    }
  }
  // When both motors have ended there is nothing to send: the duration last sent was that of the
  // longer one.
  if (ended && running) send();
}

// ------------------------------------------------------------------------------------------------
// InputPlayer

const InputPlayer::Action* InputPlayer::action(std::string_view name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : &it->second;
}

float InputPlayer::getAxis(std::string_view name) const {
  const Action* a = action(name);
  return a ? a->value : 0.0f;
}
bool InputPlayer::getButton(std::string_view name) const {
  const Action* a = action(name);
  return a && a->held;
}
bool InputPlayer::getButtonDown(std::string_view name) const {
  const Action* a = action(name);
  return a && a->pressed;
}
bool InputPlayer::getButtonUp(std::string_view name) const {
  const Action* a = action(name);
  return a && a->released;
}

std::vector<Gamepad*> InputPlayer::gamepads() const {
  std::vector<Gamepad*> out;
  for (const auto& g : gamepads_) out.push_back(g.get());
  return out;
}

void InputPlayer::stopVibration() {
  for (const auto& g : gamepads_) g->stopVibration();
}

// Creates the player on first request, so an unknown id is no error. Entries are not removed from
// the table, so callers may keep the reference.
InputPlayer& inputPlayer(int id) {
  auto it = players().find(id);
  return it != players().end() ? *it->second : engine::InputAccess::create(id);
}

ControllerType lastActiveController() { return gLastActive; }
bool touchScreenPresent() { return gTouchScreen; }

namespace {
bool gInterrupted = false;
}
bool playInterrupted() { return gInterrupted; }

// ------------------------------------------------------------------------------------------------
// InputSystem

namespace engine {

void resetInputPlayers() {
  // Players stay where they are: components keep references to them.
  for (auto& [id, p] : players()) InputAccess::reset(*p);
  gLastActive = ControllerType::None;
  gTouchScreen = false;
}

namespace {

using ButtonMap = std::map<std::string, ButtonState, std::less<>>;

// The names held (or tapped) this frame: usually none or a few, so bindings test against this short
// list instead of looking every bound name up.
using ActiveNames = std::vector<std::string_view>;

// A name pressed and released within the frame still counts as active, otherwise a quick tap would
// be lost. The views point into the map's own keys, so the list must be collected again once the
// map changes.
void collectActive(const ButtonMap& buttons, ActiveNames& out) {
  out.clear();
  for (const auto& [name, b] : buttons) {
    if (b.held || b.pressedThisFrame) out.push_back(name);
  }
}

bool anyActive(const ActiveNames& active, const std::vector<std::string>& names) {
  for (std::string_view a : active) {
    for (const auto& n : names) {
      if (a == n) return true;
    }
  }
  return false;
}

// Points into the InputState it was collected from, so it is usable only while that state lives
// and its gamepads and buttons stay in place.
struct PadFrame {
  const GamepadInput* pad;
  ActiveNames buttons;
};

// What the bindings read this frame.
struct FrameView {
  ActiveNames keys;
  std::vector<PadFrame> pads;

  void collect(const InputState& in) {
    collectActive(in.keys, keys);
    // Entries that remain keep their name lists' capacity from frame to frame.
    pads.resize(in.gamepads.size());
    std::size_t i = 0;
    for (const auto& [id, pad] : in.gamepads) {
      pads[i].pad = &pad;
      collectActive(pad.buttons, pads[i].buttons);
      ++i;
    }
  }
};

// Stretches what lies beyond the dead zone over the full range, so the value grows from 0 at the
// edge instead of jumping. With a dead zone of 0.2, an input of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5,
// and -1 stays -1.
float applyDeadZone(float v, float deadZone) {
  const float a = std::fabs(v);
  if (!(a > deadZone)) return 0;  // also NaN
  return std::copysign(std::min(1.0f, (a - deadZone) / (1 - deadZone)), v);
}

float rawAxis(const GamepadInput& pad, const GamepadAxisBinding& b) {
  auto it = pad.axes.find(b.axis);
  if (it == pad.axes.end()) return 0;
  return b.inverted ? -it->second : it->second;
}

// Keeps the input of larger magnitude, so a stick and a key never cancel each other out.
void strongest(float& value, float candidate) {
  // On a tie the earlier value stays: a key giving 1 is not replaced by a stick giving -1.
  if (std::fabs(candidate) > std::fabs(value)) value = candidate;
}

struct Reading {
  float value = 0;
  bool held = false;
};

// An axis takes the strongest of its sources over all gamepads, while a button is held as soon as
// one source holds it. Either way both fields are filled, so an axis can be polled as a button and
// a button as an axis of 0 or 1.
Reading read(const ActionBinding& b, const FrameView& in, float deadZone) {
  Reading r;
  if (b.kind == BindingKind::Axis) {
    // Opposite keys held together give 1 - 1 = 0, which leaves the decision to the gamepads.
    const float keys = (anyActive(in.keys, b.keys) ? 1.0f : 0.0f) - (anyActive(in.keys, b.negativeKeys) ? 1.0f : 0.0f);
    strongest(r.value, keys);
    for (const PadFrame& pad : in.pads) {
      strongest(r.value, (anyActive(pad.buttons, b.buttons) ? 1.0f : 0.0f) -
                             (anyActive(pad.buttons, b.negativeButtons) ? 1.0f : 0.0f));
      for (const auto& axis : b.axes) strongest(r.value, applyDeadZone(rawAxis(*pad.pad, axis), deadZone));
    }
    r.value = std::clamp(r.value, -1.0f, 1.0f);
    r.held = r.value != 0;
  } else {
    r.held = anyActive(in.keys, b.keys);
    for (const PadFrame& pad : in.pads) {
      r.held = r.held || anyActive(pad.buttons, b.buttons);
      // The raw value is used here, without the dead zone: an analog source counts as pressed past
      // half its travel. An inverted one needs a value below -0.5.
      for (const auto& axis : b.axes) r.held = r.held || rawAxis(*pad.pad, axis) > 0.5f;
    }
    r.value = r.held ? 1.0f : 0.0f;
  }
  return r;
}

bool anyPressed(const ButtonMap& m) {
  return std::any_of(m.begin(), m.end(), [](const auto& e) { return e.second.pressedThisFrame; });
}

// The order of the checks is the precedence: gamepad, keyboard, pointer, then script. Keys and
// buttons count only in the frame they go down, but an axis counts for as long as it is pushed.
// Its threshold is at least 0.5, so a slightly drifting stick does not take over from the
// keyboard.
ControllerType activeThisFrame(const InputState& in, float deadZone) {
  for (const auto& [id, pad] : in.gamepads) {
    if (anyPressed(pad.buttons)) return ControllerType::Joystick;
    for (const auto& [name, v] : pad.axes) {
      if (std::fabs(v) > std::max(deadZone, 0.5f)) return ControllerType::Joystick;
    }
  }
  if (anyPressed(in.keys)) return ControllerType::Keyboard;
  if (!in.pointerEvents.empty()) return ControllerType::Mouse;
  if (anyPressed(in.actionButtons) ||
      std::any_of(in.actionAxes.begin(), in.actionAxes.end(), [](const auto& e) { return e.second != 0; })) {
    return ControllerType::Custom;
  }
  return ControllerType::None;
}

// The edges come from comparing with the held flag of the previous call, so an action should be
// set once a frame. A second call with held still true would wipe out the press.
void setAction(InputPlayer::Action& a, float value, bool held) {
  a.pressed = held && !a.held;
  a.released = !held && a.held;
  a.held = held;
  a.value = value;
}

const char* controllerName(ControllerType t) {
  switch (t) {
    case ControllerType::Keyboard:
      return "keyboard";
    case ControllerType::Mouse:
      return "mouse";
    case ControllerType::Joystick:
      return "joystick";
    case ControllerType::Custom:
      return "custom";
    case ControllerType::None:
      break;
  }
  return "none";
}

}  // namespace

InputSystem::InputSystem(InputMap map) : map_(std::move(map)) {
  resetInputPlayers();
  touchInput().clear();
}

// Players and touch registry outlive this object, so they are emptied to keep old input from
// reaching a later system.
InputSystem::~InputSystem() {
  resetInputPlayers();
  touchInput().clear();
}

void InputSystem::setMap(InputMap map) {
  map_ = std::move(map);
  touchHeld_.clear();
  touchValue_.clear();
}

void InputSystem::update(const InputState& in, float unscaledDeltaTime) {
  InputPlayer& player = inputPlayer(0);

  // Gamepads: every connected one belongs to player 0; a pulled one leaves at once.
  auto& pads = InputAccess::gamepads(player);
  // Assigned anew each frame, so an interruption is reported for one frame only.
  gInterrupted = in.focusLost;
  std::erase_if(pads, [&](const std::unique_ptr<Gamepad>& g) {
    if (in.gamepads.contains(g->deviceId())) return false;
    logInfo("input", "gamepad \"{}\" disconnected; the keyboard keeps working", g->name());
    // gLastActive still holds the answer from earlier frames here; it is updated further down.
    if (gLastActive == ControllerType::Joystick) gInterrupted = true;  // the pad in use is gone
    return true;
  });
  for (const auto& [id, pad] : in.gamepads) {
    // Matched by device id, so a gamepad that stays connected keeps its Gamepad object, and with
    // it the pointers handed out and any running vibration.
    if (std::none_of(pads.begin(), pads.end(), [id = id](const auto& g) { return g->deviceId() == id; })) {
      pads.push_back(InputAccess::makeGamepad(id, pad));
      logInfo("input", "gamepad \"{}\" connected{}", pad.name, pads.back()->supportsVibration() ? " (vibration)" : "");
    }
  }
  for (auto& g : pads) InputAccess::advance(*g, unscaledDeltaTime);

  // Actions from devices, then the script's values over them.
  thread_local FrameView view;  // reused: no allocation in a steady frame
  view.collect(in);
  auto& actions = InputAccess::actions(player);
  for (const auto& binding : map_.actions) {
    // A scripted action skips its binding altogether; setting it from both would spoil its edges.
    if (in.actionAxes.contains(binding.name) || in.actionButtons.contains(binding.name)) continue;
    const Reading r = read(binding, view, map_.deadZone);
    setAction(actions[binding.name], r.value, r.held);
  }
  for (const auto& [name, v] : in.actionAxes) {
    // NaN has to be caught first, as clamp() passes it on.
    const float value = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
    setAction(actions[name], value, value != 0);
  }
  for (const auto& [name, b] : in.actionButtons) {
    // The axis of the same name has already set this action in the loop above, so it wins.
    if (in.actionAxes.contains(name)) continue;
    // A tap that began and ended in this frame reads as held now, and its release follows in the
    // next frame.
    const bool held = b.held || b.pressedThisFrame;
    setAction(actions[name], held ? 1.0f : 0.0f, held);
  }

  if (in.touchScreen) gTouchScreen = true;
  // A frame without activity keeps the earlier controller instead of falling back to None.
  if (ControllerType t = activeThisFrame(in, map_.deadZone); t != ControllerType::None) {
    InputAccess::setLastActive(player, t);
    gLastActive = t;
  }

  // Touch names fed by keys and gamepads, then the script's touch values.
  TouchRegistry& touch = touchInput();
  for (const auto& binding : map_.touch) {
    const Reading r = read(binding, view, map_.deadZone);
    if (binding.kind == BindingKind::Button) {
      bool& wasHeld = touchHeld_[binding.name];
      // Only changes are passed on, so an idle key does not release a button that a finger holds
      // on the screen.
      if (r.held && !wasHeld) touch.setButtonDown(binding.name);
      if (!r.held && wasHeld) touch.setButtonUp(binding.name);
      wasHeld = r.held;
    } else {
      // Written only while pushed (and once on return to 0), so the on-screen joystick is not
      // overwritten by an idle keyboard.
      float& last = touchValue_[binding.name];
      if (r.value != 0 || last != 0) touch.setAxis(binding.name, r.value);
      last = r.value;
    }
  }
  // Written after the bindings, so a scripted value replaces what the map gave the same axis.
  for (const auto& [name, v] : in.touchAxes) touch.setAxis(name, v);
  for (const auto& [name, b] : in.touchButtons) {
    // Down goes before up: for a tap within one frame the registry would ignore an up that came
    // first, and the button would then stay held.
    if (b.pressedThisFrame) touch.setButtonDown(name);
    if (b.releasedThisFrame) touch.setButtonUp(name);
  }
  if (pointerRouter_ && !in.pointerEvents.empty()) pointerRouter_(in.pointerEvents);
  // Button edges set above become readable here; one set after this call would wait for the next
  // frame.
  touch.newFrame();
}

Json InputSystem::dump() const {
  Json players_ = Json::array();
  for (const auto& [id, p] : players()) {
    Json actions = Json::object();
    for (const auto& binding : map_.actions) {
      // Actions at rest are left out to keep the dump short. Only names in the map are walked, so
      // a scripted action without a binding is not listed.
      if (p->getAxis(binding.name) != 0 || p->getButtonDown(binding.name)) {
        actions[binding.name] = {{"value", p->getAxis(binding.name)}, {"pressed", p->getButtonDown(binding.name)}};
      }
    }
    Json pads = Json::array();
    for (const Gamepad* g : p->gamepads()) {
      pads.push_back({{"name", g->name()},
                      {"vibration", g->supportsVibration()},
                      {"motors", Json::array({g->vibrationLevel(0), g->vibrationLevel(1)})}});
    }
    players_.push_back({{"id", id},
                        {"lastActiveController", controllerName(p->lastActiveController())},
                        {"actions", actions},
                        {"gamepads", pads}});
  }
  const TouchRegistry& touch = touchInput();
  Json axes = Json::object();
  for (const auto& name : touch.axisNames()) axes[name] = touch.getAxis(name);
  Json buttons = Json::object();
  for (const auto& name : touch.buttonNames()) {
    buttons[name] = {{"held", touch.getButton(name)}, {"pressed", touch.getButtonDown(name)}};
  }
  return {{"lastActiveController", controllerName(lastActiveController())},
          {"touchScreen", touchScreenPresent()},
          {"players", players_},
          {"touch", {{"axes", axes}, {"buttons", buttons}}}};
}

}  // namespace engine
}  // namespace tarvok
