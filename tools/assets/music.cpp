// Music: a small composer on top of the pattern sequencer. Each track is a style (tempo, key, chord
// progression, instruments, drum groove); melodies are drawn from the chords with a seeded generator.
#include <cmath>

#include "common.h"

namespace tarvok::assets {

namespace {

// Semitone offsets from the tonic. Each scale needs exactly seven entries: compose adds 7 to climb
// an octave and takes degrees modulo 7 to find chord tones.
const std::vector<int> kMinor = {0, 2, 3, 5, 7, 8, 10};
const std::vector<int> kMajor = {0, 2, 4, 5, 7, 9, 11};
const std::vector<int> kDorian = {0, 2, 3, 5, 7, 9, 10};
const std::vector<int> kPhrygian = {0, 1, 3, 5, 7, 8, 10};

// The groove decides more than the drums. It also picks the bass pattern, and None drops the
// arpeggio and leaves the bass two long notes per bar.
enum class Groove { None, Rock, Drive, HalfTime, March };

// The table in makeMusic fills this by position, so reordering or inserting a field silently
// shifts the values after it. Rows that stop early take the defaults below.
struct Style {
  std::string name;
  double bpm;
  int root;  // MIDI note of the key's tonic around the melody's octave
  std::vector<int> scale;
  std::vector<int> chords;  // one scale degree per bar; the loop is this many bars
  Groove groove;
  Wave lead = Wave::Square, arp = Wave::Triangle;
  float leadPw = 0.5f;
  bool loop = true;
  float echo = 0.25f;
  int density = 2;  // 1 sparse ... 3 busy melody
};

// Degrees count from 0 and may run past either end of the scale. The octave is rounded down by
// hand, because integer division rounds toward zero. With root 69 in minor, degree 9 is one octave
// up plus entry 2, giving 84, while degree -1 is one octave down plus entry 6, giving 67.
int degreeNote(const Style& s, int degree) {
  const int n = int(s.scale.size());
  const int oct = degree >= 0 ? degree / n : -((-degree + n - 1) / n);
  return s.root + oct * 12 + s.scale[size_t(((degree % n) + n) % n)];
}

Voice inst(Wave w, Envelope e, float vol, float cutoff = 0) {
  Voice v;
  v.wave = w, v.env = e, v.volume = vol, v.cutoff = cutoff;
  return v;
}

// The generator is seeded with the track's name, so a track comes out the same on each run and
// renaming it changes its melody. All random draws happen while the two melodic cells are made;
// everything after that follows from the chords and the groove.
Song compose(const Style& st) {
  Rng rng("music/" + st.name);
  Song song;
  song.bpm = st.bpm;
  song.loop = st.loop;
  song.echo = st.echo;
  // Counted in beats, so the echo keeps its place in the rhythm whatever the tempo.
  song.echoBeats = 0.75;
  const int bars = int(st.chords.size());
  song.beats = bars * 4;

  Track bass{inst(Wave::Square, {0.005f, 0.12f, 0.6f, 0.05f}, 0.32f, 900), {}, 1.f};
  bass.voice.pulseWidth = 0.3f;
  Track arp{inst(st.arp, {0.003f, 0.1f, 0.3f, 0.08f}, 0.16f, 3000), {}, 1.f};
  Track pad{inst(Wave::Saw, {0.3f, 0.5f, 0.6f, 0.6f}, 0.07f, 1400), {}, 1.f};
  pad.voice.detuneCents = 12;
  Track lead{inst(st.lead, {0.01f, 0.15f, 0.65f, 0.12f}, 0.24f, 4500), {}, 1.f};
  lead.voice.pulseWidth = st.leadPw, lead.voice.vibratoRate = 5.5f, lead.voice.vibratoDepth = 0.12f;
  // The drum voices are built in place because inst has no parameter for the voice kind.
  Track kick{[] {
               Voice v;
               v.kind = Voice::Kind::Kick;
               v.env = {0.001f, 0.18f, 0, 0.05f};
               v.volume = 0.9f;
               return v;
             }(),
             {},
             1.f};
  Track snare{[] {
                Voice v;
                v.kind = Voice::Kind::Snare;
                v.env = {0.001f, 0.12f, 0, 0.06f};
                v.volume = 0.45f;
                return v;
              }(),
              {},
              1.f};
  Track hat{[] {
              Voice v;
              v.kind = Voice::Kind::Hat;
              v.env = {0.001f, 0.03f, 0, 0.02f};
              v.volume = 0.22f;
              return v;
            }(),
            {},
            1.f};

  // A two-bar melodic cell, reused with variations: phrases read as tunes rather than noise.
  struct Cell {
    std::vector<std::pair<double, double>> rhythm;  // start, length in beats within two bars
    // Runs parallel to rhythm: the melody loop reads both with one index, so each note must add to
    // both.
    std::vector<int> steps;
  };
  auto makeCell = [&]() {
    Cell c;
    double t = 0;
    while (t < 8) {
      // Busy tracks draw half a beat 60 percent of the time and otherwise one; sparse ones draw
      // two beats or one evenly. The middle density gives half a beat 50 percent, one beat 30
      // percent and one and a half 20 percent.
      double len = st.density >= 3 ? (rng.chance(0.6) ? 0.5 : 1.0)
                                   : (st.density == 1 ? (rng.chance(0.5) ? 2.0 : 1.0)
                                                      : (rng.chance(0.5) ? 0.5 : (rng.chance(0.6) ? 1.0 : 1.5)));
      // The last note is cut to fit, so a draw of 1.5 at beat 7.5 becomes 0.5. Lengths are
      // multiples of a half, which a double holds exactly, so the loop ends precisely on 8.
      len = std::min(len, 8 - t);
      // A note becomes a rest 18 percent of the time, except at beat 0, so a cell has at least one
      // note. The chance is drawn before the time is tested; swapping the two would skip a draw
      // and change every melody.
      if (!(rng.chance(0.18) && t > 0)) c.rhythm.push_back({t, len}), c.steps.push_back(rng.below(-2, 3));
      t += len;
    }
    return c;
  };
  const Cell a = makeCell(), b = makeCell();

  for (int bar = 0; bar < bars; ++bar) {
    const int deg = st.chords[size_t(bar)];
    const double b0 = bar * 4.0;
    const int rootN = degreeNote(st, deg) - 24;
    // Bass.
    for (int e = 0; e < 8; ++e) {
      int n = rootN;
      // Drive bounces between the root and its octave. The other grooves hold the root and move to
      // the chord's fifth on the seventh eighth; under None that eighth is skipped below, so the
      // fifth isn't heard there.
      if (st.groove == Groove::Drive)
        n = e % 2 ? rootN + 12 : rootN;
      else if (e == 6)
        n = degreeNote(st, deg + 4) - 24;
      if (st.groove == Groove::HalfTime && e % 2) continue;
      if (st.groove == Groove::None && e % 4) continue;
      bass.notes.push_back({b0 + e * 0.5, float(n), st.groove == Groove::None ? 1.8 : 0.42, e % 2 ? 0.8f : 1.f});
    }
    // Pad: the whole chord for the bar.
    for (int k : {0, 2, 4}) pad.notes.push_back({b0, float(degreeNote(st, deg + k) - 12), 3.8, 1.f});
    // Arpeggio in sixteenths.
    if (st.groove != Groove::None)
      for (int s16 = 0; s16 < 16; ++s16) {
        // Each group of four sixteenths plays root, third, fifth, third: offsets 0, 2, 4, 2 in
        // scale degrees, so the chord's quality follows from the scale.
        const int k = (s16 % 4 == 3) ? 2 : (s16 % 4) * 2;
        arp.notes.push_back({b0 + s16 * 0.25, float(degreeNote(st, deg + k)), 0.2, s16 % 4 == 0 ? 1.f : 0.7f});
      }
    // Drums.
    for (int s8 = 0; s8 < 8; ++s8) {
      const double t = b0 + s8 * 0.5;
      switch (st.groove) {
        case Groove::Rock:
          if (s8 == 0 || s8 == 3 || s8 == 5) kick.notes.push_back({t, 50, 0.1});
          if (s8 == 2 || s8 == 6) snare.notes.push_back({t, 60, 0.1});
          hat.notes.push_back({t, 60, 0.05, s8 % 2 ? 0.6f : 1.f});
          break;
        case Groove::Drive:
          if (s8 % 2 == 0) kick.notes.push_back({t, 50, 0.1});
          if (s8 == 2 || s8 == 6) snare.notes.push_back({t, 60, 0.1});
          hat.notes.push_back({t, 60, 0.05});
          hat.notes.push_back({t + 0.25, 60, 0.05, 0.5f});
          break;
        case Groove::HalfTime:
          if (s8 == 0 || s8 == 5) kick.notes.push_back({t, 50, 0.1});
          // A single snare on beat three, where Rock and Drive have two and four, makes the bar
          // feel half as fast at the same tempo.
          if (s8 == 4) snare.notes.push_back({t, 60, 0.1});
          hat.notes.push_back({t, 60, 0.05, 0.7f});
          break;
        case Groove::March:
          if (s8 % 4 == 0) kick.notes.push_back({t, 50, 0.1});
          snare.notes.push_back({t, 60, 0.1, s8 % 2 ? 0.4f : 0.8f});
          break;
        case Groove::None:
          break;
      }
    }
    // Melody, in two-bar cells: A A B A' over eight bars.
    if (bar % 2 == 0) {
      // A sixteen-bar track goes through the four phrases twice, and a four-bar one gets just the
      // first two, so it plays cell A twice.
      const int phrase = (bar / 2) % 4;
      const Cell& c = phrase == 2 ? b : a;
      int degree = deg + 7;  // start on the chord root an octave up
      for (size_t i = 0; i < c.rhythm.size(); ++i) {
        int step = c.steps[i];
        if (phrase == 3 && i + 1 == c.rhythm.size()) step = 0;
        degree += step;
        // Lean on chord tones at the start of each bar.
        const double at = c.rhythm[i].first;
        // A cell spans two bars, so notes from beat 4 on are measured against the next bar's
        // chord. The bounds test covers a progression with an odd number of bars.
        const int barDeg = at >= 4 && bar + 1 < bars ? st.chords[size_t(bar + 1)] : deg;
        if (std::fmod(at, 4.0) == 0) {
          // The distance above the chord root, folded into 0 to 6 even when negative. Values 0, 2
          // and 4 are the triad and stay; a 3, for example, steps down to the third.
          const int rel = ((degree - barDeg) % 7 + 7) % 7;
          if (rel != 0 && rel != 2 && rel != 4) degree += rel == 1 || rel == 3 ? -1 : 1;
        }
        // The steps add up from note to note, so without this the tune could drift out of range.
        // The limits stay tied to the first bar's chord: on menu's opening chord, degrees 3 to 12
        // are notes 74 to 89.
        degree = std::clamp(degree, deg + 3, deg + 12);
        lead.notes.push_back({b0 + at, float(degreeNote(st, degree)), c.rhythm[i].second * 0.9, 0.9f});
      }
    }
  }
  song.tracks = {bass, arp, pad, lead, kick, snare, hat};
  return song;
}

// A short jingle that plays once.
Song jingle(const std::vector<std::pair<float, float>>& notes, double bpm, Wave w, std::vector<float> chord) {
  Song s;
  s.bpm = bpm;
  s.loop = false;
  s.echo = 0.2f;
  double t = 0;
  Track lead{inst(w, {0.005f, 0.1f, 0.7f, 0.3f}, 0.3f, 4000), {}, 1.f};
  // Each note starts where the last one ended, and afterwards t holds the length of the whole
  // tune, which the next lines rely on.
  for (auto [n, len] : notes) lead.notes.push_back({t, n, len * 0.95, 1.f}), t += len;
  Track pad{inst(Wave::Saw, {0.05f, 0.4f, 0.6f, 0.8f}, 0.08f, 1500), {}, 1.f};
  // The chord sounds under the last note alone. The death jingle lasts 3 beats and ends on a note
  // of 1.5, so its chord enters at 1.5. The list must not be empty, because back() needs an
  // element.
  for (float n : chord) pad.notes.push_back({t - notes.back().second, n, notes.back().second, 1.f});
  s.beats = t + 2;
  s.tracks = {lead, pad};
  return s;
}

}  // namespace

void makeMusic(Output& out) {
  const std::vector<Style> styles = {
      {"menu", 116, 69, kMinor, {0, 5, 2, 6, 0, 5, 3, 4}, Groove::Rock, Wave::Square, Wave::Triangle, 0.25f},
      {"map",
       100,
       65,
       kMajor,
       {0, 3, 4, 0, 5, 3, 1, 4},
       Groove::HalfTime,
       Wave::Triangle,
       Wave::Square,
       0.5f,
       true,
       0.3f,
       1},
      {"level_downtown",
       136,
       69,
       kMinor,
       {0, 0, 5, 5, 3, 3, 4, 4, 0, 0, 5, 5, 3, 4, 0, 0},
       Groove::Drive,
       Wave::Square,
       Wave::Triangle,
       0.5f,
       true,
       0.2f,
       3},
      {"level_harbour",
       124,
       62,
       kDorian,
       {0, 0, 3, 3, 6, 6, 4, 4, 0, 0, 3, 3, 5, 6, 0, 0},
       Groove::Rock,
       Wave::Saw,
       Wave::Triangle,
       0.5f,
       true,
       0.3f,
       2},
      {"level_oldtown",
       112,
       64,
       kPhrygian,
       {0, 1, 0, 6, 5, 6, 1, 0, 0, 1, 0, 6, 5, 1, 0, 0},
       Groove::HalfTime,
       Wave::Square,
       Wave::Saw,
       0.3f,
       true,
       0.35f,
       2},
      {"boss", 152, 60, kMinor, {0, 0, 1, 0, 5, 6, 4, 4}, Groove::Drive, Wave::Saw, Wave::Square, 0.5f, true, 0.15f, 3},
      // The harbour's and the old town's bosses: their cities' modes at a fight's pace.
      {"boss_harbour",
       144,
       58,
       kDorian,
       {0, 0, 6, 6, 3, 3, 4, 4},
       Groove::Drive,
       Wave::Square,
       Wave::Saw,
       0.3f,
       true,
       0.2f,
       3},
      {"boss_oldtown",
       160,
       62,
       kPhrygian,
       {0, 1, 0, 1, 6, 5, 1, 0},
       Groove::Drive,
       Wave::Saw,
       Wave::Saw,
       0.5f,
       true,
       0.15f,
       3},
      {"win",
       124,
       72,
       kMajor,
       {0, 3, 4, 0, 5, 3, 4, 0},
       Groove::Rock,
       Wave::Square,
       Wave::Triangle,
       0.5f,
       true,
       0.25f,
       2},
      {"lose", 76, 57, kMinor, {0, 5, 3, 4}, Groove::None, Wave::Triangle, Wave::Triangle, 0.5f, true, 0.4f, 1},
      {"new_level", 132, 67, kMajor, {0, 4, 5, 3}, Groove::March, Wave::Square, Wave::Triangle, 0.25f, true, 0.2f, 3},
  };
  // The "music/" prefix matters: the main program uses it to pick the music loudness target and to
  // leave out the edge treatment that effects get.
  for (const Style& s : styles) out.sounds.push_back({"music/" + s.name, renderSong(compose(s))});
  // Hero's death and victory play once.
  out.sounds.push_back({"music/death", renderSong(jingle({{67, 0.5f}, {66, 0.5f}, {65, 0.5f}, {64, 1.5f}}, 90,
                                                         Wave::Square, {52, 55, 59}))});
  out.sounds.push_back(
      {"music/victory", renderSong(jingle({{60, 0.25f}, {64, 0.25f}, {67, 0.25f}, {72, 0.5f}, {67, 0.25f}, {72, 1.5f}},
                                          120, Wave::Square, {48, 55, 64, 67}))});
}

}  // namespace tarvok::assets
