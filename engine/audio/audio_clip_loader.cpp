// Reads what the audio system needs of a sound file without decoding it: sample rate, channels
// and length. WAV from its chunks, OGG Vorbis from the identification header and the last page.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/host/read_file.h"

namespace tarvok::engine {

namespace {

std::uint32_t le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint64_t le64(const unsigned char* p) { return std::uint64_t(le32(p)) | std::uint64_t(le32(p + 4)) << 32; }

std::shared_ptr<const AudioClip> readWav(const std::filesystem::path& file, const std::vector<unsigned char>& b) {
  int channels = 0, rate = 0, blockAlign = 0;
  std::size_t pos = 12;
  while (pos + 8 <= b.size()) {
    const std::uint32_t size = le32(&b[pos + 4]);
    const unsigned char* body = &b[pos + 8];
    if (std::memcmp(&b[pos], "fmt ", 4) == 0) {
      if (size < 16 || pos + 8 + 16 > b.size()) throw ContentError("a WAV file with a complete format chunk");
      const std::uint16_t format = le16(body);
      if (format != 1 && format != 3 && format != 0xFFFE) {
        throw ContentError("a WAV file in PCM or float samples, not format " + std::to_string(format));
      }
      channels = le16(body + 2);
      rate = static_cast<int>(le32(body + 4));
      blockAlign = le16(body + 12);
    } else if (std::memcmp(&b[pos], "data", 4) == 0) {
      if (channels <= 0 || rate <= 0 || blockAlign <= 0)
        throw ContentError("a WAV file with its format before its data");
      // A truncated file plays what it has.
      const std::size_t bytes = std::min<std::size_t>(size, b.size() - (pos + 8));
      return std::make_shared<AudioClip>(file, rate, channels, double(bytes / blockAlign) / rate);
    }
    pos += 8 + size + (size & 1);
  }
  throw ContentError("a WAV file with format and data chunks");
}

std::shared_ptr<const AudioClip> readOgg(const std::filesystem::path& file, const std::vector<unsigned char>& b) {
  // First page: its first packet is the Vorbis identification header.
  if (b.size() < 28) throw ContentError("an OGG Vorbis file");
  const std::size_t segments = b[26];
  const std::size_t packet = 27 + segments;
  if (b.size() < packet + 16 || b[packet] != 1 || std::memcmp(&b[packet + 1], "vorbis", 6) != 0) {
    throw ContentError("an OGG file with a Vorbis stream");
  }
  const int channels = b[packet + 11];
  const int rate = static_cast<int>(le32(&b[packet + 12]));
  if (channels <= 0 || rate <= 0) throw ContentError("an OGG Vorbis file with channels and a sample rate");
  // The last page's granule position is the stream's length in samples.
  std::uint64_t samples = 0;
  for (std::size_t i = b.size() - 27 + 1; i-- > 0;) {
    if (std::memcmp(&b[i], "OggS", 4) == 0) {
      samples = le64(&b[i + 6]);
      break;
    }
  }
  if (samples == ~std::uint64_t{0}) samples = 0;
  return std::make_shared<AudioClip>(file, rate, channels, double(samples) / rate);
}

}  // namespace

std::shared_ptr<const AudioClip> loadAudioClip(const std::filesystem::path& file) {
  std::string error;
  const std::optional<std::string> text = readRegularFile(file, kMaxContentFileBytes, error);
  if (!text) throw ContentError("a readable sound file, but it " + error);
  const std::vector<unsigned char> bytes(text->begin(), text->end());
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(&bytes[8], "WAVE", 4) == 0) {
    return readWav(file, bytes);
  }
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) return readOgg(file, bytes);
  throw ContentError("a WAV or OGG Vorbis file");
}

}  // namespace tarvok::engine
