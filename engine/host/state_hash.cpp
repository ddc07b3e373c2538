#include "engine/host/state_hash.h"

#include <fmt/format.h>

namespace tarvok::engine {

std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t hash) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string stateHash(const Json& dump) {
  std::uint64_t hash = fnv1a64("");
  // Each part as its key and compact JSON text: objects' keys are sorted and numbers written in
  // their shortest exact form, so equal states give equal text.
  for (const char* key : {"frame", "time", "unscaledTime", "timeScale", "scene", "random", "objects", "assets"}) {
    hash = fnv1a64(key, hash);
    hash = fnv1a64("=", hash);
    const auto it = dump.find(key);
    hash = fnv1a64(it == dump.end() ? std::string("null") : it->dump(), hash);
    hash = fnv1a64("\n", hash);
  }
  return fmt::format("{:016x}", hash);
}

}  // namespace tarvok::engine
