#pragma once
// What differs between running in a window and running headless: devices and the frame clock.

#include <cstdint>

#include "engine/input/input_state.h"

namespace tarvok::engine {

class Runtime;

// A finger of a touch screen as the device reports it: which finger, and where (window pixels,
// origin top left).
struct FingerEvent {
  PointerEvent::Kind kind = PointerEvent::Kind::Down;
  std::int64_t finger = 0;
  Vec2 position{0, 0};
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool headless() const = 0;
  // Called once after the runtime exists, before the first scene loads.
  virtual void attach(Runtime& /*runtime*/) {}
  // Frame step 1: poll the devices into the input state. False when the user closed the game.
  virtual bool poll(InputState& input) = 0;
  // A scripted touch, delivered at the next poll the way the device delivers its own (the window
  // backend pushes it through SDL's event queue).
  virtual void injectFinger(const FingerEvent& event) = 0;
  // The elapsed time of the frame about to run (the headless backend returns its fixed step).
  virtual float frameTime() = 0;
  // After the draw stage: show the picture.
  virtual void present() {}
  // Writes the last drawn picture as PNG. False (with a log line) when there is no picture.
  virtual bool screenshot(const char* /*pngPath*/) { return false; }
};

}  // namespace tarvok::engine
