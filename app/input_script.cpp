#include "app/input_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/input/input_map.h"

namespace tarvok::runner {

namespace {

// Splits a line into words; "double quotes" group words with spaces.
bool tokenize(const std::string& line, std::vector<std::string>& out, std::string& error) {
  std::size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    if (line[i] == '"') {
      const auto end = line.find('"', i + 1);
      if (end == std::string::npos) {
        error = "a closing \" is missing";
        return false;
      }
      out.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    std::size_t j = i;
    while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j])) && line[j] != '#') ++j;
    out.push_back(line.substr(i, j - i));
    i = j;
  }
  return true;
}

bool parseFloat(const std::string& s, float& v) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v);
  return ec == std::errc() && p == end && std::isfinite(v);
}

bool parseUpDown(const std::string& s, bool& down) {
  if (s == "down") down = true;
  else if (s == "up") down = false;
  else return false;
  return true;
}

}  // namespace

std::optional<InputScript> InputScript::load(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": cannot be read";
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  return parse(text.str(), file.string(), error);
}

std::optional<InputScript> InputScript::parse(const std::string& text, const std::string& fileName, std::string& error) {
  InputScript script;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& what) {
    error = fileName + ":" + std::to_string(number) + ": " + what;
    return std::nullopt;
  };
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> words;
    std::string tokenError;
    if (!tokenize(line, words, tokenError)) return fail(tokenError);
    if (words.empty()) continue;
    ScriptEvent e;
    e.line = number;
    {
      const std::string& f = words[0];
      auto [p, ec] = std::from_chars(f.data(), f.data() + f.size(), e.frame);
      if (ec != std::errc() || p != f.data() + f.size() || e.frame < 1)
        return fail("expected a frame number (1 or more) first, got \"" + f + "\"");
    }
    if (words.size() < 2) return fail("expected an event kind after the frame number");
    const std::string& kind = words[1];
    const std::size_t args = words.size() - 2;
    auto need = [&](std::size_t n, const char* usage) -> bool {
      if (args == n) return true;
      error = fileName + ":" + std::to_string(number) + ": expected " + usage;
      return false;
    };
    if (kind == "axis" || kind == "touch-axis") {
      if (!need(2, kind == "axis" ? "axis \"<action>\" VALUE" : "touch-axis NAME VALUE")) return std::nullopt;
      e.kind = kind == "axis" ? ScriptEvent::Kind::Axis : ScriptEvent::Kind::TouchAxis;
      e.name = words[2];
      if (!parseFloat(words[3], e.value) || e.value < -1 || e.value > 1)
        return fail("expected an axis value from -1 to 1, got \"" + words[3] + "\"");
    } else if (kind == "button" || kind == "touch-button" || kind == "key") {
      const char* usage = kind == "button" ? "button \"<action>\" down|up"
                          : kind == "key"  ? "key NAME down|up"
                                           : "touch-button NAME down|up";
      if (!need(2, usage)) return std::nullopt;
      e.kind = kind == "button" ? ScriptEvent::Kind::Button
               : kind == "key"  ? ScriptEvent::Kind::Key
                                : ScriptEvent::Kind::TouchButton;
      e.name = words[2];
      if (!parseUpDown(words[3], e.down)) return fail("expected down or up, got \"" + words[3] + "\"");
    } else if (kind == "pointer" || kind == "finger") {
      const bool finger = kind == "finger";
      if (!need(finger ? 4 : 3, finger ? "finger down|move|up ID X Y" : "pointer down|move|up X Y"))
        return std::nullopt;
      e.kind = finger ? ScriptEvent::Kind::Finger : ScriptEvent::Kind::Pointer;
      const std::string& what = words[2];
      if (what == "down") e.pointer = engine::PointerEvent::Kind::Down;
      else if (what == "move") e.pointer = engine::PointerEvent::Kind::Move;
      else if (what == "up") e.pointer = engine::PointerEvent::Kind::Up;
      else return fail("expected down, move or up, got \"" + what + "\"");
      const std::size_t at = finger ? 4 : 3;
      if (finger) {
        const std::string& id = words[3];
        auto [p, ec] = std::from_chars(id.data(), id.data() + id.size(), e.finger);
        if (ec != std::errc() || p != id.data() + id.size() || e.finger < 0 || e.finger > 99)
          return fail("expected a finger number from 0 to 99, got \"" + id + "\"");
      }
      if (!parseFloat(words[at], e.position.x) || !parseFloat(words[at + 1], e.position.y))
        return fail("expected pixel coordinates X Y");
    } else if (kind == "time-scale") {
      if (!need(1, "time-scale VALUE")) return std::nullopt;
      e.kind = ScriptEvent::Kind::TimeScale;
      if (!parseFloat(words[2], e.value) || e.value < 0 || e.value > 10)
        return fail("expected a time scale from 0 to 10, got \"" + words[2] + "\"");
    } else if (kind == "quit") {
      if (!need(0, "nothing after quit")) return std::nullopt;
      e.kind = ScriptEvent::Kind::Quit;
    } else if (kind == "focus-lost") {
      if (!need(0, "nothing after focus-lost")) return std::nullopt;
      e.kind = ScriptEvent::Kind::FocusLost;
    } else {
      return fail("unknown event kind \"" + kind +
                  "\" (expected axis, button, touch-axis, touch-button, key, pointer, finger, time-scale, "
                  "focus-lost or quit)");
    }
    script.events_.push_back(std::move(e));
  }
  script.fileName_ = fileName;
  std::stable_sort(script.events_.begin(), script.events_.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
  return script;
}

void InputScript::deliverFingers(long frame, engine::Backend& backend) {
  while (nextFinger_ < events_.size() && events_[nextFinger_].frame <= frame) {
    const ScriptEvent& e = events_[nextFinger_++];
    if (e.kind == ScriptEvent::Kind::Finger) backend.injectFinger({e.pointer, e.finger, e.position});
  }
}

bool InputScript::checkNames(const std::function<bool(std::string_view)>& isAction, const std::string& actionList,
                             std::string& error) const {
  // In the order of the file, so that the first wrong line is the one named.
  const ScriptEvent* first = nullptr;
  std::string what;
  for (const ScriptEvent& e : events_) {
    if (first && first->line < e.line) continue;
    std::string problem;
    if (e.kind == ScriptEvent::Kind::Key && !engine::isKeyName(e.name))
      problem = "unknown key \"" + e.name + "\" (SDL key names in lower case: left, space, return, a, f1...)";
    else if ((e.kind == ScriptEvent::Kind::Axis || e.kind == ScriptEvent::Kind::Button) && isAction &&
             !isAction(e.name))
      problem = "unknown action \"" + e.name + "\" (the input map has " + actionList + ")";
    if (problem.empty()) continue;
    first = &e;
    what = problem;
  }
  if (!first) return true;
  error = fileName_ + ":" + std::to_string(first->line) + ": " + what;
  return false;
}

bool InputScript::apply(long frame, engine::InputState& input, std::optional<float>& timeScale) {
  bool quit = false;
  while (next_ < events_.size() && events_[next_].frame <= frame)
    quit = applyEvent(events_[next_++], input, timeScale) || quit;
  return quit;
}

bool InputScript::applyEvent(const ScriptEvent& e, engine::InputState& input, std::optional<float>& timeScale) {
  switch (e.kind) {
    case ScriptEvent::Kind::Finger: break;  // delivered by the backend
    case ScriptEvent::Kind::Axis: input.actionAxes[e.name] = e.value; break;
    case ScriptEvent::Kind::TouchAxis: input.touchAxes[e.name] = e.value; break;
    case ScriptEvent::Kind::Button: engine::InputState::press(input.actionButtons[e.name], e.down); break;
    case ScriptEvent::Kind::TouchButton: engine::InputState::press(input.touchButtons[e.name], e.down); break;
    case ScriptEvent::Kind::Key: engine::InputState::press(input.keys[e.name], e.down); break;
    case ScriptEvent::Kind::Pointer:
      input.pointerEvents.push_back({e.pointer, e.position});
      input.pointerPosition = e.position;
      if (e.pointer == engine::PointerEvent::Kind::Down) input.pointerHeld = true;
      if (e.pointer == engine::PointerEvent::Kind::Up) input.pointerHeld = false;
      break;
    case ScriptEvent::Kind::TimeScale: timeScale = e.value; break;
    case ScriptEvent::Kind::Quit: return true;
    case ScriptEvent::Kind::FocusLost: input.focusLost = true; break;
  }
  return false;
}

}  // namespace tarvok::runner
