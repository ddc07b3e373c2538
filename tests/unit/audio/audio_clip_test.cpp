// Reading clips: length, rate and channels of WAV and OGG Vorbis files, and broken files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "engine/audio/audio_system.h"
#include "wav_writer.h"

namespace tarvok::engine {
namespace {

namespace fs = std::filesystem;

// Writes small sound files into a folder of the process and loads them with loadAudioClip(). Good
// files must report their rate, channels and length, and broken ones must raise a ContentError
// that says what was expected. WAV files come from the shared sine writer, while the OGG file and
// the damaged ones are put together byte by byte and saved through write(). The folder is made
// before each test and removed after it.
class AudioClipFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("tarvok_clips_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write(const std::string& name, const std::string& bytes) {
    // The unnamed stream is closed at the end of this statement, so the bytes are on disk before
    // the path is returned and loaded.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }
  fs::path dir_;
};

TEST_F(AudioClipFiles, WavLengthRateAndChannels) {
  test::writeSineWav(dir_ / "a.wav", 0.5, 0.5, 22050, 1);
  auto clip = loadAudioClip(dir_ / "a.wav");
  EXPECT_EQ(clip->sampleRate(), 22050);
  EXPECT_EQ(clip->channels(), 1);
  // The tolerance is about two samples at 22050 Hz.
  EXPECT_NEAR(clip->length(), 0.5, 1e-4);
}

// The identification page and a last page whose granule position says 88200 samples.
std::string oggFixture(int rate, std::uint64_t samples) {
  std::string page = "OggS";
  // Version 0, the flag for a first page, a granule position of 0, then serial number, page number
  // and checksum, all left at zero.
  page += std::string(1, '\0') + std::string(1, '\2') + std::string(8, '\0') + std::string(12, '\0');
  page += std::string(1, '\1') + std::string(1, '\x1e');  // one segment of 30 bytes
  std::string id = std::string(1, '\1') + "vorbis" + std::string(4, '\0') + std::string(1, '\2');
  // Low byte first: 44100 is 0xAC44 and becomes 44 AC 00 00. The 12 bytes before it end with the
  // channel count of 2.
  for (int i = 0; i < 4; ++i) id += static_cast<char>((rate >> (8 * i)) & 0xFF);
  id += std::string(30 - id.size(), '\0');
  std::string last = "OggS" + std::string(1, '\0') + std::string(1, '\4');
  for (int i = 0; i < 8; ++i) last += static_cast<char>((samples >> (8 * i)) & 0xFF);
  // Serial number, page number, checksum and a segment count of 0 complete the 27-byte page
  // header.
  last += std::string(13, '\0');
  // The trailing bytes keep the last page header from ending exactly at the end of the file.
  return page + id + last + std::string(8, 'x');
}

TEST_F(AudioClipFiles, OggVorbisLengthFromTheLastPage) {
  auto clip = loadAudioClip(write("m.ogg", oggFixture(44100, 88200)));
  EXPECT_EQ(clip->sampleRate(), 44100);
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_NEAR(clip->length(), 2.0, 1e-9);
}

TEST_F(AudioClipFiles, BrokenFilesAreRefusedWithWhatWasExpected) {
  struct Case {
    const char* bytes;
    const char* expected;
  };
  for (const Case c : {Case{"", "a WAV or OGG Vorbis file"}, Case{"ID3 mp3 data....", "a WAV or OGG Vorbis file"},
                       Case{"RIFF\x10\0\0\0WAVEjunk\0\0\0\0", "format and data chunks"},
                       Case{"OggS and nothing useful after it", "Vorbis stream"}}) {
    // The length stops at the first zero byte, after 5 bytes in the RIFF case. The 8 added bytes
    // bring it to 13, just past WAVE.
    auto file = write("bad.bin", std::string(c.bytes, std::strlen(c.bytes) + (c.bytes[0] == 'R' ? 8 : 0)));
    try {
      loadAudioClip(file);
      ADD_FAILURE() << "accepted " << c.bytes;
    } catch (const ContentError& e) {
      EXPECT_NE(e.expected().find(c.expected), std::string::npos) << e.expected();
    }
  }
  EXPECT_THROW(loadAudioClip(dir_ / "missing.wav"), ContentError);
}

// The sizes lie around the wrap: adding 8 in 32 bits gives 0xFFFFFFFF, 0 and 7.
TEST_F(AudioClipFiles, AChunkOfNearly4GiBEndsTheSearchInsteadOfSpinning) {
  // 8 + size wrapped to 0 in 32 bits: the reader stood still on the chunk for ever.
  for (const std::uint32_t size : {0xFFFFFFF7u, 0xFFFFFFF8u, 0xFFFFFFFFu}) {
    // The length 12 is given because the text contains zero bytes, at which a plain conversion
    // would stop.
    std::string bytes = std::string("RIFF\x24\0\0\0WAVE", 12) + "LIST";
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((size >> (8 * i)) & 0xFF);
    bytes += std::string(16, '\0');
    try {
      loadAudioClip(write("huge_chunk.wav", bytes));
      ADD_FAILURE() << "accepted a chunk of " << size << " bytes";
    } catch (const ContentError& e) {
      EXPECT_NE(e.expected().find("format and data chunks"), std::string::npos) << e.expected();
    }
  }
}

}  // namespace
}  // namespace tarvok::engine
