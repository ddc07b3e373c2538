// The synthesizer: envelopes, loops that join cleanly, loudness normalisation and WAV files.
#include "gen/synth.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarvok::gen;

namespace {

Song smallSong(bool loop) {
  Song s;
  s.bpm = 120, s.beats = 8, s.loop = loop, s.echo = 0.3f;
  Track lead;
  lead.voice.wave = Wave::Saw;
  lead.voice.env = {0.01f, 0.1f, 0.7f, 0.6f};  // a long release rings past the loop's end
  for (int i = 0; i < 8; ++i) lead.notes.push_back({double(i), float(60 + i % 3 * 4), 0.9});
  Track kick;
  kick.voice.kind = Voice::Kind::Kick;
  kick.voice.env = {0.001f, 0.2f, 0, 0.05f};
  for (int i = 0; i < 8; ++i) kick.notes.push_back({double(i), 50, 0.1});
  s.tracks = {lead, kick};
  return s;
}

}  // namespace

TEST(Synth, EnvelopeRisesHoldsAndReleasesToSilence) {
  const Envelope e{0.1f, 0.1f, 0.5f, 0.2f};
  struct Case {
    float t, expect;
  } cases[] = {{-1, 0},      {0, 0},        {0.05f, 0.5f}, {0.1f, 1}, {0.15f, 0.75f},
               {0.5f, 0.5f}, {1.1f, 0.25f}, {1.2f, 0},     {5, 0}};
  for (auto c : cases) EXPECT_NEAR(e.at(c.t, 1.0f), c.expect, 1e-4) << "t=" << c.t;
  // A note released during its attack falls from where it was, not from the peak.
  EXPECT_NEAR(e.at(0.05f, 0.05f), 0.5f, 1e-4);
  EXPECT_NEAR(e.at(0.15f, 0.05f), 0.25f, 1e-4);
}

TEST(Synth, LoopLengthIsExactAndTheJoinHasNoClick) {
  // Pure tones that ring past the loop's end: a cut tail would show as a jump at the join.
  Song song = smallSong(true);
  song.tracks.resize(1);
  song.tracks[0].voice.wave = Wave::Sine;
  for (auto& n : song.tracks[0].notes) n.beat += 0.5;
  const Sound s = renderSong(song);
  ASSERT_EQ(s.samples.size(), size_t(std::lround(8 * 0.5 * kAudioRate)));
  // The step across the join must look like any other step of the signal, not a jump.
  float maxStep = 0;
  for (size_t i = 1; i < s.samples.size(); ++i) maxStep = std::max(maxStep, std::fabs(s.samples[i] - s.samples[i - 1]));
  const float join = std::fabs(s.samples.front() - s.samples.back());
  EXPECT_LE(join, maxStep);
  // And the tail really was folded in: the start of the loop is not silent although nothing has
  // attacked yet in the first sample.
  double head = 0;
  for (size_t i = 0; i < 50; ++i) head += std::fabs(s.samples[i]);
  EXPECT_GT(head, 0.01);
}

TEST(Synth, RenderingIsDeterministic) {
  const Sound a = renderSong(smallSong(true)), b = renderSong(smallSong(true));
  EXPECT_EQ(a.samples, b.samples);
  EXPECT_EQ(encodeWav(a), encodeWav(b));
}

TEST(Synth, NormaliseReachesTheTargetWithoutPassingTheCeiling) {
  for (double target : {-24.0, -18.0, -12.0}) {
    Sound s = renderSong(smallSong(false));
    normalize(s, target, -1.0);
    const AudioStats st = analyze(s);
    EXPECT_LE(st.peakDb, -1.0 + 1e-3) << target;
    // Soft limiting may take a little loudness away from loud targets.
    EXPECT_NEAR(st.loudnessDb, target, target > -15 ? 2.0 : 0.5) << target;
  }
  Sound silent{kAudioRate, std::vector<float>(1000, 0.f)};
  normalize(silent, -18);
  EXPECT_EQ(analyze(silent).peakDb, -120);  // silence stays silence, no division by zero
}

TEST(Synth, WavHeaderDescribes16BitMonoPcm) {
  Sound s{kAudioRate, {0.f, 0.5f, -0.5f, 1.5f, -2.f}};
  const auto b = encodeWav(s);
  ASSERT_EQ(b.size(), 44u + 10u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  auto u16 = [&](size_t i) { return int(b[i] | b[i + 1] << 8); };
  auto u32 = [&](size_t i) { return uint32_t(b[i] | b[i + 1] << 8 | b[i + 2] << 16 | uint32_t(b[i + 3]) << 24); };
  EXPECT_EQ(u16(20), 1);  // PCM
  EXPECT_EQ(u16(22), 1);  // mono
  EXPECT_EQ(u32(24), uint32_t(kAudioRate));
  EXPECT_EQ(u16(34), 16);  // bits
  EXPECT_EQ(u32(40), 10u);
  // Out-of-range samples are clamped, not wrapped around.
  EXPECT_EQ(int16_t(u16(50)), 32767);
  EXPECT_EQ(int16_t(u16(52)), -32767);
}
