/*
 * Writes a complete WAV file in one pass: the sizes in the header are worked out from the frame
 * count beforehand, so nothing has to be patched once the samples follow.
 */
#pragma once
// Test sounds synthesised on the spot: a sine wave as a 16-bit PCM WAV file.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace tarvok::test {

inline void writeSineWav(const std::filesystem::path& file, double seconds, double amplitude = 0.5, int rate = 44100,
                         int channels = 2, double frequency = 440) {
  const auto frames = static_cast<std::uint32_t>(seconds * rate);
  const std::uint32_t dataBytes = frames * channels * 2;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  // Integers go out in the machine's own byte order, which matches WAV only on a little-endian
  // machine.
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8 is 36.
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(static_cast<std::uint16_t>(channels));
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate * channels * 2));
  u16(static_cast<std::uint16_t>(channels * 2));
  u16(16);
  out.write("data", 4);
  u32(dataBytes);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto s =
        static_cast<std::int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * frequency * i / rate)));
    for (int c = 0; c < channels; ++c) u16(static_cast<std::uint16_t>(s));
  }
}

}  // namespace tarvok::test
