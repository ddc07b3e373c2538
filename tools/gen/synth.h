#pragma once
// The synthesizer of the sound and music generators: oscillators, envelopes, noise, filters, an
// echo, and a pattern sequencer that renders songs into seamless loops.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace tarvok::gen {

inline constexpr int kAudioRate = 22050;

struct Sound {
  int rate = kAudioRate;
  std::vector<float> samples;
  double seconds() const { return double(samples.size()) / double(rate); }
};

enum class Wave { Sine, Square, Saw, Triangle, Noise };

// One cycle per unit of phase; the result lies in -1..1.
float oscillator(Wave wave, double phase, float pulseWidth = 0.5f);

struct Envelope {
  float attack = 0.005f, decay = 0.1f, sustain = 0.7f, release = 0.1f;
  // Level at time t of a note held for `gate` seconds (release starts at the gate).
  float at(float t, float gate) const;
  float length(float gate) const { return gate + release; }
};

// White noise from a seeded generator.
class Noise {
 public:
  explicit Noise(uint64_t seed) : state_(seed * 2862933555777941757ull + 3037000493ull) {}
  float next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return float(int32_t(state_ >> 32)) / 2147483648.0f;
  }

 private:
  uint64_t state_;
};

// Second-order filter (RBJ cookbook): low pass, high pass or band pass.
class Biquad {
 public:
  enum class Type { LowPass, HighPass, BandPass };
  Biquad() = default;
  Biquad(Type type, float freq, float q, int rate) { set(type, freq, q, rate); }
  void set(Type type, float freq, float q, int rate);
  float process(float x) {
    const float y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
    return y;
  }

 private:
  float b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// What plays a note: an instrument of the songs, or one layer of a sound effect.
struct Voice {
  enum class Kind { Tone, Kick, Snare, Hat };
  Kind kind = Kind::Tone;
  Wave wave = Wave::Square;
  float pulseWidth = 0.5f;
  Envelope env;
  float volume = 0.5f;
  // Pitch glide in semitones, reached after sweepTime seconds (sound effects, drums).
  float sweep = 0, sweepTime = 0.1f;
  float vibratoRate = 0, vibratoDepth = 0;  // Hz, semitones
  float detuneCents = 0;                    // a second, detuned oscillator when non-zero
  float noiseMix = 0;                       // share of noise mixed into the tone
  // Low-pass cutoff in Hz (0 = open) and band-pass centre for formant-like voices (0 = none).
  float cutoff = 0, resonance = 0.8f;
  float formant1 = 0, formant2 = 0;
  // Pulse-width sweep per second, for a moving square tone.
  float pwmRate = 0;
};

// Adds one note at `start` seconds into out (growing it as needed).
void renderNote(std::vector<float>& out, int rate, double start, float freq, float gate, const Voice& voice,
                float velocity = 1.f, uint64_t seed = 1);

float midiToHz(float midi);

struct Note {
  double beat;
  float midi;
  double length;  // beats
  float velocity = 1.f;
};

struct Track {
  Voice voice;
  std::vector<Note> notes;
  float gain = 1.f;
};

struct Song {
  double bpm = 120;
  double beats = 32;  // length of the loop
  bool loop = true;   // loops fold their tail back into the start so that the join is seamless
  float echo = 0.f;   // feedback echo level
  double echoBeats = 0.75;
  std::vector<Track> tracks;
};

Sound renderSong(const Song& song, int rate = kAudioRate);

// Feedback delay, in place.
void applyEcho(std::vector<float>& s, int rate, double delaySeconds, float feedback, float mix);
// Fade-in and fade-out of a few milliseconds, so that one-shots start and end at zero.
void applyEdges(Sound& s, float fadeIn = 0.002f, float fadeOut = 0.01f);

struct AudioStats {
  double seconds = 0;
  double peakDb = -120;
  // Gated RMS in dBFS: 50 ms blocks quieter than -50 dBFS are left out, so silence does not count.
  double loudnessDb = -120;
};
AudioStats analyze(const Sound& s);

// Scales to the target loudness, then soft-limits peaks above the ceiling.
void normalize(Sound& s, double targetLoudnessDb, double peakCeilingDb = -1.0);

// 16-bit PCM mono WAV.
std::vector<uint8_t> encodeWav(const Sound& s);
void writeWav(const std::filesystem::path& path, const Sound& s);

}  // namespace tarvok::gen
