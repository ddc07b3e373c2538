#pragma once
// The live lists of the drawing system and its door into the components' private state.

#include <cstddef>
#include <vector>

#include "platform/sprites.h"

namespace tarvok::engine {

inline constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

// A list that is safe to change while it is walked: removal leaves a hole until the walk ends.
template <class T>
class LiveList {
 public:
  void add(T* item, std::size_t& slot) {
    if (slot != kNoSlot) return;
    slot = entries_.size();
    entries_.push_back({item, &slot});
  }
  void remove(std::size_t& slot) {
    if (slot == kNoSlot || slot >= entries_.size()) return;
    entries_[slot] = {nullptr, nullptr};
    slot = kNoSlot;
    holes_ = true;
    if (walking_ == 0) compact();
  }
  template <class F>
  void forEach(F&& f) {
    ++walking_;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (T* item = entries_[i].item) f(*item);
    }
    if (--walking_ == 0 && holes_) compact();
  }
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    T* item;
    std::size_t* slot;
  };
  void compact() {
    std::size_t j = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (!entries_[i].item) continue;
      entries_[j] = entries_[i];
      *entries_[j].slot = j;
      ++j;
    }
    entries_.resize(j);
    holes_ = false;
  }
  std::vector<Entry> entries_;
  int walking_ = 0;
  bool holes_ = false;
};

class RendererIndex;

class RenderAccess {
 public:
  // The mark (HostAccess::role) that tells a renderer among an object's components.
  static constexpr std::uint8_t kRendererRole = 1;
  static RendererIndex& index();
  static std::uint32_t& indexId(Renderer& r) { return r.indexId_; }
  static LiveList<Renderer>& renderers();
  static LiveList<Camera>& cameras();
  static LiveList<Animator>& animators();
  static LiveList<ClipPlayer>& clipPlayers();
  static LiveList<ParticleEmitter>& emitters();

  static std::size_t& slot(Renderer& r) { return r.slot_; }
  static std::size_t& slot(Camera& c) { return c.slot_; }
  static std::size_t& slot(Animator& a) { return a.slot_; }
  static std::size_t& slot(ClipPlayer& p) { return p.slot_; }
  static std::size_t& emitterSlot(ParticleEmitter& e) { return e.emitterSlot_; }
  static std::uint64_t& serial(Renderer& r) { return r.serial_; }
  static bool& visible(Renderer& r) { return r.visible_; }
  static SpriteRenderer* asSprite(Renderer& r) {
    return r.kind_ == Renderer::Kind::Sprite ? static_cast<SpriteRenderer*>(&r) : nullptr;
  }
  static SpriteMask* asMask(Renderer& r) {
    return r.kind_ == Renderer::Kind::Mask ? static_cast<SpriteMask*>(&r) : nullptr;
  }
  static ParticleEmitter* asEmitter(Renderer& r) {
    return r.kind_ == Renderer::Kind::Particles ? static_cast<ParticleEmitter*>(&r) : nullptr;
  }
  static std::uint32_t& random(ParticleEmitter& e) { return e.randomState_; }
  static AnimatorMachine* machine(Animator& a) { return a.ready() ? a.machine_.get() : nullptr; }

  // The picture size cameras convert with (the device's, or 1280x720 without one).
  static Vec2& pictureSize();
};

}  // namespace tarvok::engine
