// Sound effects: every sound the game plays, several variants where one is picked at random.
#include <cmath>

#include "common.h"

namespace tarvok::assets {

namespace {

// Builds one effect out of layers. Each add renders a note into the same sample buffer, so notes
// sharing a start time form one hit and notes with later starts form a sequence.
struct Fx {
  Sound s;
  // Times are in seconds. Tonal layers mostly keep the default velocity and seed, while noise
  // layers pass a seed of their own so that variants don't repeat the same grain.
  void add(double at, float hz, float gate, const Voice& v, float vel = 1.f, uint64_t seed = 1) {
    renderNote(s.samples, s.rate, at, hz, gate, v, vel, seed);
  }
};

// The base of the voice builders in this file. The four envelope numbers go in as attack, decay,
// sustain and release: three times and, third, a level from 0 to 1. Fields not set here keep the
// defaults of Voice, so a change to those defaults reaches the effects too.
Voice tone(Wave w, float a, float d, float sus, float r, float vol = 0.6f) {
  Voice v;
  v.wave = w;
  v.env = {a, d, sus, r};
  v.volume = vol;
  return v;
}

// Goes through tone, so a noise voice differs from a tonal one in wave and cutoff alone.
Voice noise(float a, float d, float sus, float r, float cutoff, float vol = 0.6f) {
  Voice v = tone(Wave::Noise, a, d, sus, r, vol);
  v.cutoff = cutoff;
  return v;
}

// Takes the voice by value and returns the altered copy, which lets it wrap another builder inside
// a call without touching a voice the caller reuses. Positive semis glide up and negative ones
// down; 12 is an octave, a doubling of frequency.
Voice sweep(Voice v, float semis, float time) {
  v.sweep = semis, v.sweepTime = time;
  return v;
}

// A voice-like tone through two formants: vowel "a" (800, 1200), "o" (500, 900), "u" (350, 700), "e" (500, 1800).
Voice vowel(float f1, float f2, float a, float d, float sus, float r, float vol = 0.7f) {
  // A saw is rich in harmonics, which gives the two formants something to shape even when the note
  // itself is low. A sine at 120 Hz would have no energy near 800 or 1200 for them to bring out.
  Voice v = tone(Wave::Saw, a, d, sus, r, vol);
  v.formant1 = f1, v.formant2 = f2;
  return v;
}

// A falling sine gives the weight and a shorter noise burst gives the contact. The noise decays in
// 70% of len, so with len 0.12 it takes 0.084 s and the low tone outlasts it. The noise seed is
// offset by 7 to keep the two layers on different seeds.
Sound thump(float hz, float len, float cutoff, uint64_t seed) {
  Fx f;
  f.add(0, hz, 0.01f, sweep(tone(Wave::Sine, 0.001f, len, 0, 0.05f, 0.9f), -14, len), 1, seed);
  f.add(0, 1, 0.01f, noise(0.001f, len * 0.7f, 0, 0.04f, cutoff, 0.7f), 1, seed + 7);
  return f.s;
}

}  // namespace

// Builds the effects one after another and appends them to out.sounds in code order. Variants are
// numbered from 1 in their names although the loops count from 0, so i = 0 becomes "hero_punch_1".
void makeSounds(Output& out) {
  // Adds the "sfx/" prefix and appends without looking for an existing entry, so names must be
  // kept unique here. The sound comes in by value: passing f.s copies it and leaves the Fx usable
  // for a second put.
  auto put = [&](const std::string& name, Sound s) { out.sounds.push_back({"sfx/" + name, std::move(s)}); };

  // Hero.
  {
    // Two layers an octave apart, 260 and 520 Hz, both rising an octave. The upper one is quieter
    // and finishes its glide sooner, so it brightens the start without becoming a second note.
    Fx f;
    f.add(0, 260, 0.12f, sweep(tone(Wave::Square, 0.002f, 0.1f, 0.4f, 0.06f, 0.5f), 12, 0.14f));
    f.add(0, 520, 0.08f, sweep(tone(Wave::Triangle, 0.002f, 0.08f, 0.3f, 0.05f, 0.3f), 12, 0.12f));
    put("hero_jump_1", f.s);
  }
  put("hero_land_1", thump(110, 0.12f, 900, 3));
  // The variants get brighter and deeper at once: the noise cutoff goes 2500, 3200, 3900 while the
  // body drops 150, 135, 120 Hz. The body starts 5 ms late so that the slap is heard first.
  for (int i = 0; i < 3; ++i) {
    Fx f;
    f.add(0, 1, 0.02f, noise(0.001f, 0.06f, 0, 0.03f, 2500.f + 700.f * float(i), 0.8f), 1, 11 + uint64_t(i));
    f.add(0.005, 150.f - 15.f * float(i), 0.02f, sweep(tone(Wave::Sine, 0.001f, 0.09f, 0, 0.04f, 0.9f), -12, 0.1f));
    put("hero_punch_" + std::to_string(i + 1), f.s);
  }
  // Three layers: a noise crack, a square zap and a low sine. The zap falls 24 semitones, two
  // octaves, so the first variant glides from 900 towards 225 Hz. The 80 Hz layer is the same in
  // the three variants and holds them together as one weapon.
  for (int i = 0; i < 3; ++i) {
    Fx f;
    f.add(0, 1, 0.01f, noise(0.0005f, 0.08f, 0, 0.08f, 6000.f - 800.f * float(i), 0.9f), 1, 21 + uint64_t(i));
    f.add(0, 900.f - 100.f * float(i), 0.03f, sweep(tone(Wave::Square, 0.0005f, 0.06f, 0, 0.03f, 0.45f), -24, 0.08f));
    f.add(0, 80, 0.02f, sweep(tone(Wave::Sine, 0.001f, 0.1f, 0, 0.05f, 0.8f), -8, 0.1f));
    put("hero_shot_" + std::to_string(i + 1), f.s);
  }
  for (int i = 0; i < 3; ++i) {
    Fx f;
    // The middle variant takes the "o" formants and the other two take "a", so the cries differ in
    // vowel as well as in pitch (210, 235, 260 Hz). The glide lasts 0.25 s against a gate of 0.18,
    // so the pitch is still falling when the note is let go.
    Voice v = sweep(vowel(i == 1 ? 500.f : 800.f, i == 1 ? 900.f : 1200.f, 0.01f, 0.1f, 0.6f, 0.08f), -5, 0.25f);
    f.add(0, 210.f + 25.f * float(i), 0.18f, v);
    put("hero_ouch_" + std::to_string(i + 1), f.s);
  }
  {
    // The intro drop: a rising whoosh.
    Fx f;
    // The slow 0.3 s attack makes the swell. Attack and decay add up to 0.5 s, which fits inside
    // the 0.6 s gate; a shorter gate would cut the build-up.
    Voice w = noise(0.3f, 0.2f, 0.6f, 0.2f, 1800, 0.6f);
    f.add(0, 1, 0.6f, w, 1, 31);
    f.add(0, 200, 0.6f, sweep(tone(Wave::Triangle, 0.2f, 0.3f, 0.5f, 0.2f, 0.3f), 12, 0.7f));
    put("hero_drop", f.s);
  }
  {
    Fx f;
    f.add(0, 1, 0.01f, noise(0.001f, 0.05f, 0, 0.03f, 7000, 0.4f), 1, 41);
    put("bullet_hit", f.s);
  }
  // Enemies.
  for (int i = 0; i < 3; ++i)
    put("enemy_punch_" + std::to_string(i + 1), thump(120.f + 20.f * float(i), 0.1f, 1800, 50 + uint64_t(i)));
  for (int i = 0; i < 3; ++i) {
    Fx f;
    f.add(0, 150.f - 15.f * float(i), 0.3f, sweep(vowel(500, 900, 0.01f, 0.2f, 0.5f, 0.15f), -9, 0.4f));
    put("enemy_die_" + std::to_string(i + 1), f.s);
  }
  {
    Fx f;
    // The factor 1.26 is close to two to the power 4/12, a step of four semitones, so the notes
    // land near 880, 1109 and 1397 Hz.
    for (int k = 0; k < 3; ++k)
      f.add(0.06 * k, 880.f * std::pow(1.26f, float(k)), 0.05f, tone(Wave::Square, 0.002f, 0.05f, 0.3f, 0.04f, 0.3f));
    put("enemy_hearts", f.s);
  }
  for (int i = 0; i < 3; ++i) {
    Fx f;
    f.add(0, 1, 0.15f, sweep(noise(0.05f, 0.1f, 0.3f, 0.05f, 1200.f + 300.f * float(i), 0.6f), 12, 0.2f), 1,
          60 + uint64_t(i));
    f.add(0, 180.f + 20.f * float(i), 0.12f, vowel(800, 1200, 0.01f, 0.08f, 0.5f, 0.05f, 0.4f));
    put("enemy_throw_" + std::to_string(i + 1), f.s);
  }
  {
    // Drone: a buzzing loop, one second long, whole cycles so that it loops cleanly.
    Fx f;
    // Zero attack, decay and release with full sustain give a flat level, so no fade is heard
    // where the loop wraps. The vibrato runs 6 times a second and the notes are 110 and 220 Hz, so
    // these rates fit a whole number of cycles into the second. Keep them whole numbers when
    // tuning.
    Voice v = tone(Wave::Saw, 0, 0, 1, 0, 0.35f);
    v.vibratoRate = 6, v.vibratoDepth = 0.3f, v.cutoff = 1400;
    f.add(0, 110, 1.0f, v);
    // The lambda runs on the spot and returns a quieter copy of v, so the octave layer keeps the
    // same vibrato and cutoff as the main one.
    f.add(0, 220, 1.0f, [&] {
      Voice w = v;
      w.volume = 0.15f;
      return w;
    }());
    // Forces the length to exactly one second of samples, cutting any tail or padding with
    // silence. A few samples more or less would be heard as a gap or click at every repeat.
    f.s.samples.resize(size_t(kAudioRate));
    put("drone_hum", f.s);
    Fx d;
    d.add(0, 700, 0.25f, sweep(tone(Wave::Square, 0.002f, 0.2f, 0.5f, 0.05f, 0.4f), -18, 0.3f));
    put("drone_drop", d.s);
    Fx app;
    app.add(0, 300, 0.25f, sweep(tone(Wave::Triangle, 0.02f, 0.1f, 0.6f, 0.1f, 0.5f), 10, 0.3f));
    app.add(0.1, 600, 0.1f, tone(Wave::Square, 0.005f, 0.05f, 0.4f, 0.05f, 0.2f));
    put("drone_appear", app.s);
    // The finished thump becomes the starting buffer of x, and the longer noise is then rendered
    // on top of it from time 0.
    Sound boom = thump(70, 0.5f, 1200, 71);
    Fx x;
    x.s = boom;
    x.add(0, 1, 0.2f, noise(0.001f, 0.4f, 0.2f, 0.3f, 3000, 0.7f), 1, 72);
    put("drone_die", x.s);
    // The same samples are stored under two names, so a change to this effect alters both.
    put("explosion", x.s);
  }
  // Boss.
  {
    // Each city's boss has his own voice: the downtown one's names carry no city.
    const struct {
      const char* prefix;
      // Multiplies note frequencies but not formants, so a boss sounds lower or higher while the
      // vowels stay the same. The first laugh note at 0.82 is 130 * 0.82 = 106.6 Hz.
      float pitch;
    } voices[] = {{"boss_", 1.f}, {"boss_harbour_", 0.82f}, {"boss_oldtown_", 1.2f}};
    for (const auto& v : voices) {
      const std::string p = v.prefix;
      Fx f;
      // Five syllables, 0.16 s apart. Gate and release take 0.09 + 0.05 = 0.14 s, which leaves a
      // short gap that keeps them separate. Pitch falls from 130 to 106 before scaling and
      // velocity from 1 to 0.6, so the laugh dies away.
      for (int k = 0; k < 5; ++k)
        f.add(0.16 * k, (130.f - 6.f * float(k)) * v.pitch, 0.09f, vowel(800, 1150, 0.01f, 0.05f, 0.7f, 0.05f, 0.8f),
              1.f - 0.1f * float(k));
      put(p + "laugh", f.s);
      for (int i = 0; i < 3; ++i) {
        Fx h;
        h.add(0, (110.f + 12.f * float(i)) * v.pitch, 0.2f, sweep(vowel(500, 900, 0.01f, 0.15f, 0.5f, 0.1f), -4, 0.3f));
        put(p + "hurt_" + std::to_string(i + 1), h.s);
      }
      Fx d;
      // The 1.3 s glide is longer than the 1.0 s gate, so the cry goes on sinking through its
      // release. The sine below it sits an octave lower and enters 0.2 s later.
      d.add(0, 120 * v.pitch, 1.0f, sweep(vowel(800, 1200, 0.02f, 0.6f, 0.5f, 0.4f), -12, 1.3f));
      d.add(0.2, 60 * v.pitch, 0.5f, sweep(tone(Wave::Sine, 0.01f, 0.5f, 0.3f, 0.3f, 0.7f), -10, 0.8f));
      put(p + "die", d.s);
    }
    // From here on the sounds are outside the voice loop: charge, blast and chain are made once,
    // with no city in the name and no pitch factor.
    Fx c;
    c.add(0, 80, 0.5f, sweep(tone(Wave::Saw, 0.1f, 0.2f, 0.7f, 0.1f, 0.5f), 12, 0.6f));
    c.add(0, 1, 0.5f, noise(0.2f, 0.2f, 0.5f, 0.1f, 900, 0.4f), 1, 81);
    put("boss_charge", c.s);
    Fx b;
    b.add(0, 400, 0.3f, sweep(tone(Wave::Square, 0.005f, 0.25f, 0.3f, 0.1f, 0.5f), -24, 0.35f));
    b.add(0, 1, 0.2f, noise(0.001f, 0.25f, 0.2f, 0.1f, 3500, 0.5f), 1, 82);
    put("boss_blast", b.s);
    Fx ch;
    // Six clinks 45 ms apart. The remainder makes the frequencies go 2200, 2500, 2800 and then
    // repeat, and the seeds differ so that no two links share the same noise.
    for (int k = 0; k < 6; ++k)
      ch.add(0.045 * k, 2200.f + 300.f * float(k % 3), 0.01f, noise(0.001f, 0.03f, 0, 0.02f, 5000, 0.6f), 1,
             90 + uint64_t(k));
    ch.add(0, 1200, 0.2f, tone(Wave::Triangle, 0.001f, 0.2f, 0, 0.05f, 0.2f));
    put("boss_chain", ch.s);
  }
  // Props.
  {
    Fx f;
    for (int k = 0; k < 4; ++k)
      f.add(0.03 * k, 1, 0.02f, noise(0.001f, 0.07f, 0, 0.05f, 1500.f - 200.f * float(k), 0.7f), 1, 100 + uint64_t(k));
    f.add(0, 180, 0.05f, sweep(tone(Wave::Square, 0.001f, 0.08f, 0, 0.05f, 0.3f), -12, 0.1f));
    put("box_break", f.s);
    // Plays MIDI note numbers 70 ms apart. The gate equals the step and the release adds 80 ms, so
    // neighbouring notes overlap and the run sounds joined. An empty list would store a sound with
    // nothing rendered into it.
    auto arp = [&](const std::string& name, std::vector<float> notes, Wave w) {
      Fx a;
      for (size_t k = 0; k < notes.size(); ++k)
        a.add(0.07 * double(k), midiToHz(notes[k]), 0.07f, tone(w, 0.002f, 0.05f, 0.6f, 0.08f, 0.45f));
      put(name, a.s);
    };
    arp("pickup_heart", {72, 76, 79, 84}, Wave::Square);
    arp("pickup_shield", {67, 74, 79, 86}, Wave::Triangle);
    arp("pickup_gun", {60, 67, 72}, Wave::Saw);
    for (int i = 0; i < 2; ++i) {
      Fx g;
      g.add(0, 3000.f + 500.f * float(i), 0.02f, tone(Wave::Triangle, 0.0005f, 0.12f, 0, 0.08f, 0.35f));
      g.add(0, 1, 0.02f, noise(0.0005f, 0.05f, 0, 0.03f, 8000, 0.4f), 1, 110 + uint64_t(i));
      put("glass_crack_" + std::to_string(i + 1), g.s);
    }
    Fx sh;
    Rng rng("glass_shatter");
    // Fourteen short chips scattered in time over the first 0.35 s and in pitch between 2500 and
    // 6000 Hz; the noise layer below binds them into one crash.
    for (int k = 0; k < 14; ++k)
      sh.add(rng.range(0, 0.35f), rng.range(2500, 6000), 0.01f, tone(Wave::Triangle, 0.0005f, 0.1f, 0, 0.1f, 0.25f));
    sh.add(0, 1, 0.1f, noise(0.001f, 0.3f, 0.1f, 0.2f, 9000, 0.6f), 1, 120);
    put("glass_shatter", sh.s);
    Fx ig;
    ig.add(0, 1, 0.4f, noise(0.05f, 0.3f, 0.4f, 0.2f, 1200, 0.6f), 1, 125);
    put("drum_ignite", ig.s);
    Fx lamp;
    lamp.add(0, 2000, 0.02f, tone(Wave::Square, 0.0005f, 0.04f, 0, 0.02f, 0.2f));
    lamp.add(0.02, 1, 0.02f, noise(0.001f, 0.1f, 0, 0.05f, 5000, 0.4f), 1, 126);
    put("lamp_break", lamp.s);
    Fx cap;
    // Two notes seven semitones apart, a rising fifth, with the second held longer so that the
    // pair sounds finished.
    cap.add(0, midiToHz(76), 0.06f, tone(Wave::Square, 0.002f, 0.05f, 0.5f, 0.05f, 0.35f));
    cap.add(0.08, midiToHz(83), 0.1f, tone(Wave::Square, 0.002f, 0.05f, 0.5f, 0.08f, 0.35f));
    put("citizen_capture", cap.s);
    // One pass makes a male and a female variant. The female pitch is twice the male one (120 and
    // 240, 135 and 270, 150 and 300 Hz), and the third variant switches vowel in both. Changing
    // one base or step alone breaks that octave.
    for (int i = 0; i < 3; ++i) {
      Fx m, w;
      m.add(0, 120.f + 15.f * float(i), 0.25f,
            sweep(vowel(i == 2 ? 350.f : 500.f, i == 2 ? 700.f : 1000.f, 0.02f, 0.1f, 0.6f, 0.1f), 3, 0.25f));
      w.add(0, 240.f + 30.f * float(i), 0.25f,
            sweep(vowel(i == 2 ? 500.f : 800.f, i == 2 ? 1800.f : 1300.f, 0.02f, 0.1f, 0.6f, 0.1f), 4, 0.25f));
      put("citizen_male_" + std::to_string(i + 1), m.s);
      put("citizen_female_" + std::to_string(i + 1), w.s);
    }
    Fx flap;
    // The volume drops by 0.06 per beat, from 0.6 to 0.3, so the flapping seems to move away.
    for (int k = 0; k < 6; ++k)
      flap.add(0.07 * k, 1, 0.02f, noise(0.005f, 0.04f, 0, 0.02f, 1800, 0.6f - 0.06f * float(k)), 1, 130 + uint64_t(k));
    put("pigeon_flap", flap.s);
    for (int i = 0; i < 3; ++i) {
      Fx coo;
      Voice v = sweep(tone(Wave::Sine, 0.03f, 0.1f, 0.7f, 0.1f, 0.6f), -3, 0.25f);
      v.vibratoRate = 14, v.vibratoDepth = 0.6f;
      // The first call is held 0.22 s and released over 0.1 s, so it ends at 0.32, just as the
      // second, lower one begins. Lengthening either makes the calls run together.
      coo.add(0, 420.f + 30.f * float(i), 0.22f, v);
      coo.add(0.32, 380.f + 30.f * float(i), 0.16f, v);
      put("pigeon_coo_" + std::to_string(i + 1), coo.s);
    }
    Fx bounce;
    Voice bv = sweep(tone(Wave::Sine, 0.002f, 0.2f, 0.2f, 0.1f, 0.7f), 12, 0.15f);
    bv.vibratoRate = 18, bv.vibratoDepth = 1.2f;
    bounce.add(0, 180, 0.2f, bv);
    put("sunshade_bounce", bounce.s);
    Fx door;
    door.add(0, 90, 0.3f, sweep(tone(Wave::Saw, 0.05f, 0.2f, 0.4f, 0.1f, 0.3f), 5, 0.3f));
    put("door", door.s);
  }
  // Flow and interface.
  {
    Fx fight;
    fight.add(0, 1, 0.1f, noise(0.001f, 0.3f, 0.2f, 0.2f, 2500, 0.6f), 1, 140);
    // Root, fifth and octave without a third, which gives a strong chord that is neither major nor
    // minor.
    for (float n : {55.f, 62.f, 67.f})
      fight.add(0, midiToHz(n), 0.35f, tone(Wave::Saw, 0.005f, 0.2f, 0.6f, 0.2f, 0.3f));
    put("fight", fight.s);
    Fx nl;
    const float notes[] = {67, 72, 76, 79, 84};
    // The first four notes are shorter than the 0.09 s step; the last is held for 0.4 s as the
    // ending.
    for (int k = 0; k < 5; ++k)
      nl.add(0.09 * k, midiToHz(notes[k]), k == 4 ? 0.4f : 0.08f,
             tone(Wave::Square, 0.003f, 0.06f, 0.6f, 0.15f, 0.35f));
    put("new_level", nl.s);
    Fx pts;
    // The second note starts exactly when the gate of the first closes, at 0.05 s, so the two read
    // as one quick chirp.
    pts.add(0, midiToHz(84), 0.05f, tone(Wave::Square, 0.002f, 0.04f, 0.5f, 0.04f, 0.3f));
    pts.add(0.05, midiToHz(91), 0.08f, tone(Wave::Square, 0.002f, 0.04f, 0.5f, 0.06f, 0.3f));
    put("points", pts.s);
    Fx mv;
    mv.add(0, 880, 0.02f, tone(Wave::Triangle, 0.001f, 0.03f, 0, 0.02f, 0.5f));
    put("ui_move", mv.s);
    Fx ck;
    ck.add(0, 660, 0.03f, tone(Wave::Square, 0.001f, 0.03f, 0.3f, 0.03f, 0.3f));
    ck.add(0.035, 990, 0.04f, tone(Wave::Square, 0.001f, 0.03f, 0.3f, 0.04f, 0.3f));
    put("ui_click", ck.s);
    Fx intro;
    // The swell needs 0.4 s to reach its peak, and the chord and the low hit both enter at 0.5,
    // just after it. Move the three together when retiming.
    intro.add(0, 1, 0.8f, noise(0.4f, 0.3f, 0.4f, 0.4f, 2500, 0.3f), 1, 150);
    for (float n : {48.f, 55.f, 60.f, 64.f})
      intro.add(0.5, midiToHz(n), 0.8f, tone(Wave::Saw, 0.01f, 0.4f, 0.5f, 0.5f, 0.2f));
    intro.add(0.5, 1, 0.01f, noise(0.001f, 0.5f, 0, 0.3f, 1500, 0.6f), 1, 151);
    put("intro", intro.s);
  }
}

}  // namespace tarvok::assets
