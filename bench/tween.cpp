// 10,000 running float tweens updated for one frame, against a plain loop that evaluates the same
// ease into the same floats. Allocations are counted with a replaced operator new.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/tween/tween_system.h"

// GCC pairs the malloc inside our operator new with the free inside our operator delete once both
// are inlined and calls that a mismatch; they are a matched pair by construction.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<long> gAllocations{0};

}  // namespace

void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace tarvok;

constexpr int kTweens = 10000;
constexpr float kFrame = 1 / 60.f;
constexpr float kDuration = 1e6f;  // long enough to keep running through the whole benchmark

struct Plain {
  std::vector<float> values = std::vector<float>(kTweens, 0);
  std::vector<double> elapsed = std::vector<double>(kTweens, 0);
  std::vector<float> from = std::vector<float>(kTweens, 0);
  std::vector<float> change = std::vector<float>(kTweens, 1);

  void frame() {
    for (int i = 0; i < kTweens; ++i) {
      elapsed[i] += kFrame;
      const float t = static_cast<float>(elapsed[i] / kDuration);
      values[i] = from[i] + change[i] * evaluateEase(Ease::OutQuad, t);
    }
    benchmark::ClobberMemory();
  }
};

struct Tweens {
  engine::TweenSystem system;
  std::vector<float> values = std::vector<float>(kTweens, 0);

  Tweens() {
    for (int i = 0; i < kTweens; ++i) {
      float* v = &values[static_cast<std::size_t>(i)];
      tween([v] { return *v; }, [v](float x) { *v = x; }, 1.f, kDuration).setEase(Ease::OutQuad);
    }
    system.animate(kFrame, kFrame);  // every tween started
  }
  void frame() {
    system.animate(kFrame, kFrame);
    benchmark::ClobberMemory();
  }
};

void BM_PlainLoop(benchmark::State& state) {
  Plain plain;
  for (auto _ : state) plain.frame();
  state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

void BM_TweenSystem(benchmark::State& state) {
  Tweens tweens;
  const long before = gAllocations.load();
  for (auto _ : state) tweens.frame();
  state.counters["allocs_per_frame"] =
      static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_TweenSystem)->Unit(benchmark::kMicrosecond);

// The same tweens bound to a live owner (as the shortcuts are): the general path, with a life
// token check each frame. For information; no target.
void BM_BoundTweenSystem(benchmark::State& state) {
  struct Owner : Tracked {};
  Owner owner;
  Tweens tweens;
  engine::TweenSystem& system = tweens.system;
  for (int i = 0; i < kTweens; ++i) {
    float* v = &tweens.values[static_cast<std::size_t>(i)];
    tween([v] { return *v; }, [v](float x) { *v = x; }, 1.f, kDuration).bindTo(owner);
  }
  system.animate(kFrame, kFrame);
  const long before = gAllocations.load();
  for (auto _ : state) tweens.frame();
  state.counters["allocs_per_frame"] =
      static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * 2 * kTweens);
}
BENCHMARK(BM_BoundTweenSystem)->Unit(benchmark::kMicrosecond);

// Both in one benchmark, frame by frame in turn, so the ratio is taken under the same machine
// load. The target is a ratio of at most 2.
void BM_TweenOverPlainRatio(benchmark::State& state) {
  Plain plain;
  Tweens tweens;
  using Clock = std::chrono::steady_clock;
  Clock::duration plainTime{}, tweenTime{};
  const long before = gAllocations.load();
  for (auto _ : state) {
    const auto a = Clock::now();
    plain.frame();
    const auto b = Clock::now();
    tweens.frame();
    const auto c = Clock::now();
    plainTime += b - a;
    tweenTime += c - b;
  }
  const auto n = static_cast<double>(state.iterations());
  const double allocations = static_cast<double>(gAllocations.load() - before) / n;  // before the counters allocate
  state.counters["plain_us"] = std::chrono::duration<double, std::micro>(plainTime).count() / n;
  state.counters["tween_us"] = std::chrono::duration<double, std::micro>(tweenTime).count() / n;
  state.counters["ratio"] = static_cast<double>(tweenTime.count()) / static_cast<double>(plainTime.count());
  state.counters["allocs_per_frame"] = allocations;
}
BENCHMARK(BM_TweenOverPlainRatio)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
