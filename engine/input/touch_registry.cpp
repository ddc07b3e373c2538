/*
 * Keeps the named virtual axes and buttons that on-screen controls, input bindings and scripts
 * write and game code reads, all through the one registry of touchInput(). An axis value takes
 * effect at once, while a button change waits as a pending edge until newFrame() publishes it for
 * one frame. A name comes into being on its first write; reading an unknown one gives 0 or false
 * and creates nothing.
 */
#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/touch.h"

namespace tarvok {

void VirtualAxis::update(float value) {
  if (std::isnan(value)) value = 0;
  value_ = std::clamp(value, -1.0f, 1.0f);
}

void TouchRegistry::registerAxis(std::shared_ptr<VirtualAxis> axis) {
  if (!axis) return;
  auto it = axes_.find(axis->name());
  const auto added = firstUse_.find(axis->name());
  // An axis that setAxis() made on first use is only a placeholder, so a control may take its name
  // over without a warning. Registering the same object again is quiet too.
  if (it != axes_.end() && it->second != axis && added == firstUse_.end()) {
    logWarning("input", "touch axis \"{}\" registered twice; the newer one replaces the older", axis->name());
  }
  if (added != firstUse_.end()) firstUse_.erase(added);
  // The name is still readable here: std::move is only a cast, and the assignment empties the
  // pointer afterwards.
  axes_[axis->name()] = std::move(axis);
}

void TouchRegistry::unregisterAxis(std::string_view name) {
  if (auto it = axes_.find(name); it != axes_.end()) axes_.erase(it);
  if (auto it = firstUse_.find(name); it != firstUse_.end()) firstUse_.erase(it);
}

// Removes the axis only if the name still belongs to this very object, so an old control going
// away does not take its replacement with it.
void TouchRegistry::unregisterAxis(const VirtualAxis& axis) {
  if (auto it = axes_.find(axis.name()); it != axes_.end() && it->second.get() == &axis) axes_.erase(it);
}

bool TouchRegistry::axisExists(std::string_view name) const { return axes_.find(name) != axes_.end(); }

std::shared_ptr<VirtualAxis> TouchRegistry::axis(std::string_view name) const {
  auto it = axes_.find(name);
  return it == axes_.end() ? nullptr : it->second;
}

float TouchRegistry::getAxis(std::string_view name) const {
  auto it = axes_.find(name);
  return it == axes_.end() ? 0.0f : it->second->value();
}

void TouchRegistry::setAxis(std::string_view name, float value) {
  auto it = axes_.find(name);
  if (it == axes_.end()) {
    it = axes_.emplace(std::string(name), std::make_shared<VirtualAxis>(std::string(name))).first;
    firstUse_.emplace(name);
  }
  it->second->update(value);
}

TouchRegistry::Button& TouchRegistry::button(std::string_view name) {
  auto it = buttons_.find(name);
  if (it == buttons_.end()) it = buttons_.emplace(std::string(name), Button{}).first;
  return it->second;
}

const TouchRegistry::Button* TouchRegistry::findButton(std::string_view name) const {
  auto it = buttons_.find(name);
  return it == buttons_.end() ? nullptr : &it->second;
}

void TouchRegistry::setButtonDown(std::string_view name) {
  Button& b = button(name);
  if (b.held) return;  // already down: not a new press
  b.held = true;
  b.downPending = true;
}

void TouchRegistry::setButtonUp(std::string_view name) {
  Button& b = button(name);
  if (!b.held) return;
  b.held = false;
  b.upPending = true;
}

bool TouchRegistry::getButton(std::string_view name) const {
  const Button* b = findButton(name);
  // After a tap that went down and up before newFrame(), held is already false; pressed lets it
  // read as down for its one frame.
  return b && (b->held || b->pressed);
}

bool TouchRegistry::getButtonDown(std::string_view name) const {
  const Button* b = findButton(name);
  return b && b->pressed;
}

bool TouchRegistry::getButtonUp(std::string_view name) const {
  const Button* b = findButton(name);
  return b && b->released;
}

bool TouchRegistry::buttonExists(std::string_view name) const { return findButton(name) != nullptr; }

void TouchRegistry::newFrame() {
  for (auto& [name, b] : buttons_) {
    // Copying the pending flags keeps the edges steady for the whole frame, whatever is written
    // meanwhile.
    b.pressed = b.downPending;
    b.released = b.upPending;
    b.downPending = b.upPending = false;
  }
}

void TouchRegistry::clear() {
  axes_.clear();
  firstUse_.clear();
  buttons_.clear();
}

std::vector<std::string> TouchRegistry::axisNames() const {
  std::vector<std::string> out;
  for (const auto& [name, a] : axes_) out.push_back(name);
  return out;
}

std::vector<std::string> TouchRegistry::buttonNames() const {
  std::vector<std::string> out;
  for (const auto& [name, b] : buttons_) out.push_back(name);
  return out;
}

TouchRegistry& touchInput() {
  static TouchRegistry registry;
  return registry;
}

}  // namespace tarvok
