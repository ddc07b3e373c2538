#pragma once
// The state hash of the dump: one stable number for the state of a run, so that two runs are
// compared in one line (docs/dump-format.md).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace tarvok::engine {

// 64-bit FNV-1a: simple, fixed, and the same on every machine and compiler.
std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ULL);

// The hash of a dump's "frame", "time", "unscaledTime", "timeScale", "scene", "random", "objects"
// and "assets" (every object's transform and dumped fields, the shared assets, the random
// generator's state and the time), as 16 lower-case hex digits. The engine's systems are left
// out: they repeat what the objects hold, or describe the machine rather than the game.
std::string stateHash(const Json& dump);

}  // namespace tarvok::engine
