#pragma once
// Counts the program's heap allocations through operator new. Linking allocation_counter.cpp
// into a program replaces the global operator new and delete with counting ones (over malloc),
// so link it only into the programs that read the count: a test of steady frames, a benchmark.

#include <cstdint>

namespace tarvok::testing {

// Calls of any operator new since the program started (all threads).
std::uint64_t allocationCount();

// The allocations made while it lived.
class AllocationScope {
 public:
  AllocationScope() : start_(allocationCount()) {}
  std::uint64_t count() const { return allocationCount() - start_; }

 private:
  std::uint64_t start_;
};

}  // namespace tarvok::testing
