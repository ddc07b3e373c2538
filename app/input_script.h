#pragma once
// Scripted input: one event a line, "FRAME KIND ARGS", '#' starts a comment. The format is
// documented in docs/input-script.md and is a stable interface.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/backend/backend.h"
#include "engine/input/input_state.h"

namespace tarvok::runner {

// Small, as a script may hold millions of them.
struct ScriptEvent {
  enum class Kind : std::uint8_t {
    Axis,
    Button,
    TouchAxis,
    TouchButton,
    Key,
    Pointer,
    Finger,
    TimeScale,
    FocusLost,
    Quit
  };
  long frame = 1;  // frames count from 1
  Vec2 position{0, 0};
  float value = 0;         // axis value, time scale
  std::uint32_t name = 0;  // action, registry name or key: an index into InputScript::names()
  int line = 0;
  Kind kind = Kind::Quit;
  bool down = false;                                                      // button, key
  engine::PointerEvent::Kind pointer = engine::PointerEvent::Kind::Down;  // pointer, finger
  std::uint8_t finger = 0;                                                // finger, 0 to 99
};

class InputScript {
 public:
  // Parses a script; on error returns nothing and sets error to "FILE:LINE: what is wrong".
  static std::optional<InputScript> parse(std::string_view text, const std::string& fileName, std::string& error);
  static std::optional<InputScript> load(const std::filesystem::path& file, std::string& error);

  // Hands this frame's finger events to the backend, which delivers them at its poll as a touch
  // screen would (the window backend through SDL's event queue). Call it before the poll.
  void deliverFingers(long frame, engine::Backend& backend);
  // Checks the names of keys (against the key names the backends report) and of actions (against
  // isAction, when given). On the first unknown one returns false and sets error to
  // "FILE:LINE: unknown key "spacebar" ...".
  bool checkNames(const std::function<bool(std::string_view)>& isAction, const std::string& actionList,
                  std::string& error) const;

  // Applies the other events of this frame after the poll. Returns true when the script asks to
  // quit after it. A time-scale event of the frame sets timeScale.
  bool apply(long frame, engine::InputState& input, std::optional<float>& timeScale);
  bool apply(long frame, engine::InputState& input) {
    std::optional<float> ignored;
    return apply(frame, input, ignored);
  }
  // Applies one event (not a finger's) as a script line would; true for a quit.
  static bool applyEvent(const ScriptEvent& e, engine::InputState& input, std::optional<float>& timeScale);
  const std::vector<ScriptEvent>& events() const { return events_; }
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<ScriptEvent> events_;  // sorted by frame, stable
  std::vector<std::string> names_;   // each name once
  std::string fileName_;
  std::size_t next_ = 0;
  std::size_t nextFinger_ = 0;
};

}  // namespace tarvok::runner
