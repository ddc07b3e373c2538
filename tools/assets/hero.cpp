// The hero: every animation of his animator, the shield bubble, his shots and casings.
#include <cmath>
#include <numbers>

#include "common.h"

namespace tarvok::assets {

Look heroLook() {
  Look l;
  l.skin = hex(0xe8a878);
  l.hair = hex(0x2a1a16);
  l.top = hex(0xd03a30);    // red jacket
  l.pants = hex(0x30508c);  // jeans
  l.shoes = hex(0xf0f0e8);
  l.accent = hex(0xf8d040);  // yellow headband, the silhouette's mark
  l.headband = true;
  return l;
}

// Limb angles read as degrees from hanging straight down: 90 points forward and about 180 straight
// up, as the three aim helpers show. The idle, punch, hurt and standing shot clips start from this
// pose, and crouch, punch and landing blend from or to it, so a change here moves all of them.
Pose heroStand() {
  Pose p;
  p.thighB = -5, p.shinB = -5, p.thighF = 7, p.shinF = 5;
  p.armB = 25, p.foreB = 110, p.armF = 35, p.foreF = 125;  // fists up: a fighter's guard
  p.lean = 3;
  return p;
}

namespace {

constexpr int kW = 64, kH = 64;
constexpr float kPi = std::numbers::pi_v<float>;

// Airborne poses turn grounded off and give hipY themselves; the grounded poses in this file leave
// both at their defaults.
Pose air() {
  Pose p;
  p.grounded = false, p.hipY = 30;
  p.thighF = 70, p.shinF = -10, p.thighB = 10, p.shinB = -70;
  p.armF = 160, p.foreF = 170, p.armB = -40, p.foreB = 10;
  p.lean = 8;
  return p;
}

Pose fall() {
  Pose p;
  p.grounded = false, p.hipY = 30;
  p.thighF = 25, p.shinF = 5, p.thighB = -20, p.shinB = -35;
  p.armF = 120, p.foreF = 150, p.armB = -110, p.foreB = -70;
  p.lean = -4;
  return p;
}

Pose crouch() {
  Pose p;
  p.thighF = 82, p.shinF = -8, p.thighB = 35, p.shinB = -75;
  p.armB = 30, p.foreB = 115, p.armF = 45, p.foreF = 130;
  p.lean = 22;
  return p;
}

// Replaces both arms but keeps the legs of the pose passed in, so one helper serves standing,
// crouching and jumping shots. The lean is reduced, not replaced: the crouch's 22 becomes 19 at
// full recoil, while the gun arm kicks up from 90 to 96 and its forearm from 90 to 102.
Pose aimForward(Pose p, float recoil) {
  p.gunF = true;
  p.armF = 90 + recoil * 6, p.foreF = 90 + recoil * 12;
  p.armB = 40, p.foreB = 100;
  p.lean -= recoil * 3;
  return p;
}

// Unlike aimForward this sets the lean outright, so the base pose contributes its legs and hips
// but not its tilt. Full recoil pulls the arm from 178 back to 172.
Pose aimUp(Pose p, float recoil) {
  p.gunF = true;
  p.armF = 178 - recoil * 6, p.foreF = 180 - recoil * 10;
  p.armB = 10, p.foreB = 40;
  p.lean = -2 - recoil * 2;
  p.headTilt = 15;
  return p;
}

Pose aimDown(Pose p, float recoil) {
  p.gunF = true;
  p.armF = 8 + recoil * 6, p.foreF = 4 + recoil * 10;
  p.armB = -60, p.foreB = -30;
  p.lean = 10;
  p.headTilt = -15;
  return p;
}

// Every figure frame is drawn on the same 64 by 64 canvas, so the hero doesn't jump when one clip
// hands over to another.
Frames figureFrames(const std::vector<Pose>& poses) {
  Frames f;
  const Look l = heroLook();
  for (auto& p : poses) f.push_back(drawFigure(l, p, kW, kH));
  return f;
}

// The radius must stay well above 8, since the inner shapes subtract up to 8 from it, and below
// 48, half the canvas. The clips use 19 to 46. Alpha is clamped before the cast because converting
// a float outside the range of uint8_t is undefined.
Image shieldFrame(float radius, float shimmer, float alpha) {
  Image img(96, 96);
  const float c = 48;
  const uint8_t a = uint8_t(std::clamp(alpha, 0.f, 1.f) * 255);
  ring(img, c, c, radius - 3, radius, withAlpha(hex(0x80e8ff), uint8_t(a * 0.9f)));
  ring(img, c, c, radius - 6, radius - 3, withAlpha(hex(0x40b0f0), uint8_t(a * 0.45f)));
  fillCircle(img, c, c, radius - 6, withAlpha(hex(0x60c8ff), uint8_t(a * 0.18f)));
  // A highlight that travels around the rim.
  const float ang = shimmer * 2 * kPi;
  // Image rows grow downward, so the sine is subtracted: shimmer 0 puts the spot on the right and
  // 0.25 puts it at the top. At radius 40 it circles 22.4 pixels from the centre.
  fillCircle(img, c + std::cos(ang) * (radius - 8) * 0.7f, c - std::sin(ang) * (radius - 8) * 0.7f, 3.5f,
             withAlpha(hex(0xffffff), uint8_t(a * 0.7f)));
  fillEllipse(img, c - radius * 0.4f, c - radius * 0.45f, radius * 0.22f, radius * 0.12f,
              withAlpha(hex(0xffffff), uint8_t(a * 0.55f)));
  return img;
}

Image muzzleFlash(int i) {
  Image img(20, 16);
  // Frames 0, 1 and 2 get lengths 12, 16 and 8 and half-heights 5, 3.8 and 2.6: the flash shoots
  // out to its longest on the second frame while it thins throughout. The longest tip is at x =
  // 18, inside the 20-pixel canvas.
  const float len = 8 + float(i == 1) * 8 + float(i == 0) * 4, h = 5.f - float(i) * 1.2f;
  fillPolygon(img, {{1, 8 - h}, {len + 2, 8}, {1, 8 + h}}, hex(0xffa020));
  fillPolygon(img, {{1, 8 - h * 0.55f}, {len * 0.7f + 1, 8}, {1, 8 + h * 0.55f}}, hex(0xfff080));
  fillTriangle(img, {4, 8}, {9, 2 + float(i)}, {7, 8}, hex(0xffd040));
  fillTriangle(img, {4, 8}, {9, 14 - float(i)}, {7, 8}, hex(0xffd040));
  fillCircle(img, 3, 8, 2.5f, hex(0xffffff));
  return img;
}

}  // namespace

void makeHero(Output& out) {
  Atlas a("hero");
  // Idle: a guard that breathes.
  {
    std::vector<Pose> ps;
    for (int i = 0; i < 4; ++i) {
      Pose p = heroStand();
      // Dividing by the frame count, not by one less, keeps the loop from showing its first frame
      // twice. The sine gives 0, 1, 0, -1, so squash runs 0.98, 0.96, 0.98, 1.
      const float b = std::sin(float(i) / 4.f * 2 * kPi);
      p.squash = 1.f - 0.02f * (b + 1);
      p.foreF += b * 4, p.foreB += b * 3;
      p.headTilt = b * 2;
      ps.push_back(p);
    }
    a.addClip("idle", figureFrames(ps), 6, true);
  }
  // Run: eight frames; the front foot strikes on frame 2 and the back foot on frame 6.
  {
    std::vector<Pose> ps;
    for (int i = 0; i < 8; ++i) {
      const float ph = float(i) / 8.f * 2 * kPi;
      Pose p;
      p.lean = 12;
      // The thighs swing in opposition. The sine peaks at frame 2, where the front thigh reaches
      // 38 degrees, and bottoms out at frame 6, where the back one does.
      p.thighF = 38 * std::sin(ph);
      p.thighB = -38 * std::sin(ph);
      // The shin trails its thigh by 20 degrees, and by up to 60 more while the cosine is
      // positive, which is when that leg swings forward. At frame 0 the shin is at -80, so the
      // foot clears the ground; at frame 2 it is at 18, nearly straight. The back leg uses the
      // negated cosine for the other half of the cycle.
      p.shinF = p.thighF - 20 - 60 * std::max(0.f, std::cos(ph));
      p.shinB = p.thighB - 20 - 60 * std::max(0.f, -std::cos(ph));
      // Each arm swings against the leg of its own side, and the constant 85 keeps the elbow bent
      // throughout.
      p.armF = -45 * std::sin(ph) + 10, p.foreF = p.armF + 85;
      p.armB = 45 * std::sin(ph) + 10, p.foreB = p.armB + 85;
      // The lift drops to zero at frames 2 and 6, in step with the dust note below, and peaks at
      // 2.5 between the strikes.
      p.lift = 2.5f * std::fabs(std::cos(ph));
      ps.push_back(p);
    }
    a.addClip("run", figureFrames(ps), 14, true);
    out.notes.push_back({"hero/run", "running dust on frames 2 and 6 (the feet strike the ground)"});
  }
  a.addClip("jump",
            figureFrames({air(),
                          [] {
                            Pose p = air();
                            p.thighF = 75, p.shinF = -20, p.armF = 165, p.foreF = 175;
                            return p;
                          }()}),
            10, true);
  a.addClip("fall",
            figureFrames({fall(),
                          [] {
                            Pose p = fall();
                            p.armF = 130, p.foreF = 165, p.armB = -120, p.foreB = -90;
                            return p;
                          }()}),
            10, true);
  a.addClip("crouch", figureFrames({lerpPose(heroStand(), crouch(), 0.6f), crouch()}), 16, false);
  a.addClip("aim_up", figureFrames({aimUp(heroStand(), 0)}), 12, true);
  a.addClip("aim_down", figureFrames({aimDown(fall(), 0)}), 12, true);
  // Shots: three frames each, recoil on the first.
  auto shots = [&](const std::string& name, auto aim, Pose base) {
    // The gun arm of a forward shot goes 96, 92.4, 90. The last frame has no recoil, so shoot_up
    // and shoot_down end on exactly the pose that aim_up and aim_down hold.
    a.addClip(name, figureFrames({aim(base, 1.f), aim(base, 0.4f), aim(base, 0.f)}), 16, false);
  };
  shots("shoot", aimForward, heroStand());
  shots("shoot_crouch", aimForward, crouch());
  shots("shoot_air", aimForward, air());
  shots("shoot_up", aimUp, heroStand());
  shots("shoot_down", aimDown, fall());
  // Punch: wind-up, strike (the hit area is on from frame 2 to 3), recovery.
  {
    Pose wind = heroStand();
    wind.armF = 20, wind.foreF = 140, wind.lean = -4, wind.armB = 50, wind.foreB = 120;
    Pose strike = heroStand();
    strike.armF = 90, strike.foreF = 90, strike.lean = 16, strike.thighF = 32, strike.shinF = 10;
    strike.thighB = -22, strike.shinB = -28, strike.armB = -20, strike.foreB = 60, strike.face = 3;
    // A slightly relaxed copy of the strike, so the extended arm settles for a frame instead of
    // freezing. After it the clip blends halfway back and ends on the guard. The note below refers
    // to frames by index, so it must change with this list.
    Pose hold = strike;
    hold.armF = 88, hold.foreF = 92, hold.lean = 14;
    a.addClip("punch", figureFrames({wind, strike, hold, lerpPose(hold, heroStand(), 0.5f), heroStand()}), 16, false);
    out.notes.push_back({"hero/punch", "punch hit area on at frame 1, off after frame 3; EndPunching at the end"});
  }
  // Intro drop: a dive with both fists raised, then a landing on one knee and rising to the guard.
  {
    Pose drop;
    drop.grounded = false, drop.hipY = 28;
    drop.thighF = 12, drop.shinF = 0, drop.thighB = -8, drop.shinB = -18;
    drop.armF = 172, drop.foreF = 178, drop.armB = 165, drop.foreB = 175, drop.face = 3;
    Pose drop2 = drop;
    drop2.thighF = 18, drop2.armF = 168, drop2.foreF = 172;
    a.addClip("hero_drop", figureFrames({drop, drop2}), 10, true);
    Pose land;
    land.thighF = 80, land.shinF = -5, land.thighB = 20, land.shinB = -92;
    land.armF = 15, land.foreF = 5, land.armB = -60, land.foreB = -20, land.lean = 38, land.face = 3;
    // Only the first landing frame is squashed. The plain landing pose then holds for two frames
    // before the rise at 35 percent, 70 percent and the full guard.
    Pose impact = land;
    impact.squash = 0.9f;
    a.addClip("hero_land",
              figureFrames({impact, land, land, lerpPose(land, heroStand(), 0.35f), lerpPose(land, heroStand(), 0.7f),
                            heroStand()}),
              12, false);
  }
  // Hurt and death.
  {
    Pose hurt = heroStand();
    hurt.lean = -18, hurt.armF = 60, hurt.foreF = 120, hurt.armB = -70, hurt.foreB = -40, hurt.face = 1;
    hurt.thighF = 20, hurt.shinF = 10, hurt.headTilt = -10;
    Pose hurt2 = hurt;
    hurt2.lean = -12, hurt2.armF = 75;
    a.addClip("hurt", figureFrames({hurt, hurt2}), 10, true);
    std::vector<Pose> die;
    for (int i = 0; i < 7; ++i) {
      // Progress reaches 1 at frame 5 and is capped there, so frame 6 repeats the final pose and
      // the body rests before the clip ends.
      const float t = std::min(1.f, float(i) / 5.f);
      Pose p = hurt;
      p.face = i >= 4 ? 2 : 1;
      // Squaring the progress makes the fall gather speed: 0, 3.8, 15.2, 34.2, 60.8, then 95
      // degrees. The lerps below start from the values of the hurt pose, so frame 0 continues from
      // it without a jump; change both together.
      p.spin = 95 * t * t;
      p.thighF = lerp(20, 8, t), p.shinF = lerp(10, 4, t), p.thighB = lerp(-5, -8, t), p.shinB = lerp(-5, -6, t);
      p.armF = lerp(60, 100, t), p.foreF = lerp(120, 110, t), p.armB = lerp(-70, -95, t), p.foreB = lerp(-40, -90, t);
      p.lean = lerp(-18, 0, t);
      die.push_back(p);
    }
    a.addClip("die", figureFrames(die), 10, false);
  }
  // Shield bubble: grow, shimmer, pop.
  {
    Frames start, loop, end;
    // The radii 19, 26, 33 and 40 end where the loop begins. The loop alternates 40 and 39 and
    // moves the highlight a sixth of a turn per frame, and the pop grows from 40 to 46 while it
    // fades from 0.8 to 0.2.
    for (int i = 0; i < 4; ++i) start.push_back(shieldFrame(12 + 7.f * float(i + 1), 0, 0.4f + 0.15f * float(i)));
    for (int i = 0; i < 6; ++i) loop.push_back(shieldFrame(40 - (i % 2 ? 1.f : 0.f), float(i) / 6.f, 0.9f));
    for (int i = 0; i < 4; ++i) end.push_back(shieldFrame(40 + 2.f * float(i), 0.5f, 0.8f - 0.2f * float(i)));
    a.addClip("shield_start", start, 12, false, 0.5f, 0.5f);
    a.addClip("shield_loop", loop, 10, true, 0.5f, 0.5f);
    a.addClip("shield_end", end, 12, false, 0.5f, 0.5f);
  }
  // Shots and casings.
  {
    Frames flash;
    for (int i = 0; i < 3; ++i) flash.push_back(muzzleFlash(i));
    // The pivot is the middle of the left edge, where the flash is widest, so it grows out from
    // the point it is placed at.
    a.addClip("muzzle_flash", flash, 20, false, 0.f, 0.5f);
    for (int i = 0; i < 3; ++i) {
      Image b(14, 8);
      capsule(b, {2, 4}, {11, 4}, 2.2f, hex(0xffb030));
      capsule(b, {6, 4}, {11, 4}, 1.4f, hex(0xfff0a0));
      if (i == 1) fillRect(b, 1, 3, 3, 2, hex(0xff8020, 160));
      if (i == 2) fillCircle(b, 10, 4, 2.8f, hex(0xffffff, 200));
      outline(b, hex(0x5a2a10));
      a.add("bullet_" + std::to_string(i), b, 0.5f, 0.5f);
    }
    Image casing(6, 4);
    fillRect(casing, 1, 1, 4, 2, hex(0xd0a040));
    fillRect(casing, 4, 1, 1, 2, hex(0x8a6020));
    outline(casing, hex(0x3a2810));
    a.add("casing", casing, 0.5f, 0.5f);
  }
  // Ground shadow and the pointer toward interactables.
  {
    Image sh(40, 8);
    fillEllipse(sh, 20, 4, 18, 3.5f, hex(0x000000, 80));
    fillEllipse(sh, 20, 4, 12, 2.5f, hex(0x000000, 50));
    a.add("shadow", sh, 0.5f, 0.5f);
    Image arrow(20, 20);
    fillPolygon(arrow, {{3, 4}, {17, 10}, {3, 16}, {7, 10}}, hex(0xf8d040));
    finish(arrow);
    a.add("pointer", arrow, 0.5f, 0.5f);
  }
  // The atlas is moved away here, so every sprite and clip must be added before this line.
  out.atlases.push_back(std::move(a));
}

}  // namespace tarvok::assets
