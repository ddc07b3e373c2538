// Particle emitters: bursts and steady emission, simulated on scaled time.

#include <algorithm>
#include <cmath>

#include "engine/render/render_access.h"

namespace tarvok {

using engine::RenderAccess;

namespace {
// Each emitter has its own small generator, so effects never shift the game's shared sequence.
float nextUnit(std::uint32_t& s) {
  // The shifts turn a state of zero into zero again, which is why the constructor replaces a zero
  // seed by 1.
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  // Only the top 24 bits are used. A float holds them exactly, so the result stays below 1 and
  // never rounds up to it.
  return static_cast<float>(s >> 8) / static_cast<float>(1u << 24);
}
std::uint32_t nextEmitterSeed = 0x2545f491u;
}  // namespace

ParticleEmitter::ParticleEmitter() : Renderer(Kind::Particles) {
  randomState_ = nextEmitterSeed;
  // Each emitter built moves the shared seed on, so emitters created one after another get
  // different sequences.
  nextEmitterSeed = nextEmitterSeed * 747796405u + 2891336453u;
  if (randomState_ == 0) randomState_ = 1;
}
// The live list holds the address of emitterSlot_, so the entry has to go before the member does.
// After onDisable the slot is already empty and this does nothing.
ParticleEmitter::~ParticleEmitter() { RenderAccess::emitters().remove(emitterSlot_); }

void ParticleEmitter::onCreate() {
  if (playOnCreate) play();
}

void ParticleEmitter::onEnable() {
  Renderer::onEnable();
  RenderAccess::emitters().add(this, emitterSlot_);
}

void ParticleEmitter::onDisable() {
  Renderer::onDisable();
  RenderAccess::emitters().remove(emitterSlot_);
}

void ParticleEmitter::emit(int count) {
  if (count <= 0) return;
  const bool world = simulationSpace == SimulationSpace::World;
  const Transform& t = transform();
  const Vec3 origin = world ? t.position() : Vec3(0);
  // A negative maxParticles is raised to zero first; cast directly to size_t it would become a
  // huge limit.
  for (int i = 0; i < count && particles_.size() < static_cast<std::size_t>(std::max(0, maxParticles)); ++i) {
    const float angle = glm::radians(direction + (nextUnit(randomState_) * 2 - 1) * spread);
    Vec3 v{std::cos(angle) * speed, std::sin(angle) * speed, 0};
    // World particles take the emitter's direction once, here. Local ones stay untransformed and
    // follow the emitter when they are drawn.
    if (world) v = t.transformDirection(v);
    Particle p;
    p.position = origin;
    p.velocity = v;
    p.rotation = startRotation3D + Vec3(0, 0, glm::radians(startRotation));
    // The floor keeps the age / lifetime division of the drawing code away from zero.
    p.lifetime = std::max(1e-3f, lifetime);
    particles_.push_back(p);
  }
}

void ParticleEmitter::play() {
  playing_ = true;
  playTime_ = 0;
  rateCarry_ = 0;
  emit(burst);
}

void ParticleEmitter::stop(bool clearParticles) {
  playing_ = false;
  if (clearParticles) particles_.clear();
}

void ParticleEmitter::simulate(float dt) {
  if (dt <= 0) return;
  for (Particle& p : particles_) p.age += dt;
  // Ageing and removal come before emission, so the dead make room under maxParticles and new
  // particles start at age zero, first moving on the next step.
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
  const Vec3 g(gravity, 0);
  for (Particle& p : particles_) {
    p.velocity += g * dt;
    p.position += p.velocity * dt;
  }
  if (!playing_) return;
  playTime_ += dt;
  if (rate > 0) {
    // The fraction left over is carried to the next step. At rate 10 and dt 0.016 the carry grows
    // by 0.16; the seventh step reaches 1.12, emits one particle and keeps 0.12.
    rateCarry_ += rate * dt;
    const int n = static_cast<int>(rateCarry_);
    rateCarry_ -= static_cast<float>(n);
    emit(n);
  }
  if (!looping && playTime_ >= duration) playing_ = false;
  if (looping && duration > 0 && playTime_ >= duration) {
    // Subtracting the duration instead of zeroing the time keeps the overshoot, so the loop's
    // period does not drift with the step length.
    playTime_ -= duration;
    emit(burst);
  }
}

bool ParticleEmitter::worldBounds(Bounds2& out) const {
  if (particles_.empty()) return false;
  const bool world = simulationSpace == SimulationSpace::World;
  const glm::mat4 m = world ? glm::mat4(1) : transform().localToWorldMatrix();
  const float r = std::max(startSize, endSize);
  // The bounds start inside out so that the first particle sets both corners. The early return for
  // no particles keeps this state from reaching the caller.
  out.min = Vec2(1e30f);
  out.max = Vec2(-1e30f);
  for (const Particle& p : particles_) {
    const Vec2 w(m * glm::vec4(p.position, 1));
    out.min = glm::min(out.min, w - Vec2(r));
    out.max = glm::max(out.max, w + Vec2(r));
  }
  return true;
}

void ParticleEmitter::describe(TypeBuilder<ParticleEmitter>& t) {
  TARVOK_FIELDS(t, sprite, lifetime, speed, spread, direction, gravity, startRotation3D, startRotation, startColor,
                endColor, startSize, endSize, rate, burst, duration, looping, playOnCreate, maxParticles,
                simulationSpace);
  t.field<std::string>("sortingLayer", &ParticleEmitter::sortingLayer);
  t.field<int>("sortingOrder", &ParticleEmitter::sortingOrder);
  t.property<int>("particleCount", [](const ParticleEmitter& e) { return static_cast<int>(e.particleCount()); });
}

}  // namespace tarvok
