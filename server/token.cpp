/*
 * Draws random bytes and computes SHA-256 digests, writing both through one hex encoder, so that
 * 32 bytes of either become the 64 lower-case digits the format check accepts.
 */
#include "server/token.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace tarvok::scores {

namespace {
constexpr char kHex[] = "0123456789abcdef";

std::string hex(const unsigned char* data, std::size_t n) {
  std::string out(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    // High half first: byte 0x3f becomes "3f".
    out[2 * i] = kHex[data[i] >> 4];
    out[2 * i + 1] = kHex[data[i] & 15];
  }
  return out;
}
}  // namespace

std::string randomHex(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  std::size_t got = 0;
  while (got < bytes) {
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from where it stopped.
    const ssize_t n = getrandom(buffer.data() + got, bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("the kernel gave no random bytes");
    }
    got += static_cast<std::size_t>(n);
  }
  return hex(buffer.data(), bytes);
}

std::string sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  return hex(digest, length);
}

// Tests only the shape; it does not tell whether the token was ever issued.
bool wellFormedToken(std::string_view token) {
  if (token.size() != 64) return false;
  for (char c : token) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace tarvok::scores
