#pragma once
// The tween system: a pool of tweens and sequences, advanced in the animate stage of every frame.
// Slots live in fixed chunks, so a slot never moves while a callback of it runs, and once the
// pool has grown to its working size an update allocates nothing.

#include <array>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "engine/host/runtime.h"
#include "platform/tween.h"

namespace tarvok::engine {

class TweenSystem : public System {
 public:
  TweenSystem();
  ~TweenSystem() override;
  TweenSystem(const TweenSystem&) = delete;
  TweenSystem& operator=(const TweenSystem&) = delete;

  // The system that the tween functions of platform/tween.h use: the one made last (none once it
  // is gone; a process runs one runtime at a time).
  static TweenSystem* instance();

  void animate(float deltaTime, float unscaledDeltaTime) override;
  const char* dumpName() const override { return "tweens"; }
  Json dump() const override;

  // Seeds the shakes' randomness (each shake draws its own seed from this at its creation).
  void reseed(std::uint32_t seed) { shakeSeed_ = seed; }
  int activeCount() const;
  void killAll(bool complete);

  // --- Used by the handles (engine/tween/handles.cpp). ---------------------------------------------
  static constexpr std::uint32_t kNoSlot = 0xffffffffu;
  enum class State : std::uint8_t { Free, Pending, Running, Dead };
  enum class Shape : std::uint8_t { Plain, Shake, Punch };
  using Getter = std::variant<std::monostate, std::function<float()>, std::function<Vec2()>, std::function<Vec3()>,
                              std::function<Color()>>;
  using Setter = std::variant<std::monostate, std::function<void(float)>, std::function<void(Vec2)>,
                              std::function<void(Vec3)>, std::function<void(Color)>>;
  using Value = std::array<float, 4>;

  struct Item {
    enum class Kind : std::uint8_t { Child, Callback, Interval } kind = Kind::Child;
    bool appended = true;  // placed at the end of what came before, else at `at`
    float at = 0;          // start on the timeline, once laid out
    float length = 0;      // child span or interval
    std::uint32_t slot = kNoSlot;
    TweenCallback callback;
  };

  struct Slot {
    // What every update reads, first.
    double elapsed = 0;
    float duration = 0;
    float delay = 0;
    int loops = 1;  // -1: endless
    std::uint32_t generation = 1;
    State state = State::Free;
    Ease ease = Ease::OutQuad;
    LoopType loopType = LoopType::Restart;
    Shape shape = Shape::Plain;
    bool started = false;
    bool unscaled = false;
    bool unscaledOnly = false;  // the time scale's own tween: scaled time would stop it at 0
    bool hasFrom = false;
    bool relative = false;
    bool rotation = false;  // Euler angles: each takes the short way round
    bool nested = false;
    bool isSequence = false;
    bool laidOut = false;
    bool keepChange = false;  // an incremental loop of a parent: same change from a new start
    std::uint8_t lifeCount = 0;
    Value from{}, to{}, change{};
    Setter set;
    Getter get;
    TweenCallback onUpdate;
    TweenCallback onComplete;
    std::array<std::weak_ptr<const void>, 2> life;
    // Shakes and punches.
    ShakeShape shake;
    PunchShape punch;
    std::uint32_t seed = 0;
    // Sequences.
    std::vector<Item> items;
    float length = 0;
    int currentLoop = 0;
    float lastTime = -1;  // the timeline position last rendered in this loop; -1 before the first
    // As a child of a sequence: the local time last rendered, -1 before the first in this loop.
    float lastLocal = -1;
  };

  std::uint32_t serial() const { return serial_; }
  // A new slot in Pending state with the library's default ease; appended to the update order.
  std::pair<std::uint32_t, Slot*> create(bool isSequence);
  Slot& slot(std::uint32_t index) { return chunks_[index >> kChunkBits][index & kChunkMask]; }
  const Slot& slot(std::uint32_t index) const { return chunks_[index >> kChunkBits][index & kChunkMask]; }
  // The live (Pending or Running) slot a handle names, or null.
  Slot* resolve(std::uint32_t index, std::uint32_t generation);
  std::uint32_t nextShakeSeed();

  void kill(Slot& s, bool complete);
  // Places the items of a sequence on its timeline (once, before its first update).
  void layOut(Slot& s);
  float span(Slot& s);  // delay + loops x duration, an endless one counting once

 private:
  static constexpr std::uint32_t kChunkBits = 8;
  static constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
  static constexpr std::uint32_t kChunkMask = kChunkSize - 1;

  bool alive(const Slot& s) const;
  void advance(Slot& s, float step);
  bool renderTween(Slot& s, double time, bool atEnd);
  bool renderSequence(Slot& s, double time, bool atEnd);
  void renderTimeline(Slot& s, float time, bool fireCallbacks);
  void nextLoop(Slot& s);
  void rearm(Slot& s);    // callbacks fire again in a restarted loop
  void shiftBy(Slot& s);  // an incremental loop of a parent: start where this child ended
  void startTween(Slot& s);
  void write(Slot& s, const Value& v);
  Value valueAt(const Slot& s, int loop, float local) const;
  Value endOfLoop(const Slot& s, int loop) const;
  void complete(Slot& s);
  void finish(Slot& s);  // jumps to the end and completes
  void collect();
  void freeSlot(std::uint32_t index);

  std::uint32_t serial_;
  std::vector<std::unique_ptr<Slot[]>> chunks_;
  std::vector<std::uint32_t> free_;
  std::vector<std::uint32_t> active_;  // top-level slots in update order
  int busy_ = 0;  // depth of updates and kills in progress: slots are freed only at 0
  std::uint32_t shakeSeed_ = 0x5eed;
};

// The door between the handles of platform/tween.h and the system.
class TweenAccess {
 public:
  template <class H>
  static H make(const TweenSystem& system, std::uint32_t slot, std::uint32_t generation) {
    H h;
    h.slot_ = slot;
    h.generation_ = generation;
    h.system_ = system.serial();
    h.isSequence_ = std::is_same_v<H, Sequence>;
    return h;
  }
  // The system and live slot of a handle, or nulls.
  static std::pair<TweenSystem*, TweenSystem::Slot*> resolve(const Tween& h);
  static std::uint32_t slotIndex(const Tween& h) { return h.slot_; }
};

}  // namespace tarvok::engine
