/*
 * Turns animator JSON into a graph of states, clips, parameters and transitions, and plays such a
 * graph. Parsing resolves every name to an index or a resource up front and throws a ContentError
 * carrying the path to the bad value, so the machine can index without checking. A machine shares
 * the read-only graph and keeps only its own parameter values, current state and time. Each
 * advance moves the time, collects the events passed on the way, and then takes at most one
 * transition.
 */
#include "engine/render/animator_graph.h"

#include <algorithm>
#include <cmath>

#include "engine/content/content_loader.h"
#include "platform/parse.h"

namespace tarvok::engine {

namespace {
// Playhead comparisons allow for float steps that land a hair before a frame's start.
constexpr double kTimeSlack = 1e-6;
// A long frame on a very short looping clip could pass an event thousands of times.
constexpr std::size_t kMaxEventsPerAdvance = 256;
}  // namespace

// Seconds from the start of the clip: frame 6 at 12 fps gives 0.5. A frame past the end is clamped
// to the length, so its event still fires, at the end.
float AnimatorClip::eventTime(const AnimationEventSpec& e) const {
  if (e.atEnd) return length;
  if (fps <= 0) return 0;
  return std::clamp(static_cast<float>(e.frame) / fps, 0.f, length);
}

int AnimatorGraph::parameterIndex(std::string_view name) const {
  for (std::size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == name) return static_cast<int>(i);
  return -1;
}

int AnimatorGraph::stateIndex(std::string_view name) const {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return static_cast<int>(i);
  return -1;
}

// --- parsing --------------------------------------------------------------------------------

namespace {

bool boolField(const Json& j, const char* key, bool fallback) {
  if (!j.contains(key)) return fallback;
  if (!j[key].is_boolean()) throw ContentError("a boolean").within(key);
  return j[key].get<bool>();
}

float numberField(const Json& j, const char* key, float fallback) {
  if (!j.contains(key)) return fallback;
  // A value that is present but unusable is an error, not a reason to use the fallback.
  const std::optional<float> v = jsonFloat(j[key]);
  if (!v) throw ContentError("a number within ±3.4e38").within(key);
  return *v;
}

AnimationEventSpec parseEvent(const Json& j) {
  if (!j.is_object()) throw ContentError("an event object with \"frame\" and \"call\" or \"child\"");
  AnimationEventSpec e;
  for (const auto& [key, value] : j.items()) {
    // A misspelt key fails the load here instead of being silently ignored.
    if (key != "frame" && key != "atEnd" && key != "call" && key != "child" && key != "active")
      throw ContentError("one of frame, atEnd, call, child, active").within(key);
  }
  if (j.contains("frame")) {
    const std::optional<int> frame = jsonInt(j["frame"]);
    if (!frame || *frame < 0) throw ContentError("a frame number from 0").within("frame");
    e.frame = *frame;
  }
  e.atEnd = boolField(j, "atEnd", false);
  if (j.contains("call")) {
    if (!j["call"].is_string()) throw ContentError("a method name").within("call");
    e.call = j["call"].get<std::string>();
  }
  if (j.contains("child")) {
    if (!j["child"].is_string()) throw ContentError("a child object path").within("child");
    e.child = j["child"].get<std::string>();
  }
  e.active = boolField(j, "active", true);
  // The two are equal when both are empty or both are filled, and either case is refused. An empty
  // string therefore counts as not given.
  if (e.call.empty() == e.child.empty()) throw ContentError("exactly one of \"call\" and \"child\"");
  return e;
}

// Frames come from a sprite clip or from a list of sprites, or there are none and the state only
// lasts for its "length". A sprite clip also supplies the frame rate and looping, which the
// state's own fields then override.
AnimatorClip parseClip(const Json& j, const ClipResolver& resolveClip, const SpriteResolver& resolveSprite) {
  AnimatorClip clip;
  bool haveClip = false;
  if (j.contains("clip")) {
    if (!j["clip"].is_string()) throw ContentError("a sprite clip path \"<atlas>/<clip>\"").within("clip");
    std::shared_ptr<const SpriteClip> c;
    try {
      c = resolveClip(j["clip"].get<std::string>());
    } catch (const ContentError& e) {
      throw e.within("clip");
    }
    clip.frames = framesOf(c->frames);
    clip.fps = c->fps;
    clip.loop = c->loop;
    haveClip = true;
  }
  if (j.contains("frames")) {
    if (haveClip) throw ContentError("either \"clip\" or \"frames\", not both").within("frames");
    if (!j["frames"].is_array()) throw ContentError("an array of sprite paths").within("frames");
    for (std::size_t i = 0; i < j["frames"].size(); ++i) {
      const Json& f = j["frames"][i];
      try {
        if (!f.is_string()) throw ContentError("a sprite path \"<atlas>/<name>\"");
        const auto sprite = resolveSprite(f.get<std::string>());
        clip.frames.emplace_back(sprite, sprite->name);
      } catch (const ContentError& e) {
        // Path parts are added from the inside out: the index first, then "frames", and the caller
        // adds the state's name and "states" around them.
        throw e.within(std::to_string(i)).within("frames");
      }
    }
  }
  clip.fps = numberField(j, "fps", clip.fps);
  // Checked before the division below, and after the override, so a bad rate from the sprite clip
  // is caught too.
  if (clip.fps <= 0) throw ContentError("a positive frame rate").within("fps");
  clip.loop = boolField(j, "loop", clip.loop);
  // With frames, the length follows from them and a "length" field is not read: 6 frames at 12 fps
  // last 0.5 seconds.
  clip.length = clip.frames.empty() ? numberField(j, "length", 0) : static_cast<float>(clip.frames.size()) / clip.fps;
  if (clip.length < 0) throw ContentError("a length from 0").within("length");
  // collectEvents divides by the length of a looping clip, so a looping clip must have one above
  // zero.
  if (clip.length <= 0) clip.loop = false;  // nothing to repeat
  if (j.contains("events")) {
    if (!j["events"].is_array()) throw ContentError("an array of events").within("events");
    for (std::size_t i = 0; i < j["events"].size(); ++i) {
      try {
        clip.events.push_back(parseEvent(j["events"][i]));
      } catch (const ContentError& e) {
        throw e.within(std::to_string(i)).within("events");
      }
    }
  }
  return clip;
}

}  // namespace

// The order matters: parameters and states are read first because the default state and the
// transitions refer to them by index.
std::shared_ptr<AnimatorGraph> parseAnimatorGraph(const Json& j, const ClipResolver& resolveClip,
                                                  const SpriteResolver& resolveSprite) {
  if (!j.is_object()) throw ContentError("an animator object with \"states\"");
  auto g = std::make_shared<AnimatorGraph>();
  if (j.contains("parameters")) {
    const Json& p = j["parameters"];
    if (!p.is_object()) throw ContentError("an object of name: \"bool\" | \"trigger\"").within("parameters");
    for (const auto& [name, kind] : p.items()) {
      AnimatorParameter param;
      param.name = name;
      // A parameter is written either as a plain string or as an object with "type" and an
      // optional "default". An object without "type" is compared as a whole, matches neither kind
      // and is refused.
      const Json type = kind.is_object() && kind.contains("type") ? kind["type"] : kind;
      if (type == "trigger") {
        param.trigger = true;
      } else if (type != "bool") {
        throw ContentError("\"bool\" or \"trigger\"").within(name).within("parameters");
      }
      if (kind.is_object()) {
        try {
          param.initial = boolField(kind, "default", false);
        } catch (const ContentError& e) {
          throw e.within(name).within("parameters");
        }
      }
      g->parameters.push_back(std::move(param));
    }
  }
  if (!j.contains("states") || !j["states"].is_object() || j["states"].empty())
    throw ContentError("an object of at least one state").within("states");
  for (const auto& [name, s] : j["states"].items()) {
    try {
      if (!s.is_object()) throw ContentError("a state object");
      AnimatorStateDef def;
      def.name = name;
      def.clip = parseClip(s, resolveClip, resolveSprite);
      def.speed = numberField(s, "speed", 1);
      g->states.push_back(std::move(def));
    } catch (const ContentError& e) {
      throw e.within(name).within("states");
    }
  }
  if (j.contains("defaultState")) {
    if (!j["defaultState"].is_string() || g->stateIndex(j["defaultState"].get<std::string>()) < 0)
      throw ContentError("the name of one of the states").within("defaultState");
    g->defaultState = g->stateIndex(j["defaultState"].get<std::string>());
  } else if (g->states.size() > 1) {
    throw ContentError("a \"defaultState\" when there is more than one state");
  }
  if (j.contains("transitions")) {
    const Json& ts = j["transitions"];
    if (!ts.is_array()) throw ContentError("an array of transitions").within("transitions");
    for (std::size_t i = 0; i < ts.size(); ++i) {
      const Json& t = ts[i];
      try {
        if (!t.is_object()) throw ContentError("a transition object with \"from\" and \"to\"");
        AnimatorTransition tr;
        if (!t.contains("from") || !t["from"].is_string()) throw ContentError("a state name or \"*\"").within("from");
        const std::string from = t["from"].get<std::string>();
        // For "*" the field keeps its initial value; the partition below and the machine read a
        // negative index as any state.
        if (from != "*") {
          tr.from = g->stateIndex(from);
          if (tr.from < 0) throw ContentError("a state name or \"*\", not \"" + from + "\"").within("from");
        }
        if (!t.contains("to") || !t["to"].is_string() || g->stateIndex(t["to"].get<std::string>()) < 0)
          throw ContentError("the name of one of the states").within("to");
        tr.to = g->stateIndex(t["to"].get<std::string>());
        // Counted in passes of the clip, so 0.5 is halfway through. The time of a looping state is
        // not wrapped, so 2 means after two full passes.
        if (t.contains("exitTime")) tr.exitTime = numberField(t, "exitTime", 1);
        tr.toSelf = boolField(t, "toSelf", false);
        if (t.contains("when")) {
          if (!t["when"].is_array()) throw ContentError("an array of conditions").within("when");
          for (std::size_t c = 0; c < t["when"].size(); ++c) {
            const Json& cj = t["when"][c];
            std::string text = cj.is_string() ? cj.get<std::string>() : std::string();
            // "!Run" becomes the name "Run" with the condition reversed.
            const bool negated = !text.empty() && text[0] == '!';
            if (negated) text.erase(0, 1);
            const int param = g->parameterIndex(text);
            if (param < 0)
              throw ContentError("a parameter name (\"Run\", \"!Run\" or a trigger)")
                  .within(std::to_string(c))
                  .within("when");
            AnimatorCondition cond;
            cond.parameter = param;
            if (g->parameters[std::size_t(param)].trigger) {
              // A trigger is an event that gets used up, so waiting for its absence is not
              // supported.
              if (negated) throw ContentError("a trigger without \"!\"").within(std::to_string(c)).within("when");
              cond.kind = AnimatorCondition::Kind::Trigger;
            } else {
              cond.kind = negated ? AnimatorCondition::Kind::IsFalse : AnimatorCondition::Kind::IsTrue;
            }
            tr.conditions.push_back(cond);
          }
        }
        // With neither, the transition would hold on every advance and its source state could
        // never last.
        if (tr.conditions.empty() && !tr.exitTime) throw ContentError("a condition (\"when\") or an \"exitTime\"");
        g->transitions.push_back(std::move(tr));
      } catch (const ContentError& e) {
        throw e.within(std::to_string(i)).within("transitions");
      }
    }
  }
  // Transitions from any state are tried before the current state's own, each group in order.
  std::stable_partition(g->transitions.begin(), g->transitions.end(),
                        [](const AnimatorTransition& t) { return t.from < 0; });
  return g;
}

void registerAnimatorResources(ContentLoader& content) {
  // The graph's sprites and clips are fetched through the same loader while it is parsed, so a
  // missing one fails the graph itself. The catch adds the file name to an error that so far holds
  // only a place inside the JSON.
  content.registerResourceKind("animator", [](std::string_view path, ContentLoader& c) -> std::shared_ptr<const void> {
    auto file = c.findFile(path, {".json"});
    if (!file) throw ContentError("an animator graph " + std::string(path) + ".json");
    const Json j = ContentLoader::readJson(*file);
    try {
      auto g = parseAnimatorGraph(
          j,
          [&c](std::string_view p) { return std::static_pointer_cast<const SpriteClip>(c.resource("spriteclip", p)); },
          [&c](std::string_view p) { return std::static_pointer_cast<const Sprite>(c.resource("sprite", p)); });
      g->path = std::string(path);
      return g;
    } catch (const ContentError& e) {
      throw FileError(*file, e);
    }
  });
}

// --- the machine ----------------------------------------------------------------------------

AnimatorMachine::AnimatorMachine(std::shared_ptr<const AnimatorGraph> graph) : graph_(std::move(graph)) {
  // Values run parallel to the graph's parameters and share their indices. A trigger starts unset
  // whatever its "default" says.
  values_.resize(graph_->parameters.size());
  for (std::size_t i = 0; i < values_.size(); ++i)
    values_[i] = !graph_->parameters[i].trigger && graph_->parameters[i].initial;
  if (!graph_->states.empty()) playIndex(graph_->defaultState);
}

bool AnimatorMachine::setBool(std::string_view name, bool value) {
  const int i = graph_->parameterIndex(name);
  // Bools and triggers are kept apart: an unknown name or one of the other kind returns false and
  // changes nothing.
  if (i < 0 || graph_->parameters[std::size_t(i)].trigger) return false;
  values_[std::size_t(i)] = value;
  return true;
}

bool AnimatorMachine::getBool(std::string_view name) const {
  const int i = graph_->parameterIndex(name);
  // Works for a trigger as well, and reads true while it is set and not yet used.
  return i >= 0 && values_[std::size_t(i)];
}

bool AnimatorMachine::setTrigger(std::string_view name) {
  const int i = graph_->parameterIndex(name);
  if (i < 0 || !graph_->parameters[std::size_t(i)].trigger) return false;
  // Stays set until a transition that names it is taken or resetTrigger clears it; setting it
  // twice before then counts once.
  values_[std::size_t(i)] = true;
  return true;
}

bool AnimatorMachine::resetTrigger(std::string_view name) {
  const int i = graph_->parameterIndex(name);
  if (i < 0 || !graph_->parameters[std::size_t(i)].trigger) return false;
  values_[std::size_t(i)] = false;
  return true;
}

// Playing the state that is already current restarts it. No condition is checked and no trigger is
// used up.
bool AnimatorMachine::play(std::string_view state) {
  const int i = graph_->stateIndex(state);
  if (i < 0) return false;
  playIndex(i);
  return true;
}

void AnimatorMachine::playIndex(int state) {
  state_ = state;
  time_ = 0;
  // Makes the next advance include time 0 in its window, or events on frame 0 would be missed.
  fresh_ = true;
}

std::string_view AnimatorMachine::stateName() const {
  return state_ < 0 ? std::string_view() : std::string_view(graph_->states[std::size_t(state_)].name);
}

float AnimatorMachine::normalizedTime() const {
  if (state_ < 0) return 0;
  const float length = graph_->states[std::size_t(state_)].clip.length;
  // Not wrapped for a looping clip: 1.25 seconds into a clip of 0.5 gives 2.5. A state without
  // length counts as complete from the start, so an exit time of 1 passes at once.
  return length > 0 ? static_cast<float>(time_ / length) : 1.f;
}

std::vector<SpriteRef> framesOf(const std::vector<std::shared_ptr<const Sprite>>& sprites) {
  std::vector<SpriteRef> out;
  out.reserve(sprites.size());
  // A null sprite keeps its place with an empty name, so the frame count and the timing stay the
  // same.
  for (const auto& s : sprites) out.emplace_back(s, s ? s->name : std::string());
  return out;
}

bool AnimatorMachine::finished() const {
  if (state_ < 0) return true;
  const AnimatorClip& clip = graph_->states[std::size_t(state_)].clip;
  return !clip.loop && time_ + kTimeSlack >= clip.length;
}

const SpriteRef* AnimatorMachine::currentFrame() const {
  if (state_ < 0) return nullptr;
  const AnimatorClip& clip = graph_->states[std::size_t(state_)].clip;
  if (clip.frames.empty()) return nullptr;
  const auto n = static_cast<long long>(clip.frames.size());
  long long i = static_cast<long long>(std::floor(time_ * clip.fps + kTimeSlack));
  // With 8 frames, index 10 of a looping clip shows frame 2. A clip that does not loop stops with
  // its time at the length, which gives index 8, and the clamp holds it on frame 7.
  i = clip.loop ? ((i % n) + n) % n : std::clamp(i, 0LL, n - 1);
  return &clip.frames[std::size_t(i)];
}

// Appends the events of the current state that fall between two playhead times. The caller must
// make sure there is a state.
void AnimatorMachine::collectEvents(double lo, double hi, bool includeLo,
                                    std::vector<const AnimationEventSpec*>& fired) const {
  const AnimatorClip& clip = graph_->states[std::size_t(state_)].clip;
  if (clip.events.empty()) return;
  struct Hit {
    double at;
    std::size_t index;
  };
  // One buffer serves all machines, so advances must not run on several threads at once.
  static std::vector<Hit> hits;  // kept for its capacity (this runs every frame, and never nested)
  hits.clear();
  // The window is (lo, hi], or [lo, hi] right after entering, both shifted by the slack so that
  // consecutive windows share no instant.
  auto inWindow = [&](double t) {
    // For example, a window ending at 0.5 takes an event at 0.5000005, and the next one, starting
    // at 0.5, leaves it out.
    return (includeLo ? t + kTimeSlack >= lo : t > lo + kTimeSlack) && t <= hi + kTimeSlack;
  };
  for (std::size_t i = 0; i < clip.events.size(); ++i) {
    const double t = clip.eventTime(clip.events[i]);
    if (!clip.loop) {
      if (inWindow(t)) hits.push_back({t, i});
      continue;
    }
    // The first pass tried is the last one at or before the window's start, and inWindow drops it
    // if it is too early. With t 0.25, length 1 and a window from 2.1 to 3.3, k starts at 1: 1.25
    // is dropped, 2.25 and 3.25 are kept, and 4.25 ends the loop. The lower limit of 0 keeps out
    // passes from before the state was entered.
    const double length = clip.length;
    // Every pass of t + k * length inside the window.
    double k = std::max(0.0, std::floor((lo - t) / length));
    // The cap counts the hits of all events together, so once it is reached, later events of a
    // looping clip add nothing in this advance.
    for (double at = t + k * length; at <= hi + kTimeSlack && hits.size() < kMaxEventsPerAdvance;
         at = t + (++k) * length) {
      if (inWindow(at)) hits.push_back({at, i});
    }
  }
  // In time order, ties in the clip's order: an insertion sort (a handful, and no allocation).
  for (std::size_t i = 1; i < hits.size(); ++i)
    for (std::size_t j = i; j > 0 && hits[j].at < hits[j - 1].at; --j) std::swap(hits[j], hits[j - 1]);
  // These point into the graph, not the machine, so they stay valid after a transition for as long
  // as the graph lives.
  for (const Hit& h : hits) fired.push_back(&clip.events[h.index]);
}

// All conditions must hold, and the exit time too if there is one. It only reads the values;
// advance clears the triggers once a transition is really taken.
bool AnimatorMachine::conditionsHold(const AnimatorTransition& t) const {
  if (t.exitTime && normalizedTime() + kTimeSlack < *t.exitTime) return false;
  for (const AnimatorCondition& c : t.conditions) {
    const bool v = values_[std::size_t(c.parameter)];
    if (c.kind == AnimatorCondition::Kind::IsFalse ? v : !v) return false;
  }
  return true;
}

void AnimatorMachine::advance(float dt, std::vector<const AnimationEventSpec*>& fired) {
  if (state_ < 0) return;
  const AnimatorStateDef& st = graph_->states[std::size_t(state_)];
  // A negative speed or time step holds the playhead still instead of running it backwards.
  const double step = std::max(0.0, static_cast<double>(dt) * st.speed);
  const double lo = time_;
  double hi = time_ + step;
  // Once the time rests at the length, later windows are empty, so an event at the end fires only
  // once per entry.
  if (!st.clip.loop) hi = std::min<double>(hi, st.clip.length);
  // Runs before the transitions, so the state being left still delivers the events reached in this
  // advance.
  collectEvents(lo, hi, fresh_, fired);
  fresh_ = false;
  time_ = hi;

  // The parser put the transitions from any state first, and the first that holds wins.
  for (const AnimatorTransition& t : graph_->transitions) {
    if (t.from >= 0 && t.from != state_) continue;
    // Without this, a bool that stays true would restart its target state on every advance.
    if (t.from < 0 && t.to == state_ && !t.toSelf) continue;
    if (!conditionsHold(t)) continue;
    // Only the triggers of the transition taken are used up; others stay set for a later advance.
    for (const AnimatorCondition& c : t.conditions)
      if (c.kind == AnimatorCondition::Kind::Trigger) values_[std::size_t(c.parameter)] = false;
    // The new state starts at 0 and any time left over from this step is dropped. Its own events
    // and transitions wait for the next advance, which also keeps a ring of states whose
    // conditions all hold from looping here.
    playIndex(t.to);
    break;
  }
}

}  // namespace tarvok::engine
