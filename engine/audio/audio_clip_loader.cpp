// Reads what the audio system needs of a sound file without decoding it: sample rate, channels
// and length. WAV from its chunk headers, OGG Vorbis from the identification header and the last
// page. Only those parts are read, so a long piece of music costs a few small reads.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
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

// Up to `count` bytes from `at` (fewer at the end of the file).
std::vector<unsigned char> readAt(std::ifstream& in, std::uint64_t at, std::size_t count) {
  std::vector<unsigned char> b(count);
  in.clear();
  in.seekg(static_cast<std::streamoff>(at));
  in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(count));
  b.resize(in ? count : static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
  return b;
}

std::shared_ptr<const AudioClip> readWav(const std::filesystem::path& file, std::ifstream& in, std::uint64_t fileSize) {
  int channels = 0, rate = 0, blockAlign = 0;
  std::uint64_t pos = 12;
  while (pos + 8 <= fileSize) {
    const std::vector<unsigned char> head = readAt(in, pos, 8);
    if (head.size() < 8) break;
    const std::uint32_t size = le32(&head[4]);
    if (std::memcmp(head.data(), "fmt ", 4) == 0) {
      const std::vector<unsigned char> body = readAt(in, pos + 8, 16);
      if (size < 16 || body.size() < 16) throw ContentError("a WAV file with a complete format chunk");
      const std::uint16_t format = le16(body.data());
      if (format != 1 && format != 3 && format != 0xFFFE) {
        throw ContentError("a WAV file in PCM or float samples, not format " + std::to_string(format));
      }
      channels = le16(&body[2]);
      rate = static_cast<int>(le32(&body[4]));
      blockAlign = le16(&body[12]);
    } else if (std::memcmp(head.data(), "data", 4) == 0) {
      if (channels <= 0 || rate <= 0 || blockAlign <= 0)
        throw ContentError("a WAV file with its format before its data");
      // A truncated file plays what it has.
      const std::uint64_t bytes = std::min<std::uint64_t>(size, fileSize - (pos + 8));
      return std::make_shared<AudioClip>(file, rate, channels, double(bytes / std::uint64_t(blockAlign)) / rate);
    }
    pos += 8 + std::uint64_t(size) + (size & 1);  // 64-bit: a size near 4 GiB must not wrap to 0
  }
  throw ContentError("a WAV file with format and data chunks");
}

std::shared_ptr<const AudioClip> readOgg(const std::filesystem::path& file, std::ifstream& in, std::uint64_t fileSize) {
  // First page: its first packet is the Vorbis identification header.
  const std::vector<unsigned char> b = readAt(in, 0, 4096);
  if (b.size() < 28) throw ContentError("an OGG Vorbis file");
  const std::size_t segments = b[26];
  const std::size_t packet = 27 + segments;
  if (b.size() < packet + 16 || b[packet] != 1 || std::memcmp(&b[packet + 1], "vorbis", 6) != 0) {
    throw ContentError("an OGG file with a Vorbis stream");
  }
  const int channels = b[packet + 11];
  const int rate = static_cast<int>(le32(&b[packet + 12]));
  if (channels <= 0 || rate <= 0) throw ContentError("an OGG Vorbis file with channels and a sample rate");
  // The last page's granule position is the stream's length in samples. A page is at most
  // 65,307 bytes, so the last page starts within that much of the end.
  constexpr std::uint64_t kMaxPage = 65307;
  const std::uint64_t tailStart = fileSize > kMaxPage ? fileSize - kMaxPage : 0;
  const std::vector<unsigned char> tail = readAt(in, tailStart, static_cast<std::size_t>(fileSize - tailStart));
  std::uint64_t samples = 0;
  for (std::size_t i = tail.size() >= 27 ? tail.size() - 27 + 1 : 0; i-- > 0;) {
    if (std::memcmp(&tail[i], "OggS", 4) == 0) {
      samples = le64(&tail[i + 6]);
      break;
    }
  }
  if (samples == ~std::uint64_t{0}) samples = 0;
  return std::make_shared<AudioClip>(file, rate, channels, double(samples) / rate);
}

}  // namespace

std::shared_ptr<const AudioClip> loadAudioClip(const std::filesystem::path& file) {
  // Only a regular file: a FIFO or a device in its place would block the loading.
  std::error_code kind;
  if (!std::filesystem::is_regular_file(file, kind))
    throw ContentError(std::filesystem::exists(file, kind) ? "a readable sound file, but it is not a regular file"
                                                           : "a readable sound file");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ContentError("a readable sound file");
  in.seekg(0, std::ios::end);
  const auto end = in.tellg();
  const std::uint64_t fileSize = end > 0 ? static_cast<std::uint64_t>(end) : 0;
  const std::vector<unsigned char> magic = readAt(in, 0, 12);
  if (magic.size() >= 12 && std::memcmp(magic.data(), "RIFF", 4) == 0 && std::memcmp(&magic[8], "WAVE", 4) == 0) {
    return readWav(file, in, fileSize);
  }
  if (magic.size() >= 4 && std::memcmp(magic.data(), "OggS", 4) == 0) return readOgg(file, in, fileSize);
  throw ContentError("a WAV or OGG Vorbis file");
}

}  // namespace tarvok::engine
