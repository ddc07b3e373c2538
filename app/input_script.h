#pragma once
// Scripted input for headless runs: one event a line, "FRAME KIND ARGS", '#' starts a comment.
// The format is documented in docs/input-script.md and is a stable interface.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/input_state.h"

namespace tarvok::runner {

// Small, as a script may hold millions of them.
struct ScriptEvent {
  enum class Kind : std::uint8_t { Axis, Button, TouchAxis, TouchButton, Key, Pointer, FocusLost, Quit };
  long frame = 1;  // frames count from 1
  Vec2 position{0, 0};
  float value = 0;         // axis value
  std::uint32_t name = 0;  // action, registry name or key: an index into InputScript::names()
  int line = 0;
  Kind kind = Kind::Quit;
  bool down = false;  // button, key
  engine::PointerEvent::Kind pointer = engine::PointerEvent::Kind::Down;
};

class InputScript {
 public:
  // Parses a script; on error returns nothing and sets error to "FILE:LINE: what is wrong".
  static std::optional<InputScript> parse(std::string_view text, const std::string& fileName, std::string& error);
  static std::optional<InputScript> load(const std::filesystem::path& file, std::string& error);

  // Applies the events of this frame. Returns true when the script asks to quit after it.
  bool apply(long frame, engine::InputState& input);
  const std::vector<ScriptEvent>& events() const { return events_; }
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<ScriptEvent> events_;  // sorted by frame, stable
  std::vector<std::string> names_;   // each name once
  std::size_t next_ = 0;
};

}  // namespace tarvok::runner
