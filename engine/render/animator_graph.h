#pragma once
// Animator graphs (content/animators/*.json) and the state machine that plays them. The machine
// knows nothing of scene objects: it advances time, takes transitions and reports the events it
// passed, so that it is tested on its own. The Animator and ClipPlayer components drive it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sprites.h"

namespace tarvok::engine {

class ContentLoader;

struct AnimatorClip {
  std::vector<std::shared_ptr<const Sprite>> frames;
  float fps = 12;
  bool loop = true;
  float length = 0;  // seconds; frames / fps when there are frames
  std::vector<AnimationEventSpec> events;
  // The playhead time at which an event fires.
  float eventTime(const AnimationEventSpec& e) const;
};

struct AnimatorParameter {
  std::string name;
  bool trigger = false;
  bool initial = false;
};

struct AnimatorCondition {
  enum class Kind { IsTrue, IsFalse, Trigger } kind = Kind::IsTrue;
  int parameter = 0;
};

struct AnimatorTransition {
  int from = -1;  // -1: from any state
  int to = 0;
  std::vector<AnimatorCondition> conditions;
  std::optional<float> exitTime;  // normalized time of the source state
  bool toSelf = false;            // an any-state transition may re-enter its target
};

struct AnimatorStateDef {
  std::string name;
  AnimatorClip clip;
  float speed = 1;
};

struct AnimatorGraph {
  std::string path;
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorStateDef> states;
  std::vector<AnimatorTransition> transitions;
  int defaultState = 0;

  int parameterIndex(std::string_view name) const;
  int stateIndex(std::string_view name) const;
};

// Builds a graph from JSON; sprite clips named by path are resolved through `resolveClip`.
// Throws ContentError with a JSON pointer.
using ClipResolver = std::function<std::shared_ptr<const SpriteClip>(std::string_view path)>;
using SpriteResolver = std::function<std::shared_ptr<const Sprite>(std::string_view path)>;
std::shared_ptr<AnimatorGraph> parseAnimatorGraph(const Json& j, const ClipResolver& clip,
                                                  const SpriteResolver& sprite);

// Registers the "animator" resource kind (content/animators/<name>.json, named "animators/<name>").
void registerAnimatorResources(ContentLoader& content);

class AnimatorMachine {
 public:
  explicit AnimatorMachine(std::shared_ptr<const AnimatorGraph> graph);

  const AnimatorGraph& graph() const { return *graph_; }
  bool setBool(std::string_view name, bool value);
  bool getBool(std::string_view name) const;
  // The value of parameter i of the graph: a bool's value, or whether a trigger is set.
  bool value(std::size_t parameter) const { return parameter < values_.size() && values_[parameter]; }
  bool setTrigger(std::string_view name);
  bool resetTrigger(std::string_view name);
  bool play(std::string_view state);
  void playIndex(int state);

  // Advances the playhead by dt (already scaled by the caller's speed), appending the events it
  // passed in order, then takes at most one transition.
  void advance(float dt, std::vector<const AnimationEventSpec*>& fired);

  int state() const { return state_; }
  std::string_view stateName() const;
  double time() const { return time_; }
  float normalizedTime() const;
  // Non-looping and at its end.
  bool finished() const;
  // The sprite of the playhead's frame, or null for a state without frames.
  const std::shared_ptr<const Sprite>* currentFrame() const;

 private:
  bool conditionsHold(const AnimatorTransition& t) const;
  void collectEvents(double lo, double hi, bool includeLo, std::vector<const AnimationEventSpec*>& fired) const;

  std::shared_ptr<const AnimatorGraph> graph_;
  std::vector<bool> values_;  // bools and set triggers
  int state_ = -1;
  double time_ = 0;
  bool fresh_ = true;  // entered and not advanced yet: events at time 0 are still to fire
};

}  // namespace tarvok::engine
