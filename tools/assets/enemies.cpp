// Enemies: the street brawler, the thrower with its fire bottle, the drone with its bomb, and the
// three bosses, one per city.
#include <cmath>
#include <numbers>

#include "common.h"

namespace tarvok::assets {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// With hair_style 1 drawFigure paints no scalp hair, so the hair colour shows only in the beard
// and the brow. Being sleeveless, the arms take the skin colour and the top colour is left to the
// torso.
Look brawlerLook() {
  Look l;
  l.skin = hex(0xc88860), l.hair = hex(0x3a2a20), l.top = hex(0x4a8a3a), l.pants = hex(0x3a3a44);
  l.shoes = hex(0x2a2020), l.accent = hex(0x4a8a3a);
  l.hair_style = 1, l.beard = true, l.sleeveless = true, l.bulk = 1.3f, l.scale = 1.05f;
  return l;
}

// The slim bulk of 0.95 thins limbs and torso but not the fists, because drawFigure keeps the
// hand's bulk factor at 1 or more.
Look throwerLook() {
  Look l;
  l.skin = hex(0xd8a880), l.hair = hex(0x202020), l.top = hex(0x6a4a8a), l.pants = hex(0x40404a);
  l.shoes = hex(0xd0d0d0), l.accent = hex(0x6a4a8a);
  l.hair_style = 5, l.bulk = 0.95f;
  return l;
}

// Fists up and knees slightly bent, the base that the attack, idle and death poses start from and
// then override. Forearm angles count from straight down, not from the upper arm, so 100 and 110
// point forward and a little above level. A change here moves every clip built on it.
Pose guard() {
  Pose p;
  p.thighB = -8, p.shinB = -6, p.thighF = 10, p.shinF = 6;
  p.armB = 30, p.foreB = 100, p.armF = 40, p.foreF = 110, p.lean = 6;
  return p;
}

// Builds one full stride in n frames. The phase stops one step short of a full turn, since frame n
// would repeat frame 0 and make the loop stutter. The arm angles swing around the same values
// guard() uses, so walking and standing match.
Frames walkCycle(const Look& l, int n, int w, int h, float armSwing, float lean) {
  Frames f;
  for (int i = 0; i < n; ++i) {
    const float ph = float(i) / float(n) * 2 * kPi;
    Pose p;
    p.lean = lean;
    p.thighF = 24 * std::sin(ph), p.thighB = -24 * std::sin(ph);
    // Shin angles are absolute, so the thigh angle is the starting point and the knee bend is
    // subtracted from it. The cosine is positive while the front thigh swings forward, which bends
    // that knee most as the leg passes: at phase 0 the thigh is at 0, this shin at -40 and the
    // other at -10.
    p.shinF = p.thighF - 10 - 30 * std::max(0.f, std::cos(ph));
    p.shinB = p.thighB - 10 - 30 * std::max(0.f, -std::cos(ph));
    p.armF = 40 - armSwing * std::sin(ph), p.foreF = 110;
    p.armB = 30 + armSwing * std::sin(ph), p.foreB = 100;
    // Raises the body one pixel when the legs pass each other and drops it to the ground at full
    // stride, twice per cycle.
    p.lift = std::fabs(std::cos(ph));
    f.push_back(drawFigure(l, p, w, h));
  }
  return f;
}

// Topples the figure backwards from guard, keeping the guard's legs throughout. Grounding in
// drawFigure finds the lowest body part again for each frame, so the body comes down onto the
// ground as it turns.
Frames deathFrames(const Look& l, int w, int h) {
  Frames f;
  for (int i = 0; i < 6; ++i) {
    // Reaches 1 at frame 4, so frames 4 and 5 share the lying pose.
    const float t = std::min(1.f, float(i) / 4.f);
    Pose p = guard();
    p.face = i >= 3 ? 2 : 1;
    // Squaring t makes the fall start slowly and speed up: the spin runs 0, 5.75, 23, 51.75 and 92
    // degrees over frames 0 to 4.
    p.spin = 92 * t * t, p.lean = -15 * (1 - t);
    p.armF = lerp(60, 100, t), p.foreF = lerp(120, 100, t), p.armB = lerp(-60, -95, t), p.foreB = -80;
    Image img = drawFigure(l, p, w, h);
    // Fade on the last frames so that removal does not pop.
    if (i >= 4)
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
          if ((x + y + i) % 2 == 0) img.set(x, y, {});
    f.push_back(img);
  }
  return f;
}

// Paints the bottle along d from its centre at (10, 10), with the angle in radians. Image y runs
// down, so a growing angle turns it clockwise on screen. The flame ends 9.2 pixels from the
// centre, just inside the 20 pixel image at every angle; a longer bottle needs a larger image and
// a new offset in holding().
Image bottle(float angle) {
  Image img(20, 20);
  const Vec2 c{10, 10}, d{std::cos(angle), std::sin(angle)};
  capsule(img, c - d * 4, c + d * 2, 3.2f, hex(0x4a9a4a));
  capsule(img, c + d * 2, c + d * 5, 1.4f, hex(0x3a7a3a));
  fillCircle(img, c.x + d.x * 7, c.y + d.y * 7, 2.2f, hex(0xffa020));  // the burning rag
  // The bright core is shifted one pixel up in the image rather than along the bottle, so the
  // flame rises whichever way the bottle points.
  fillCircle(img, c.x + d.x * 7.5f, c.y + d.y * 7.5f - 1, 1.2f, hex(0xfff080));
  capsule(img, c - d * 3 + Vec2{-d.y, d.x} * 1.5f, c + Vec2{-d.y, d.x} * 1.5f, 0.6f, hex(0xa0e0a0));
  finish(img);
  return img;
}

Image firePuddle(int i) {
  Image img(72, 28);
  // Seeding by frame number gives each frame its own jitter. Every tongue takes two draws, one for
  // its position and one for its tip, so an extra draw in the loop would change all the tongues
  // after it.
  Rng rng("puddle" + std::to_string(i));
  fillEllipse(img, 36, 23, 32, 4, hex(0x802010, 200));
  for (int k = 0; k < 9; ++k) {
    const float x = 8 + float(k) * 7 + rng.range(-2, 2);
    // Tongue heights lie between 8 and 16 pixels. The index k varies them along the puddle and i
    // shifts the wave from frame to frame, which makes the fire flicker.
    const float hgt = 8 + 8 * std::fabs(std::sin(float(k) * 1.7f + float(i) * 1.3f));
    // Three nested triangles share the base line at 24 and must be painted from the widest to the
    // narrowest, or the red would cover the orange and the yellow.
    fillTriangle(img, {x - 5, 24}, {x + 5, 24}, {x + rng.range(-2, 2), 24 - hgt}, hex(0xf05018));
    fillTriangle(img, {x - 3, 24}, {x + 3, 24}, {x, 24 - hgt * 0.6f}, hex(0xffb030));
    fillTriangle(img, {x - 1.5f, 24}, {x + 1.5f, 24}, {x, 24 - hgt * 0.3f}, hex(0xfff0a0));
  }
  outline(img, hex(0x401008, 220));
  return img;
}

// Only the parity of frame matters: odd frames sit one pixel lower, with wider rotor discs and a
// brighter eye. The broken form loses its discs and turns dull, but keeps the same geometry, so
// the explosion lines up with the flying clip.
Image drone(int frame, bool broken) {
  Image img(64, 48);
  const float bob = frame % 2 ? 1.f : 0.f;
  const float cy = 26 + bob;
  // Rotors: blurred discs that alternate.
  for (float x : {14.f, 50.f}) {
    fillRect(img, int(x) - 1, int(cy) - 12, 2, 6, hex(0x50505a));
    if (!broken) fillEllipse(img, x, cy - 13, frame % 2 ? 12.f : 9.f, 1.8f, hex(0xc0c8d0, 170));
  }
  capsule(img, {14, cy - 7}, {50, cy - 7}, 2, hex(0x50505a));
  fillEllipse(img, 32, cy, 14, 9, broken ? hex(0x5a4a40) : hex(0xd8d8e0));
  fillEllipse(img, 32, cy + 3, 12, 5, broken ? hex(0x3a302a) : hex(0x9098a8));
  fillCircle(img, 38, cy + 1, 4, hex(0x202028));
  fillCircle(img, 38, cy + 1, 2, broken ? hex(0x401010) : (frame % 2 ? hex(0xff3030) : hex(0xff8080)));  // camera eye
  fillRect(img, 28, int(cy) + 8, 8, 4, hex(0x50505a));  // the bomb clamp
  finish(img);
  return img;
}

Image bomb() {
  Image img(16, 20);
  fillCircle(img, 8, 12, 6, hex(0x303038));
  fillRect(img, 6, 3, 4, 4, hex(0x606068));
  fillCircle(img, 6, 10, 1.5f, hex(0x8a8a98));
  fillRect(img, 2, 2, 12, 2, hex(0xd04030));  // fins
  finish(img);
  return img;
}

// The thrower with a lit bottle in his front hand.
Image holding(const Look& l, const Pose& p, float angle) {
  // drawFigure fills h while drawing, so the figure has to come before the bottle, which then also
  // lies over the hand. The 10 subtracted below is half the bottle image, putting the bottle's
  // centre on the hand.
  Hands h;
  Image img = drawFigure(l, p, 64, 64, &h);
  const Image b = bottle(angle);
  img.blit(b, int(h.front.x) - 10, int(h.front.y) - 10);
  return img;
}

struct BossLook {
  Look look;
  Rgba blast, blastCore;
};

// Sets the build shared by the bosses, then the colours of one city: 0, 1, and anything else as
// the third. l refers into b, so its changes are part of the returned value. The harbour boss
// wears the cap, which drawFigure colours with accent; the others are bald and show their hair
// colour in the beard.
BossLook bossLook(int city) {
  BossLook b;
  Look& l = b.look;
  l.scale = 1.55f, l.bulk = 1.35f, l.bigBeard = true, l.hair_style = city == 1 ? 3 : 1;
  l.shoes = hex(0x2a2020);
  if (city == 0) {
    l.skin = hex(0xd09070), l.hair = hex(0xc06020), l.top = hex(0x8a2a2a), l.pants = hex(0x3a3040),
    l.accent = hex(0xc06020);
    b.blast = hex(0xff7030), b.blastCore = hex(0xfff0a0);
  } else if (city == 1) {
    l.skin = hex(0xb87a58), l.hair = hex(0xe0e0e8), l.top = hex(0x2a4a6a), l.pants = hex(0x2a2a38),
    l.accent = hex(0x203040);
    b.blast = hex(0x40c0ff), b.blastCore = hex(0xe0ffff);
  } else {
    l.skin = hex(0xc89a78), l.hair = hex(0x2a2a2a), l.top = hex(0x4a5a2a), l.pants = hex(0x3a3020),
    l.accent = hex(0x4a5a2a);
    l.sleeveless = true;
    b.blast = hex(0x90f040), b.blastCore = hex(0xf0fff0);
  }
  return b;
}

}  // namespace

void makeEnemies(Output& out) {
  Atlas a("enemies");
  // The street brawler.
  {
    const Look l = brawlerLook();
    Frames idle;
    for (int i = 0; i < 4; ++i) {
      Pose p = guard();
      // Odd frames are 1.5 percent shorter and lift the front forearm by 6 degrees, which reads as
      // breathing. Squash scales about the ground, so the feet stay put.
      p.squash = 1.f - 0.015f * float(i % 2);
      p.foreF += float(i % 2) * 6;
      idle.push_back(drawFigure(l, p, 64, 64));
    }
    a.addClip("brawler_idle", idle, 6, true);
    a.addClip("brawler_walk", walkCycle(l, 6, 64, 64, 25, 10), 10, true);
    // The blow lands at frame 2, after two frames of wind-up, and is held for a second frame
    // before the return to guard.
    Pose wind = guard(), hit = guard();
    wind.armF = 10, wind.foreF = 150, wind.lean = -6;
    hit.armF = 95, hit.foreF = 90, hit.lean = 18, hit.thighF = 30, hit.face = 3;
    a.addClip("brawler_attack",
              {drawFigure(l, wind, 64, 64), drawFigure(l, wind, 64, 64), drawFigure(l, hit, 64, 64),
               drawFigure(l, hit, 64, 64), drawFigure(l, guard(), 64, 64)},
              12, false);
    a.addClip("brawler_death", deathFrames(l, 64, 64), 10, false);
  }
  // The thrower.
  {
    const Look l = throwerLook();
    Frames idle;
    for (int i = 0; i < 4; ++i) {
      Pose p = guard();
      p.armF = 20, p.foreF = 60 + float(i % 2) * 8;  // tossing a bottle in the hand
      idle.push_back(holding(l, p, float(i) * 0.3f));
    }
    a.addClip("thrower_idle", idle, 6, true);
    // The first four frames carry the bottle and the last two are drawn without it, so it vanishes
    // from the hand at frame 4. The note below states that frame and its time, 4 / 12 = 0.33 s,
    // and must follow any change to the frame list or the rate.
    Pose back = guard(), up = guard(), rel = guard();
    back.armF = -40, back.foreF = -10, back.lean = -10, back.thighF = 20;
    up.armF = 160, up.foreF = 170, up.lean = 0;
    rel.armF = 100, rel.foreF = 80, rel.lean = 15, rel.face = 3;
    a.addClip("thrower_throw",
              {holding(l, guard(), 0), holding(l, back, 2.5f), holding(l, back, 2.7f), holding(l, up, 4.f),
               drawFigure(l, rel, 64, 64), drawFigure(l, guard(), 64, 64)},
              12, false);
    out.notes.push_back({"enemies/thrower_throw", "the bottle leaves the hand at frame 4 (0.33 s at 12 fps)"});
    a.addClip("thrower_death", deathFrames(l, 64, 64), 10, false);
    Frames spin;
    // Eight steps of 45 degrees; a ninth would repeat the first and hold up the spin.
    for (int i = 0; i < 8; ++i) spin.push_back(bottle(float(i) / 8.f * 2 * kPi));
    a.addClip("bottle", spin, 16, true, 0.5f, 0.5f);
    a.addClip("fire_puddle", {firePuddle(0), firePuddle(1), firePuddle(2), firePuddle(3)}, 10, true);
  }
  // The drone.
  {
    a.addClip("drone_fly", {drone(0, false), drone(1, false)}, 12, true, 0.5f, 0.5f);
    Frames boom;
    for (int i = 0; i < 6; ++i) {
      Image img = drone(i, true);
      const float r = 6 + float(i) * 4;
      // The disc grows from radius 6 to 26 while its alpha falls from 230 to 55. With more than
      // seven frames the alpha would drop below zero and wrap round to nearly opaque in the
      // uint8_t.
      fillCircle(img, 32, 26, r, hex(0xffa030, uint8_t(230 - i * 35)));
      fillCircle(img, 32, 26, r * 0.6f, hex(0xfff0b0, uint8_t(230 - i * 35)));
      boom.push_back(img);
    }
    a.addClip("drone_destroyed", boom, 12, false, 0.5f, 0.5f);
    out.notes.push_back({"enemies/drone_destroyed", "DestroyGO belongs at the last frame"});
    a.add("bomb", bomb(), 0.5f, 0.5f);
  }
  // The atlas is moved out, so every clip has to be added before this point.
  out.atlases.push_back(std::move(a));
}

void makeBosses(Output& out) {
  // Indexed by the same city number as bossLook, so the order must agree and there must be kCities
  // names. Clip names repeat from boss to boss; only the atlas name tells them apart.
  static const char* kNames[] = {"boss_downtown", "boss_harbour", "boss_oldtown"};
  for (int c = 0; c < kCities; ++c) {
    Atlas a(kNames[c]);
    const BossLook b = bossLook(c);
    // At scale 1.55 an upright boss stands about 78 pixels tall, and the rest of the frame leaves
    // room for raised arms.
    const int W = 112, H = 112;
    auto fig = [&](const Pose& p) { return drawFigure(b.look, p, W, H); };
    Frames idle;
    for (int i = 0; i < 4; ++i) {
      Pose p = guard();
      p.squash = 1.f - 0.02f * float(i % 2);
      p.armF = 30, p.foreF = 80 + float(i % 2) * 8;
      idle.push_back(fig(p));
    }
    a.addClip("idle", idle, 6, true);
    // Charge: wind-up (EndCharge at its last frame), then the run with the head down.
    {
      Pose crouchP = guard();
      crouchP.lean = 30, crouchP.thighF = 50, crouchP.shinF = -20, crouchP.thighB = -10, crouchP.shinB = -40,
      crouchP.face = 3;
      // Three wind-up frames come first, so the run starts at index 3. The numbers in the note
      // depend on this list.
      Frames f = {fig(guard()), fig(crouchP), fig(crouchP)};
      for (int i = 0; i < 4; ++i) {
        const float ph = float(i) / 4.f * 2 * kPi;
        Pose p;
        p.lean = 35, p.face = 3;
        p.thighF = 40 * std::sin(ph), p.thighB = -40 * std::sin(ph);
        // The same knee rule as in walkCycle with larger numbers: up to 70 degrees of bend on the
        // leg swinging forward and 20 on the other.
        p.shinF = p.thighF - 20 - 50 * std::max(0.f, std::cos(ph));
        p.shinB = p.thighB - 20 - 50 * std::max(0.f, -std::cos(ph));
        p.armF = 70, p.foreF = 70, p.armB = -30, p.foreB = 20;
        f.push_back(fig(p));
      }
      a.addClip("charge", f, 12, true);
      out.notes.push_back({a.name() + "/charge", "EndCharge at frame 2 (end of the wind-up); frames 3-6 are the run"});
    }
    // Blast: gather between the hands, push forward (EndBlast at frame 3).
    {
      Pose gather = guard(), push = guard();
      gather.armF = 60, gather.foreF = 20, gather.armB = 50, gather.foreB = 10, gather.lean = -5;
      push.armF = 90, push.foreF = 90, push.armB = 85, push.foreB = 85, push.lean = 15, push.face = 3;
      Hands hd;
      // Both images hold the same pose. Only g2 receives the orb, and its call also reports the
      // hands between which the orb is centred.
      Image g1 = fig(gather), g2 = drawFigure(b.look, gather, W, H, &hd);
      const Vec2 orb = (hd.front + hd.back) * 0.5f + Vec2{4, -2};
      // The ball gets an image of its own so that the coloured outline follows the ball alone;
      // outlining g2 would run round the whole boss.
      Image ball(W, H);
      fillCircle(ball, orb.x, orb.y, 7, b.blast);
      fillCircle(ball, orb.x, orb.y, 3.5f, b.blastCore);
      outline(ball, shade(b.blast, 0.35f));
      g2.blit(ball, 0, 0);
      // The push sits at index 3, as the note says.
      a.addClip("blast", {g1, g2, g2, fig(push), fig(push), fig(guard())}, 10, false);
      out.notes.push_back({a.name() + "/blast", "EndBlast at frame 3 (the push)"});
    }
    // Chain throw: swing overhead then throw (MidChain at frame 3), hold while the chain flies.
    {
      Pose swing1 = guard(), swing2 = guard(), thr = guard();
      swing1.armF = 150, swing1.foreF = 200;
      swing2.armF = 175, swing2.foreF = 130;
      thr.armF = 95, thr.foreF = 95, thr.lean = 18, thr.face = 3;
      a.addClip("chain", {fig(swing1), fig(swing2), fig(swing1), fig(thr), fig(thr)}, 10, false);
      out.notes.push_back({a.name() + "/chain", "MidChain at frame 3 (the throw); the last frame holds"});
    }
    {
      Frames f;
      for (int i = 0; i < 8; ++i) {
        // The fall ends at frame 5 and frames 5 to 7 hold the lying pose. Unlike deathFrames there
        // is no fade.
        const float t = std::min(1.f, float(i) / 5.f);
        Pose p = guard();
        p.face = i >= 2 ? 2 : 1;
        p.spin = 90 * t * t, p.lean = -10 * (1 - t);
        p.armF = lerp(80, 100, t), p.foreF = 100, p.armB = lerp(-60, -95, t), p.foreB = -80;
        f.push_back(fig(p));
      }
      a.addClip("die", f, 10, false);
    }
    // Blast projectile.
    {
      Frames f;
      for (int i = 0; i < 4; ++i) {
        Image img(40, 28);
        // Three trailing puffs shrink and fade toward the left, with alpha 180, 130 and 80, and
        // the parity of i + k makes them waver. They are painted first so that the ball covers
        // their front end.
        for (int k = 0; k < 3; ++k)
          fillEllipse(img, 12 - float(k) * 4, 14 + float((i + k) % 2) * 2 - 1, 6 - float(k), 3,
                      withAlpha(b.blast, uint8_t(180 - k * 50)));
        fillCircle(img, 26, 14, 9 + float(i % 2), b.blast);
        fillCircle(img, 27, 13, 5, b.blastCore);
        outline(img, shade(b.blast, 0.35f));
        f.push_back(img);
      }
      // The pivot is the centre of the ball, not of the image: 26 / 40 = 0.65 and 14 / 28 = 0.5.
      a.addClip("blast_projectile", f, 14, true, 0.65f, 0.5f);
    }
    // Chain head (a hook pointing to local -x, the way the chain grows) and a tileable body.
    {
      Image head(24, 24);
      fillCircle(head, 14, 12, 7, hex(0x70707a));
      fillPolygon(head, {{2, 12}, {10, 6}, {10, 18}}, hex(0x9a9aa8));
      fillCircle(head, 15, 10, 2.5f, hex(0xc0c0cc));
      finish(head);
      a.add("chain_head", head, 0.5f, 0.5f);
      Image body(16, 10);
      ring(body, 4.5f, 5, 1.8f, 4, hex(0x8a8a96));
      fillRect(body, 8, 3, 8, 4, hex(0x6a6a74));
      fillRect(body, 9, 4, 6, 2, hex(0x000000, 0));
      // Starts empty and takes over every pixel except columns 9 to 14 of rows 4 and 5, which
      // leaves the opening of the link unpainted.
      Image cut(16, 10);
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 16; ++x)
          if (!(x >= 9 && x <= 14 && y >= 4 && y <= 5)) cut.set(x, y, body.get(x, y));
      outline(cut, kInk);
      // The pivot at the middle of the left edge lets the body extend to the right from its
      // anchor.
      a.add("chain_body", cut, 0.f, 0.5f);
    }
    // Beard tufts for the particle emitter.
    for (int i = 0; i < 3; ++i) {
      Image t(10, 10);
      // The seed number runs from 0 to 8 over the bosses, so no two tufts share a seed, while the
      // names restart at beard_0 in each atlas.
      Rng rng("beard" + std::to_string(c * 3 + i));
      for (int k = 0; k < 4; ++k)
        capsule(t, {rng.range(2, 8), rng.range(2, 8)}, {rng.range(2, 8), rng.range(2, 8)}, 1.f, b.look.hair);
      outline(t, kInk);
      a.add("beard_" + std::to_string(i), t, 0.5f, 0.5f);
    }
    out.atlases.push_back(std::move(a));
  }
}

}  // namespace tarvok::assets
