/*
 * Synthesises songs from note lists and prepares the result for a WAV file. renderSong has
 * renderNote add each note to its track's buffer, sums the tracks, applies the echo and then
 * either folds the tail back into the loop or trims it. Within a note, an oscillator or noise
 * source passes through optional filters and is scaled by the envelope. Fades, loudness
 * normalisation and encoding are separate steps on the finished Sound; samples are floats with
 * full scale at 1, and only encodeWav clips them.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace tarvok::gen {

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;
}

// Phase is counted in cycles, not radians; only its fractional part matters, so callers may let it
// grow without end.
float oscillator(Wave wave, double phase, float pulseWidth) {
  const double p = phase - std::floor(phase);
  switch (wave) {
    case Wave::Sine:
      return float(std::sin(kTwoPi * p));
    case Wave::Square:
      return p < pulseWidth ? 1.f : -1.f;
    case Wave::Saw:
      return float(2.0 * p - 1.0);
    case Wave::Triangle:
      // Rises from -1 at phase 0 to 1 at 0.5 and falls back, so 0.25 and 0.75 both give 0.
      return float(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
    case Wave::Noise:
      return 0.f;  // noise comes from Noise, not from a phase
  }
  return 0.f;
}

// The release fades from the level reached when the gate closes, not from sustain, so a short note
// does not jump. With an attack of 0.1 and a gate of 0.05 it fades from 0.5. A zero release
// returns 0 before the division.
float Envelope::at(float t, float gate) const {
  if (t < 0) return 0;
  auto held = [&](float u) {
    if (u < attack) return attack > 0 ? u / attack : 1.f;
    u -= attack;
    if (u < decay) return 1.f - (1.f - sustain) * (decay > 0 ? u / decay : 1.f);
    return sustain;
  };
  if (t < gate) return held(t);
  const float level = held(gate);
  const float r = t - gate;
  return r >= release ? 0.f : level * (1.f - r / release);
}

// Computes only the coefficients. The frequency is held below half the sample rate, at most 19845
// Hz for a rate of 44100, and q at 0.1 or more, which keeps the division for alpha valid. Dividing
// everything by a0 leaves five coefficients to store.
void Biquad::set(Type type, float freq, float q, int rate) {
  freq = std::clamp(freq, 10.f, float(rate) * 0.45f);
  const double w = kTwoPi * freq / rate, cw = std::cos(w), sw = std::sin(w), alpha = sw / (2.0 * std::max(0.1f, q));
  double b0 = 0, b1 = 0, b2 = 0;
  switch (type) {
    case Type::LowPass:
      b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = (1 - cw) / 2;
      break;
    case Type::HighPass:
      b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = (1 + cw) / 2;
      break;
    case Type::BandPass:
      b0 = alpha, b1 = 0, b2 = -alpha;
      break;
  }
  const double a0 = 1 + alpha;
  b0_ = float(b0 / a0), b1_ = float(b1 / a0), b2_ = float(b2 / a0);
  a1_ = float(-2 * cw / a0), a2_ = float((1 - alpha) / a0);
}

// Twelve steps double the frequency: 69 gives 440 Hz and 81 gives 880 Hz.
float midiToHz(float midi) { return 440.f * std::pow(2.f, (midi - 69.f) / 12.f); }

// Adds the note to what out already holds, so overlapping notes mix.
void renderNote(std::vector<float>& out, int rate, double start, float freq, float gate, const Voice& v, float velocity,
                uint64_t seed) {
  const float len = v.env.length(gate);
  const size_t first = size_t(std::max(0.0, std::round(start * rate)));
  const size_t count = size_t(std::ceil(double(len) * rate));
  // The release may ring past the end of the buffer; growing it here keeps the tail, which
  // renderSong later wraps or leaves in place.
  if (out.size() < first + count) out.resize(first + count, 0.f);
  Noise noise(seed);
  Biquad lp, f1, f2;
  if (v.cutoff > 0) lp.set(Biquad::Type::LowPass, v.cutoff, v.resonance, rate);
  if (v.formant1 > 0) f1.set(Biquad::Type::BandPass, v.formant1, 6.f, rate);
  if (v.formant2 > 0) f2.set(Biquad::Type::BandPass, v.formant2, 8.f, rate);
  Biquad snareBand(Biquad::Type::BandPass, 1800.f, 0.9f, rate), hatHigh(Biquad::Type::HighPass, 6500.f, 0.7f, rate);
  double phase = 0, phase2 = 0;
  const double detune = std::pow(2.0, v.detuneCents / 1200.0);
  for (size_t i = 0; i < count; ++i) {
    const float t = float(i) / float(rate);
    const float e = v.env.at(t, gate);
    float f = freq;
    // Glides by sweep semitones over sweepTime and then holds, so a sweep of 12 ends at twice the
    // frequency. The lower bound on the time avoids dividing by zero.
    if (v.sweep != 0) f *= std::pow(2.f, v.sweep * std::min(1.f, t / std::max(1e-4f, v.sweepTime)) / 12.f);
    if (v.vibratoDepth != 0) f *= std::pow(2.f, v.vibratoDepth * float(std::sin(kTwoPi * v.vibratoRate * t)) / 12.f);
    float s = 0;
    switch (v.kind) {
      case Voice::Kind::Tone: {
        const float pw = v.pwmRate != 0 ? 0.5f + 0.35f * float(std::sin(kTwoPi * v.pwmRate * t)) : v.pulseWidth;
        // Noise has to be drawn here, as oscillator returns silence for that wave.
        s = v.wave == Wave::Noise ? noise.next() : oscillator(v.wave, phase, pw);
        if (v.detuneCents != 0) s = 0.5f * (s + oscillator(v.wave, phase2, pw));
        if (v.noiseMix > 0) s = s * (1 - v.noiseMix) + noise.next() * v.noiseMix;
        break;
      }
      case Voice::Kind::Kick: {
        // The pitch drops quickly towards 45 Hz: a freq of 60 starts at 195 Hz. It replaces any
        // sweep or vibrato computed above.
        const float kf = 45.f + (freq * 2.5f) * std::exp(-t * 28.f);
        f = kf;
        s = float(std::sin(kTwoPi * phase)) + 0.15f * noise.next() * std::exp(-t * 90.f);
        break;
      }
      case Voice::Kind::Snare:
        s = 0.75f * snareBand.process(noise.next()) * 2.5f +
            0.45f * float(std::sin(kTwoPi * phase)) * std::exp(-t * 30.f);
        break;
      case Voice::Kind::Hat:
        s = hatHigh.process(noise.next());
        break;
    }
    // Both formant filters read the same input and their outputs are added, so they shape the
    // sound side by side, not in series.
    if (v.formant1 > 0) s = 3.f * f1.process(s) + (v.formant2 > 0 ? 2.f * f2.process(s) : 0.f);
    if (v.cutoff > 0) s = lp.process(s);
    // Phase is accumulated from the current frequency instead of computed from t, so a changing
    // pitch never makes the waveform jump.
    phase += double(f) / rate;
    phase2 += double(f) * detune / rate;
    out[first + i] += s * e * v.volume * velocity;
  }
}

// A ring buffer of d samples, in which line[k] holds what was stored d samples ago. Feedback sets
// how fast repeats decay and mix how loud they are: with 0.35 and 0.4 they come at 0.4, 0.14 and
// 0.049. The buffer keeps its length, so the caller must add room for the tail.
void applyEcho(std::vector<float>& s, int rate, double delaySeconds, float feedback, float mix) {
  const size_t d = size_t(std::max(1.0, delaySeconds * rate));
  std::vector<float> line(d, 0.f);
  size_t k = 0;
  for (float& x : s) {
    const float delayed = line[k];
    line[k] = x + delayed * feedback;
    x += delayed * mix;
    k = (k + 1) % d;
  }
}

Sound renderSong(const Song& song, int rate) {
  const double beatSec = 60.0 / song.bpm;
  const size_t loopLen = size_t(std::round(song.beats * beatSec * rate));
  std::vector<float> mixBuf(loopLen, 0.f);
  // The seed counts notes across all tracks, so the result is repeatable, but inserting a note
  // changes the seeds of those after it.
  uint64_t seed = 1;
  for (const Track& tr : song.tracks) {
    std::vector<float> buf(loopLen, 0.f);
    for (const Note& n : tr.notes)
      renderNote(buf, rate, n.beat * beatSec, midiToHz(n.midi), float(n.length * beatSec), tr.voice,
                 n.velocity * tr.gain, seed++);
    if (buf.size() > mixBuf.size()) mixBuf.resize(buf.size(), 0.f);
    for (size_t i = 0; i < buf.size(); ++i) mixBuf[i] += buf[i];
  }
  if (song.echo > 0) {
    // Two extra seconds give the echo room to die away.
    mixBuf.resize(mixBuf.size() + size_t(rate * 2), 0.f);
    applyEcho(mixBuf, rate, song.echoBeats * beatSec, 0.35f, song.echo);
  }
  Sound out{rate, {}};
  if (song.loop) {
    // Whatever rings past the loop's end belongs to the start of the next pass.
    out.samples.assign(mixBuf.begin(), mixBuf.begin() + long(std::min(loopLen, mixBuf.size())));
    out.samples.resize(loopLen, 0.f);
    // The modulo lets a tail longer than the loop wrap more than once: with a loop of 1000
    // samples, sample 2300 lands on 300.
    for (size_t i = loopLen; i < mixBuf.size(); ++i) out.samples[(i - loopLen) % loopLen] += mixBuf[i];
  } else {
    out.samples = std::move(mixBuf);
    // Trim trailing silence of one-shot songs.
    while (!out.samples.empty() && std::fabs(out.samples.back()) < 1e-5f) out.samples.pop_back();
  }
  return out;
}

// Ramps both ends linearly, with the outermost samples at zero. Each fade is limited to the
// sound's length; where they overlap, both factors apply.
void applyEdges(Sound& s, float fadeIn, float fadeOut) {
  const size_t n = s.samples.size();
  const size_t a = std::min(n, size_t(fadeIn * float(s.rate))), b = std::min(n, size_t(fadeOut * float(s.rate)));
  for (size_t i = 0; i < a; ++i) s.samples[i] *= float(i) / float(a);
  for (size_t i = 0; i < b; ++i) s.samples[n - 1 - i] *= float(i) / float(b);
}

// Loudness is the mean power of 50 ms blocks, leaving out the quiet ones so that pauses do not
// pull the figure down. Silence yields -120 in place of an infinite logarithm.
AudioStats analyze(const Sound& s) {
  AudioStats st;
  st.seconds = s.seconds();
  float peak = 0;
  for (float x : s.samples) peak = std::max(peak, std::fabs(x));
  st.peakDb = peak > 0 ? 20.0 * std::log10(double(peak)) : -120.0;
  const size_t block = size_t(std::max(1, s.rate / 20));
  double sum = 0;
  size_t used = 0;
  for (size_t i = 0; i < s.samples.size(); i += block) {
    double e = 0;
    const size_t end = std::min(s.samples.size(), i + block);
    for (size_t k = i; k < end; ++k) e += double(s.samples[k]) * s.samples[k];
    // The last block may be shorter, so the mean uses its real length.
    const double ms = e / double(end - i);
    if (ms > 1e-5) sum += e, used += end - i;  // -50 dBFS gate
  }
  st.loudnessDb = used > 0 ? 10.0 * std::log10(sum / double(used)) : -120.0;
  return st;
}

void normalize(Sound& s, double targetLoudnessDb, double peakCeilingDb) {
  const AudioStats st = analyze(s);
  // Sound that analyze found silent is left alone; lifting it to the target would need an enormous
  // gain.
  if (st.loudnessDb <= -119) return;
  // Going from -22 to -16 dB gives a gain of about 2. Peaks are compressed afterwards, so the
  // final loudness can end up below the target.
  const float gain = float(std::pow(10.0, (targetLoudnessDb - st.loudnessDb) / 20.0));
  const float ceiling = float(std::pow(10.0, peakCeilingDb / 20.0));
  const float knee = ceiling * 0.7f;
  for (float& x : s.samples) {
    float y = x * gain;
    const float a = std::fabs(y);
    if (a > knee) {
      // Smooth compression above the knee that never exceeds the ceiling.
      const float over = (a - knee) / (ceiling - knee);
      // tanh starts with slope 1, so the curve joins the straight part without a kink. With a
      // ceiling of 1 and a knee of 0.7, a level of 1 becomes about 0.93.
      y = std::copysign(knee + (ceiling - knee) * std::tanh(over), y);
    }
    x = y;
  }
}

std::vector<uint8_t> encodeWav(const Sound& s) {
  std::vector<uint8_t> out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  const uint32_t dataBytes = uint32_t(s.samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The size leaves out the first eight bytes: 4 for WAVE, 24 for the format chunk and 8 for the
  // data header make 36.
  u32(36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(uint32_t(s.rate));
  u32(uint32_t(s.rate) * 2);
  u16(2);
  u16(16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  u32(dataBytes);
  for (float x : s.samples) {
    // Scaling by 32767 keeps both extremes within 16 bits, so -1 becomes -32767.
    const long v = std::lround(std::clamp(x, -1.f, 1.f) * 32767.f);
    u16(uint16_t(int16_t(v)));
  }
  return out;
}

void writeWav(const std::filesystem::path& path, const Sound& s) {
  const auto bytes = encodeWav(s);
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace tarvok::gen
