/*
 * Turns the text of an input script into a list of events in frame order and plays them out frame
 * by frame. load reads the file and hands its text to parse, which checks the form of the lines
 * and keeps names in a table that events point into by index. checkNames is a separate step
 * because it needs the input map's actions. Playing runs two cursors over the one list:
 * deliverFingers gives finger events to the backend, apply writes the others into the input state.
 * Both cursors only move forward, so an event is played once.
 */
#include "app/input_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>

#include "engine/host/read_file.h"
#include "engine/input/input_map.h"
#include "platform/parse.h"

namespace tarvok::runner {

namespace {

// Splits a line into words; "double quotes" group words with spaces.
bool tokenize(std::string_view line, std::vector<std::string_view>& out, std::string& error) {
  std::size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    // The rest of the line is a comment. A # inside quotes does not get here, since a quoted word
    // is taken whole below.
    if (line[i] == '#') break;
    if (line[i] == '"') {
      const auto end = line.find('"', i + 1);
      if (end == std::string_view::npos) {
        error = "a closing \" is missing";
        return false;
      }
      // The word is a view into the line, without its quotes; "" gives an empty word. No space is
      // needed after the closing quote: "a"b gives the two words a and b.
      out.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    // An unquoted word ends at a space or a #, so down#now gives down and the rest is skipped.
    std::size_t j = i;
    while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j])) && line[j] != '#') ++j;
    out.push_back(line.substr(i, j - i));
    i = j;
  }
  return true;
}

bool parseFloat(std::string_view s, float& v) {
  const std::optional<double> d = parseDecimal(s);
  // The size is checked while the number is still a double, because converting one beyond float's
  // range is undefined.
  if (!d || std::abs(*d) > std::numeric_limits<float>::max()) return false;
  v = static_cast<float>(*d);
  return true;
}

bool parseUpDown(std::string_view s, bool& down) {
  if (s == "down")
    down = true;
  else if (s == "up")
    down = false;
  else
    return false;
  return true;
}

// A word quoted in a message: short, with invisible characters shown.
std::string quote(std::string_view word) { return "\"" + printable(word, 40) + "\""; }

}  // namespace

std::optional<InputScript> InputScript::load(const std::filesystem::path& file, std::string& error) {
  const std::optional<std::string> text = engine::readRegularFile(file, engine::kMaxContentFileBytes, error);
  if (!text) {
    // The reader's message gets the file's name in front. Errors from parse already carry the name
    // and the line.
    error = file.string() + ": " + error;
    return std::nullopt;
  }
  return parse(*text, file.string(), error);
}

// The first wrong line ends the parse with nothing returned, so a caller does not get half a
// script.
std::optional<InputScript> InputScript::parse(std::string_view text, const std::string& fileName, std::string& error) {
  InputScript script;
  // An editor's byte-order mark is not part of the first line.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int number = 0;
  // Holds number by reference, so the message names the line being read at the time of the call.
  auto fail = [&](const std::string& what) {
    error = fileName + ":" + std::to_string(number) + ": " + what;
    return std::nullopt;
  };
  std::vector<std::string_view> words;
  std::string tokenError;
  // The transparent comparison lets a string_view be looked up without building a string. A name
  // used by many events is stored once, and its index is its place in names_.
  std::map<std::string, std::uint32_t, std::less<>> nameIndex;
  auto nameOf = [&](std::string_view name) {
    auto it = nameIndex.find(name);
    if (it == nameIndex.end()) {
      it = nameIndex.emplace(std::string(name), static_cast<std::uint32_t>(script.names_.size())).first;
      script.names_.emplace_back(name);
    }
    return it->second;
  };
  // One event a line at most: the list is made once, at its final size.
  script.events_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  for (std::size_t at = 0; at < text.size();) {
    // The last line may lack a newline: find then gives npos, which min cuts to the text's size.
    // at becomes size + 1 and the loop ends.
    const std::size_t eol = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, eol - at);
    at = eol + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    words.clear();
    if (!tokenize(line, words, tokenError)) return fail(tokenError);
    if (words.empty()) continue;
    ScriptEvent e;
    e.line = number;
    {
      const std::string_view f = words[0];
      auto [p, ec] = std::from_chars(f.data(), f.data() + f.size(), e.frame);
      // The whole word must be a number: 12x stops at the x and is refused, as are 0 and a value
      // too large for the frame's type.
      if (ec != std::errc() || p != f.data() + f.size() || e.frame < 1)
        return fail("expected a frame number (1 or more) first, got " + quote(f));
    }
    if (words.size() < 2) return fail("expected an event kind after the frame number");
    const std::string_view kind = words[1];
    // Words after the frame and the kind: 12 button Jump down has four words, so two arguments, at
    // words[2] and words[3].
    const std::size_t args = words.size() - 2;
    auto need = [&](std::size_t n, const char* usage) -> bool {
      if (args == n) return true;
      // Writes the error itself, so callers return nothing directly; going through fail would
      // replace this message.
      error = fileName + ":" + std::to_string(number) + ": expected " + usage;
      return false;
    };
    if (kind == "axis" || kind == "touch-axis") {
      if (!need(2, kind == "axis" ? "axis \"<action>\" VALUE" : "touch-axis NAME VALUE")) return std::nullopt;
      e.kind = kind == "axis" ? ScriptEvent::Kind::Axis : ScriptEvent::Kind::TouchAxis;
      e.name = nameOf(words[2]);
      if (!parseFloat(words[3], e.value) || e.value < -1 || e.value > 1)
        return fail("expected an axis value from -1 to 1, got " + quote(words[3]));
    } else if (kind == "button" || kind == "touch-button" || kind == "key") {
      const char* usage = kind == "button" ? "button \"<action>\" down|up"
                          : kind == "key"  ? "key NAME down|up"
                                           : "touch-button NAME down|up";
      if (!need(2, usage)) return std::nullopt;
      e.kind = kind == "button" ? ScriptEvent::Kind::Button
               : kind == "key"  ? ScriptEvent::Kind::Key
                                : ScriptEvent::Kind::TouchButton;
      e.name = nameOf(words[2]);
      if (!parseUpDown(words[3], e.down)) return fail("expected down or up, got " + quote(words[3]));
    } else if (kind == "pointer" || kind == "finger") {
      const bool finger = kind == "finger";
      if (!need(finger ? 4 : 3, finger ? "finger down|move|up ID X Y" : "pointer down|move|up X Y"))
        return std::nullopt;
      e.kind = finger ? ScriptEvent::Kind::Finger : ScriptEvent::Kind::Pointer;
      const std::string_view what = words[2];
      if (what == "down")
        e.pointer = engine::PointerEvent::Kind::Down;
      else if (what == "move")
        e.pointer = engine::PointerEvent::Kind::Move;
      else if (what == "up")
        e.pointer = engine::PointerEvent::Kind::Up;
      else
        return fail("expected down, move or up, got " + quote(what));
      // An index into words here, hiding the loop's text offset of the same name. The finger's
      // number shifts the coordinates by one: X is words[3] in 5 pointer down 10 20 and words[4]
      // in 5 finger down 0 10 20.
      const std::size_t at = finger ? 4 : 3;
      if (finger) {
        const std::string_view id = words[3];
        long fingerId = -1;
        auto [p, ec] = std::from_chars(id.data(), id.data() + id.size(), fingerId);
        if (ec != std::errc() || p != id.data() + id.size() || fingerId < 0 || fingerId > 99)
          return fail("expected a finger number from 0 to 99, got " + quote(id));
        // Fits in eight bits because of the 0 to 99 check above.
        e.finger = static_cast<std::uint8_t>(fingerId);
      }
      if (!parseFloat(words[at], e.position.x) || !parseFloat(words[at + 1], e.position.y))
        return fail("expected pixel coordinates X Y");
    } else if (kind == "time-scale") {
      if (!need(1, "time-scale VALUE")) return std::nullopt;
      e.kind = ScriptEvent::Kind::TimeScale;
      if (!parseFloat(words[2], e.value) || e.value < 0 || e.value > 10)
        return fail("expected a time scale from 0 to 10, got " + quote(words[2]));
    } else if (kind == "quit") {
      if (!need(0, "nothing after quit")) return std::nullopt;
      e.kind = ScriptEvent::Kind::Quit;
    } else if (kind == "focus-lost") {
      if (!need(0, "nothing after focus-lost")) return std::nullopt;
      e.kind = ScriptEvent::Kind::FocusLost;
    } else {
      return fail("unknown event kind " + quote(kind) +
                  " (expected axis, button, touch-axis, touch-button, key, pointer, finger, time-scale, "
                  "focus-lost or quit)");
    }
    script.events_.push_back(std::move(e));
  }
  script.fileName_ = fileName;
  // Compares frames alone. With the stable sort, events of one frame keep the order of the file,
  // so a down written before an up stays before it. The cursors rely on this order, as they stop
  // at the first event of a later frame.
  auto byFrame = [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; };
  // Scripts are mostly written in frame order; sorting would want a second list's worth of memory.
  if (!std::is_sorted(script.events_.begin(), script.events_.end(), byFrame))
    std::stable_sort(script.events_.begin(), script.events_.end(), byFrame);
  return script;
}

void InputScript::deliverFingers(long frame, engine::Backend& backend) {
  // Takes events of earlier frames too, so a skipped frame loses none. The cursor also steps over
  // events of other kinds, which apply reaches with its own.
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
    const bool named =
        e.kind == ScriptEvent::Kind::Key || e.kind == ScriptEvent::Kind::Axis || e.kind == ScriptEvent::Kind::Button;
    // Touch axes and touch buttons are not checked against a list. Actions are checked only when
    // isAction is set.
    if (!named) continue;
    const std::string& name = names_[e.name];
    if (e.kind == ScriptEvent::Kind::Key && !engine::isKeyName(name))
      problem = "unknown key " + quote(name) + " (SDL key names in lower case: left, space, return, a, f1...)";
    else if ((e.kind == ScriptEvent::Kind::Axis || e.kind == ScriptEvent::Kind::Button) && isAction && !isAction(name))
      problem = "unknown action " + quote(name) + " (the input map has " + actionList + ")";
    if (problem.empty()) continue;
    first = &e;
    what = problem;
  }
  if (!first) return true;
  error = fileName_ + ":" + std::to_string(first->line) + ": " + what;
  return false;
}

// Returns whether a quit was reached. timeScale is left alone unless an event sets it, and the
// last one wins when several are due.
bool InputScript::apply(long frame, engine::InputState& input, std::optional<float>& timeScale) {
  bool quit = false;
  while (next_ < events_.size() && events_[next_].frame <= frame) {
    const ScriptEvent& e = events_[next_++];
    // Pointer, finger, time-scale and quit events have no name.
    auto name = [&]() -> const std::string& { return names_[e.name]; };
    switch (e.kind) {
      case ScriptEvent::Kind::Finger:
        break;  // delivered by the backend
      case ScriptEvent::Kind::Axis:
        input.actionAxes[name()] = e.value;
        break;
      case ScriptEvent::Kind::TouchAxis:
        input.touchAxes[name()] = e.value;
        break;
      case ScriptEvent::Kind::Button:
        engine::InputState::press(input.actionButtons[name()], e.down);
        break;
      case ScriptEvent::Kind::TouchButton:
        engine::InputState::press(input.touchButtons[name()], e.down);
        break;
      case ScriptEvent::Kind::Key:
        engine::InputState::press(input.keys[name()], e.down);
        break;
      case ScriptEvent::Kind::Pointer:
        // The list keeps the whole sequence, while position and held show the state after the last
        // event. A down and an up in one call leave both in the list and pointerHeld false.
        input.pointerEvents.push_back({e.pointer, e.position});
        input.pointerPosition = e.position;
        if (e.pointer == engine::PointerEvent::Kind::Down) input.pointerHeld = true;
        if (e.pointer == engine::PointerEvent::Kind::Up) input.pointerHeld = false;
        break;
      case ScriptEvent::Kind::TimeScale:
        timeScale = e.value;
        break;
      case ScriptEvent::Kind::Quit:
        // Does not leave the loop: events due after the quit are still applied before the caller
        // hears of it.
        quit = true;
        break;
      case ScriptEvent::Kind::FocusLost:
        input.focusLost = true;
        break;
    }
  }
  return quit;
}

}  // namespace tarvok::runner
