#pragma once
// The frame clock: from the elapsed wall time of a frame to the frame time the game sees and the
// number of fixed physics steps to run. A pure function, so it is tested with a table.

namespace tarvok::engine {

struct FrameClockResult {
  float deltaTime = 0;    // scaled frame time
  int physicsSteps = 0;   // fixed steps due this frame
  float accumulator = 0;  // scaled time carried to the next frame
};

// The elapsed time is clamped to maxFrameTime before scaling, so a long hitch cannot start a
// spiral of ever more physics steps.
FrameClockResult advanceFrameClock(float accumulator, float unscaledElapsed, float timeScale,
                                   float step = 0.02f, float maxFrameTime = 0.1f);

}  // namespace tarvok::engine
