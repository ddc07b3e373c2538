#pragma once
// Player tokens: random, shown to the player's game once, and kept by the service only as a hash.

#include <string>
#include <string_view>

namespace tarvok::scores {

// `bytes` random bytes from the kernel as lower-case hex.
std::string randomHex(std::size_t bytes);
// SHA-256 as lower-case hex.
std::string sha256Hex(std::string_view data);
// A token as the service issues them: 64 lower-case hex digits.
bool wellFormedToken(std::string_view token);

}  // namespace tarvok::scores
