#pragma once
// The autopilot: a bot that plays through the inputs a player has. Each frame it looks at the
// world as a player would (where the hero and the enemies stand, what a ray cast finds: floor
// ahead, a wall, a gap) and answers with input events in the input-script format, which the run
// applies like a script's, so that a recorded run (`--record`) replays to the same end.
//
// It goes through the title and the world map into the focused level, plays the level to its win
// or lose screen and ends the run there; a run that began in the front end first takes the
// screen's first button back to the world map and ends there. See docs/autopilot.md.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/input/input_state.h"
#include "platform/math.h"

namespace tarvok::engine {
class Runtime;
}

namespace tarvok::runner {

// One input the bot gives before a frame runs: what a line of an input script gives.
struct PilotInput {
  enum class Kind { Axis, Button, TouchButton };
  long frame = 1;
  Kind kind = Kind::Button;
  std::string name;   // an input player's action, or a touch registry button
  float value = 0;    // an axis
  bool down = false;  // a button
  // Sets it as the script's line does: an axis until changed, a button pressed or released.
  void apply(engine::InputState& input) const;
  // The line of an input script ("12 button Jump down").
  std::string scriptLine() const;
};

class Autopilot {
 public:
  // How it plays a level. Fight: everything it meets (enemies, drones, boxes and their prizes,
  // glass and what lies under it, citizens on its way). Run: straight to the end, past everything
  // but the boss and what stands in his arena.
  enum class Style { Fight, Run };
  explicit Autopilot(std::uint64_t seed, Style style = Style::Fight);

  // This frame's input, worked out before the frame runs. The events carry `frame`.
  std::vector<PilotInput> decide(long frame, engine::Runtime& runtime);
  // The bot has nothing left to do: the run ends after this frame.
  bool finished() const { return finished_; }
  // What the bot is doing, for the log: "playing Level1", "on the win screen", ...
  const std::string& doing() const { return doing_; }

 private:
  enum class Stage { FrontEnd, Level, Leaving, BackOnMap };
  void menus(long frame, std::vector<PilotInput>& out);
  void play(long frame, engine::Runtime& runtime, std::vector<PilotInput>& out);
  // Presses (or releases) a button, an axis, a touch button: an event only when it changes.
  void button(long frame, const char* action, bool down, std::vector<PilotInput>& out);
  void touchButton(long frame, const char* name, bool down, std::vector<PilotInput>& out);
  void axis(long frame, const char* action, float value, std::vector<PilotInput>& out);
  void change(long frame, PilotInput::Kind kind, const char* name, float value, std::vector<PilotInput>& out);
  void tap(long frame, const char* action, std::vector<PilotInput>& out);
  void releaseTaps(long frame, std::vector<PilotInput>& out);

  std::mt19937_64 rng_;
  Style style_;
  Stage stage_ = Stage::FrontEnd;
  bool startedInFrontEnd_ = false;
  bool firstFrame_ = true;
  bool finished_ = false;
  std::string doing_ = "starting";
  std::string scene_;
  std::string leftScene_;  // the level the bot is leaving
  long sceneFrames_ = 0;   // frames since the scene was loaded
  long screenFrames_ = 0;  // frames the win or lose screen has been up
  long nextSubmit_ = 0;    // the next frame the bot confirms what the screen asks
  // The hero's progress: his best x and when it last grew, to notice him stuck.
  float bestX_ = -1e9f;
  long bestFrame_ = 0;
  long turnUntil_ = 0;  // facing back toward an enemy behind him until this frame
  long jumpHeldUntil_ = 0;
  long nextAttack_ = 0;
  float lastAhead_ = 0;           // the distance to the enemy ahead a frame ago (0: none)
  float lastX_ = 0;               // where he stood a frame ago
  const void* target_ = nullptr;  // the enemy ahead it shoots at, and since when
  long targetSince_ = 0;
  bool armed_ = false;          // he has picked up a gun
  bool gapJump_ = false;        // in the air over a gap: he comes down on the first floor below
  bool overGap_ = false;        // (once he has been over the gap itself)
  const void* boss_ = nullptr;  // the boss in the picture, where he was a frame ago, his charge
  float bossLastX_ = 0;
  bool bossCharging_ = false;
  std::vector<Vec3> guns_;  // where gun pickups lay at the last look
  // What is held now (axes, buttons, touch buttons), so that only changes become events.
  std::vector<PilotInput> held_;
  std::vector<std::string> tapped_;  // pressed last frame, released this one
};

}  // namespace tarvok::runner
