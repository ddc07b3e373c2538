#pragma once
// The touch input registry: named virtual axes and buttons, written by the on-screen controls and
// by the input map (keys and gamepad buttons that stand in for on-screen buttons), read by name.
//
// A name that nothing writes reads as 0 / never down. Buttons are added on first use; axes can be
// registered explicitly as objects (the on-screen joystick owns its axes and registers them while
// it is active) or added on first use by setAxis. "Pressed this frame" is computed once per frame:
// a button that goes down during frame N reads as pressed throughout frame N+1, even when it went
// up again before that frame began (a quick tap is never lost).

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvok {

// An axis object owned by whoever drives it. Its value lives here, so the owner can keep writing
// to it; once it is no longer registered, its writes reach nobody.
class VirtualAxis {
 public:
  explicit VirtualAxis(std::string name, bool matchWithInputManager = true)
      : name_(std::move(name)), matchWithInputManager_(matchWithInputManager) {}
  const std::string& name() const { return name_; }
  bool matchWithInputManager() const { return matchWithInputManager_; }
  float value() const { return value_; }
  // Clamped to -1..1; a value that is not a number reads as 0.
  void update(float value);

 private:
  std::string name_;
  bool matchWithInputManager_;
  float value_ = 0;
};

class TouchRegistry {
 public:
  // --- Axes
  // Registers the axis under its name. An axis the registry added on first use (a key, a script)
  // is taken over quietly; one that another owner registered is replaced, and that is logged.
  void registerAxis(std::shared_ptr<VirtualAxis> axis);
  // Removes whatever axis is registered under the name.
  void unregisterAxis(std::string_view name);
  // Removes this axis object only if it is still the one registered under its name, so a control
  // that deactivates late cannot remove the axis of a newer control of the same name.
  void unregisterAxis(const VirtualAxis& axis);
  bool axisExists(std::string_view name) const;
  // The registered axis object, or null.
  std::shared_ptr<VirtualAxis> axis(std::string_view name) const;
  // The value of the named axis; 0 for a name nothing writes.
  float getAxis(std::string_view name) const;
  // Sets the axis, adding it on first use.
  void setAxis(std::string_view name, float value);
  void setAxisPositive(std::string_view name) { setAxis(name, 1); }
  void setAxisZero(std::string_view name) { setAxis(name, 0); }
  void setAxisNegative(std::string_view name) { setAxis(name, -1); }

  // --- Buttons (added on first use)
  void setButtonDown(std::string_view name);
  void setButtonUp(std::string_view name);
  // Held now (or tapped within the last frame).
  bool getButton(std::string_view name) const;
  // Went down during the previous frame (see the rule above).
  bool getButtonDown(std::string_view name) const;
  bool getButtonUp(std::string_view name) const;
  bool buttonExists(std::string_view name) const;

  // --- Engine side
  // Once per frame, at frame step 1: the downs and ups since the last call become this frame's.
  void newFrame();
  // Forgets every axis and button (a new runtime).
  void clear();

  std::vector<std::string> axisNames() const;
  std::vector<std::string> buttonNames() const;

 private:
  struct Button {
    bool held = false;
    bool downPending = false;
    bool upPending = false;
    bool pressed = false;
    bool released = false;
  };
  Button& button(std::string_view name);
  const Button* findButton(std::string_view name) const;

  std::map<std::string, std::shared_ptr<VirtualAxis>, std::less<>> axes_;
  std::set<std::string, std::less<>> firstUse_;  // axes the registry added itself (setAxis)
  std::map<std::string, Button, std::less<>> buttons_;
};

// The registry of the running game.
TouchRegistry& touchInput();

}  // namespace tarvok
