/*
 * Turns a look and a pose into a finished frame. drawFigure builds the joints outward from the hip
 * in a space where y points up, spins them about the hip, finds the ground, and converts to pixels
 * only while painting. The parts are painted from back to front, so the order of the calls decides
 * what covers what. lerpPose supplies poses in between two others, and cityPalette is a separate,
 * constant table of background colours.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "common.h"

namespace tarvok::assets {

namespace {

constexpr float kDeg = std::numbers::pi_v<float> / 180.f;

// Unit vector for an angle from straight down: 0 gives (0, -1), 90 gives (1, 0), which is the
// figure's front, and 180 points up.
Vec2 dirOf(float deg) { return {std::sin(deg * kDeg), -std::cos(deg * kDeg)}; }  // y up

// Turns counterclockwise while y points up, so a positive spin tips the upright body toward -x,
// onto its back.
Vec2 rotate(Vec2 p, Vec2 c, float deg) {
  const float s = std::sin(deg * kDeg), co = std::cos(deg * kDeg);
  const Vec2 d = p - c;
  return {c.x + d.x * co - d.y * s, c.y + d.x * s + d.y * co};
}

// Joint positions in pixels with y up, relative to the pose's origin rather than to the frame.
// They mean nothing in the image until P inside drawFigure has converted them.
struct Skeleton {
  Vec2 hip, shoulder, neck, head;
  Vec2 kneeB, ankleB, toeB, kneeF, ankleF, toeF;
  Vec2 elbowB, handB, elbowF, handF, gunTip;
  float headR;
};

}  // namespace

// Starts as a copy of the nearer pose, so face, grounded and the hand flags switch at t = 0.5,
// then blends the listed members. A float added to Pose has to join the list or it will jump
// halfway. Angles blend as plain numbers: from 170 to -170 the limb passes through 0, not through
// 180.
Pose lerpPose(const Pose& a, const Pose& b, float t) {
  Pose p = t < 0.5f ? a : b;
  auto L = [&](float Pose::*m) { p.*m = lerp(a.*m, b.*m, t); };
  for (auto m :
       {&Pose::thighB, &Pose::shinB, &Pose::thighF, &Pose::shinF, &Pose::armB, &Pose::foreB, &Pose::armF, &Pose::foreF,
        &Pose::lean, &Pose::headTilt, &Pose::spin, &Pose::hipX, &Pose::hipY, &Pose::lift, &Pose::squash})
    L(m);
  return p;
}

Image drawFigure(const Look& look, const Pose& pose, int w, int h, Hands* hands) {
  const float s = look.scale, bulk = look.bulk;
  // Bone lengths follow scale only; bulk changes thickness, so a heavier figure keeps its reach
  // and height.
  const float thigh = 11 * s, shin = 11 * s, torso = 12 * s, upper = 8 * s, fore = 8 * s, headR = 6.5f * s;
  Skeleton k;
  k.hip = {pose.hipX, pose.hipY};
  k.shoulder = k.hip + Vec2{std::sin(pose.lean * kDeg), std::cos(pose.lean * kDeg)} * torso;
  const Vec2 upv = {std::sin((pose.lean + pose.headTilt) * kDeg), std::cos((pose.lean + pose.headTilt) * kDeg)};
  k.neck = k.shoulder + upv * (1.5f * s);
  k.head = k.neck + upv * headR;
  k.headR = headR;
  // Every limb angle is absolute. The shin does not inherit the thigh's angle, nor the arms the
  // lean, so bending a knee means setting the shin apart from the thigh.
  k.kneeB = k.hip + dirOf(pose.thighB) * thigh;
  k.ankleB = k.kneeB + dirOf(pose.shinB) * shin;
  k.kneeF = k.hip + dirOf(pose.thighF) * thigh;
  k.ankleF = k.kneeF + dirOf(pose.shinF) * shin;
  auto toe = [&](Vec2 ankle, float shinDeg) {
    // On the ground the foot stays within 30 degrees of level: a shin at -40 would give 50 and is
    // held at 60. In the air the foot simply follows the shin.
    const float footDeg = pose.grounded ? std::clamp(shinDeg + 90.f, 60.f, 120.f) : shinDeg + 80.f;
    return ankle + dirOf(footDeg) * (4.f * s);
  };
  k.toeB = toe(k.ankleB, pose.shinB);
  k.toeF = toe(k.ankleF, pose.shinF);
  const Vec2 sh = k.shoulder + Vec2{0, -1.5f * s};
  k.elbowB = sh + dirOf(pose.armB) * upper;
  k.handB = k.elbowB + dirOf(pose.foreB) * fore;
  k.elbowF = sh + dirOf(pose.armF) * upper;
  k.handF = k.elbowF + dirOf(pose.foreF) * fore;
  k.gunTip = k.handF + dirOf(pose.foreF) * (6.f * s);

  // Whole-body turn about the hip.
  Vec2* pts[] = {&k.shoulder, &k.neck, &k.head,   &k.kneeB, &k.ankleB, &k.toeB,  &k.kneeF,
                 &k.ankleF,   &k.toeF, &k.elbowB, &k.handB, &k.elbowF, &k.handF, &k.gunTip};
  // The hip is the centre of the turn and is therefore not in the list; any new joint must be
  // added to it or it stays behind. This has to come before the grounding, which looks for the
  // lowest point of the turned body.
  if (pose.spin != 0)
    for (Vec2* p : pts) *p = rotate(*p, k.hip, pose.spin);

  // Place the figure: the lowest part touches the ground, or the hip sits where the pose says.
  float minY = k.hip.y;
  if (pose.grounded) {
    // Joints are centre lines, so the head, hip and shoulder subtract an allowance for their
    // thickness. Knees and elbows are not considered. Since all joints move with the hip, hipY
    // cancels out here.
    minY = std::min({k.ankleB.y, k.ankleF.y, k.toeB.y, k.toeF.y, k.head.y - headR, k.handB.y, k.handF.y,
                     k.hip.y - 4 * s, k.shoulder.y - 4 * s});
    minY -= 2.0f * s;  // foot thickness
  } else {
    minY = 0;
  }
  // For straight, upright legs at scale 1 the ankles lie 22 below the hip and the sole 2 more, so
  // the hip ends up 24 pixels above the bottom edge.
  const float dy = -minY + pose.lift;
  // Centres the figure in the frame and flips y. Squash applies after the lift and so scales it
  // too; it moves the joints only, leaving limb radii and the head's circle unchanged.
  auto P = [&](Vec2 p) {
    const float y = (p.y + dy) * pose.squash;
    return Vec2{float(w) / 2.f + p.x, float(h) - y};
  };

  Image img(w, h);
  const float limbR = 2.8f * s * bulk, armR = 2.4f * s * bulk;
  const Rgba sleeve = look.sleeve.a ? look.sleeve : look.top;
  // k2 darkens the far leg to set it apart from the near one. The second shoe capsule runs
  // backwards from the ankle to form the heel.
  auto leg = [&](Vec2 hip, Vec2 knee, Vec2 ankle, Vec2 toeP, float k2) {
    const Rgba pants = shade(look.pants, k2), shoe = shade(look.shoes, k2);
    capsule(img, P(hip), P(knee), limbR, pants);
    taper(img, P(knee), P(ankle), limbR, limbR * 0.85f, pants);
    capsule(img, P(ankle), P(toeP), 2.0f * s, shoe);
    capsule(img, P(ankle), P(ankle + (toeP - ankle) * -0.3f), 2.0f * s, shoe);
  };
  auto arm = [&](Vec2 elbow, Vec2 hand, float k2, bool gun) {
    const Rgba c = shade(sleeve, k2);
    const Vec2 shp = P(k.shoulder + Vec2{0, -1.5f * s});
    const Rgba upperC = look.sleeveless ? shade(look.skin, k2) : c;
    capsule(img, shp, P(elbow), armR, upperC);
    // The sleeve stops at 80 percent of the forearm, and the fist painted at the end covers the
    // gap.
    const Vec2 wrist = elbow + (hand - elbow) * 0.8f;
    capsule(img, P(elbow), P(wrist), armR * 0.92f, look.sleeveless ? shade(look.skin, k2) : c);
    if (gun) {
      capsule(img, P(hand), P(k.gunTip), 1.6f * s, hex(0x3a3a44));
      const Vec2 d = k.gunTip - hand;
      // Perpendicular to the barrel, on the side that points down when the gun aims forward. The
      // gun is painted before the fist, so the fingers close over it.
      const Vec2 grip = hand + Vec2{d.y, -d.x} * 0.35f;
      capsule(img, P(hand), P(grip), 1.4f * s, hex(0x2a2a30));
    }
    fillCircle(img, P(hand).x, P(hand).y, 2.6f * s * std::max(1.f, bulk * 0.9f), shade(look.skin, k2));
  };

  // The far arm and leg go first, in darker shades, so that everything later lies over them.
  arm(k.elbowB, k.handB, 0.72f, false);
  leg(k.hip, k.kneeB, k.ankleB, k.toeB, 0.75f);
  leg(k.hip, k.kneeF, k.ankleF, k.toeF, 1.f);
  // Hips and torso.
  const Vec2 hipP = P(k.hip), shP = P(k.shoulder);
  fillCircle(img, hipP.x, hipP.y, 4.6f * s * bulk, look.pants);
  if (look.skirt) {
    const Vec2 d = P(k.shoulder) - hipP;
    fillPolygon(img,
                {hipP + d * 0.15f + Vec2{-5 * s * bulk, 0}, hipP + d * 0.15f + Vec2{5 * s * bulk, 0},
                 hipP + Vec2{7.5f * s, 6 * s}, hipP + Vec2{-7.5f * s, 6 * s}},
                look.pants);
  }
  // Starting a fifth of the way up leaves the trousers visible at the waist.
  taper(img, hipP + (shP - hipP) * 0.2f, shP, 4.6f * s * bulk, 5.4f * s * bulk, look.top);
  // Head.
  const Vec2 hc = P(k.head);
  const float hr = headR;
  const float turn = pose.spin + pose.lean + pose.headTilt;
  fillCircle(img, P(k.neck).x, P(k.neck).y, 2.2f * s, look.skin);
  // The head is decided pixel by pixel within a box 3 pixels larger than its circle, which bounds
  // hair, beard, cap peak and headband alike.
  for (int y = int(hc.y - hr - 3); y <= int(hc.y + hr + 3); ++y)
    for (int x = int(hc.x - hr - 3); x <= int(hc.x + hr + 3); ++x) {
      // Local coordinates of the head, y up, undoing the body's turn.
      const Vec2 d = rotate(Vec2{float(x) + 0.5f - hc.x, hc.y - (float(y) + 0.5f)}, {0, 0}, -turn);
      const float r2 = d.x * d.x + d.y * d.y;
      const bool inHead = r2 <= hr * hr;
      bool hair = false;
      switch (look.hair_style) {
        case 0:  // short spiky
          // The first part covers the crown and the back of the head. The second adds spikes in
          // alternate strips 2.5 * s wide: at scale 1, x from 0 to 2.5 has a spike and -2.5 to 0
          // has none.
          hair =
              (inHead && (d.y > hr * 0.25f || (d.x < -hr * 0.2f && d.y > -hr * 0.4f))) ||
              (d.y > 0 && (!inHead || d.y > hr * 0.6f) && d.y < hr + 2.5f * s && r2 < (hr + 2.f * s) * (hr + 2.f * s) &&
               int(std::floor((d.x + 20) / (2.5f * s))) % 2 == 0 && d.x < hr * 0.6f);
          break;
        case 1:
          hair = false;
          break;
        case 2:  // long
          hair = (inHead && (d.y > hr * 0.3f || d.x < -hr * 0.25f)) ||
                 (d.x < -hr * 0.1f && d.x > -hr - 2 * s && d.y < hr * 0.5f && d.y > -hr - 5 * s);
          break;
        case 3:  // cap with a peak to the front
          hair = (inHead && d.y > hr * 0.2f) || (d.y > hr * 0.1f && d.y < hr * 0.45f && d.x > 0 && d.x < hr + 4 * s);
          break;
        case 4:  // bun
          hair = (inHead && (d.y > hr * 0.3f || d.x < -hr * 0.3f)) ||
                 ((d.x + hr * 0.6f) * (d.x + hr * 0.6f) + (d.y - hr * 0.8f) * (d.y - hr * 0.8f) < 9 * s * s);
          break;
        case 5:  // hood
          // A disc slightly larger than the head, minus an opening at the front for the face.
          hair = r2 <= (hr + 1.5f * s) * (hr + 1.5f * s) && !(d.x > -hr * 0.1f && d.y < hr * 0.35f && r2 < hr * hr);
          break;
      }
      if (look.beard && inHead && d.y < -hr * 0.25f && d.x > -hr * 0.5f) hair = true;
      // Does not ask for inHead, so this beard can hang below the chin over the torso, which is
      // already painted.
      if (look.bigBeard && d.y < -hr * 0.1f && d.y > -hr * 2.4f && d.x > -hr * 0.6f && d.x < hr * 1.1f + d.y * 0.15f &&
          (d.x - hr * 0.2f) * (d.x - hr * 0.2f) + (d.y + hr * 0.6f) * (d.y + hr * 0.6f) < hr * hr * 1.8f)
        hair = true;
      // Applies above -0.1 * hr only; below that line a hair pixel takes look.hair whatever the
      // style.
      const Rgba hairC = look.hair_style == 3 ? look.accent : (look.hair_style == 5 ? look.top : look.hair);
      const Rgba beardC = look.hair;
      if (hair)
        img.set(x, y,
                (look.beard || look.bigBeard) && d.y < -hr * 0.1f && look.hair_style != 1 && r2 <= hr * hr
                    ? beardC
                    : (d.y < -hr * 0.1f ? beardC : hairC));
      else if (inHead)
        img.set(x, y, look.skin);
      if (look.headband && inHead && d.y > hr * 0.32f && d.y < hr * 0.62f && d.x > -hr * 0.9f)
        img.set(x, y, look.accent);
      if (look.headband && d.x < -hr && d.x > -hr - 6 * s && std::fabs(d.y - hr * 0.45f + (d.x + hr) * 0.3f) < 0.9f * s)
        img.set(x, y, look.accent);  // the headband's tails
    }
  // Face: eye, brow, nose, mouth.
  auto local = [&](float lx, float ly) {
    const Vec2 r = rotate(Vec2{lx, ly}, {0, 0}, turn);
    return Vec2{hc.x + r.x, hc.y - r.y};
  };
  const Rgba eye = hex(0x101018);
  const Vec2 e = local(hr * 0.45f, hr * 0.02f);
  // Hurt and out both show a closed eye, a flat line of three pixels; otherwise the eye is two by
  // two with the dark half to the front.
  if (pose.face == 1 || pose.face == 2) {
    img.set(int(e.x) - 1, int(e.y), eye);
    img.set(int(e.x), int(e.y), eye);
    img.set(int(e.x) + 1, int(e.y), eye);
  } else {
    img.set(int(e.x), int(e.y), hex(0xffffff));
    img.set(int(e.x) + 1, int(e.y), eye);
    img.set(int(e.x) + 1, int(e.y) - 1, eye);
    img.set(int(e.x), int(e.y) - 1, hex(0xffffff));
  }
  const Vec2 brow = local(hr * 0.45f, hr * 0.3f);
  img.set(int(brow.x), int(brow.y), shade(look.hair, 0.8f));
  // Shouting lowers the front end of the brow by one pixel, which gives a frown.
  img.set(int(brow.x) + 1, int(brow.y) + (pose.face == 3 ? 1 : 0), shade(look.hair, 0.8f));
  const Vec2 nose = local(hr * 1.0f, -hr * 0.05f);
  img.set(int(nose.x), int(nose.y), look.skin);
  const Vec2 m = local(hr * 0.55f, -hr * 0.48f);
  if (!look.bigBeard) {
    img.set(int(m.x), int(m.y), shade(look.skin, 0.55f));
    if (pose.face == 3 || pose.face == 1) img.set(int(m.x), int(m.y) + 1, hex(0x601818));
  }
  // Painted after the head so that a raised fist or gun passes in front of the face.
  arm(k.elbowF, k.handF, 1.f, pose.gunF);

  rimLight(img, 1.18f, 0.78f);
  outline(img, look.outline);
  // Goes through the same P as the drawing, so the positions include spin, grounding, lift and
  // squash and can be used directly on the returned image.
  if (hands) *hands = {P(k.handF), P(k.handB)};
  return img;
}

// The table is built on the first call and lives until the program ends, so the reference may be
// kept. The index is not checked and must lie between 0 and kCities - 1.
const CityPalette& cityPalette(int index) {
  // Values are matched to CityPalette by position, so a new member needs a value at the same place
  // in each city. From the fifth colour row on the pairs do not belong together: groundDark shares
  // its row with wall, and windowOff with outline.
  static const CityPalette kCitiesP[kCities] = {
      {"downtown",    {hex(0x2a2150), hex(0x5a2f6a), hex(0xa8456a), hex(0xe87a5a), hex(0xf8b860)},
       hex(0x3a2a5a), hex(0xf0c070),
       hex(0x4a3060), hex(0xffd080),
       hex(0x2e2038), hex(0xf8a860),
       hex(0x5a4a58), hex(0x8a7a80),
       hex(0x2e2432), hex(0x8a5a4a),
       hex(0x5a3a36), hex(0xc8a890),
       hex(0xf06040), hex(0xffd890),
       hex(0x3a3050), hex(0x1a1220),
       false,         false},
      {"harbour",     {hex(0x070b20), hex(0x0e1a3a), hex(0x1a2c56), hex(0x2a4470), hex(0x3a5a80)},
       hex(0x10203a), hex(0x90c0e0),
       hex(0x16284a), hex(0xa0e0ff),
       hex(0x0c1428), hex(0xffe08a),
       hex(0x4a5460), hex(0x7a8a90),
       hex(0x262c38), hex(0x3a4a5a),
       hex(0x26303c), hex(0xa0b0b8),
       hex(0x40c0c0), hex(0xffe8a0),
       hex(0x1a2436), hex(0x080a14),
       false,         true},
      {"oldtown",     {hex(0x2a3038), hex(0x3a444c), hex(0x4a5860), hex(0x5a6a70), hex(0x6a7a7c)},
       hex(0x333c40), hex(0xb0b8a0),
       hex(0x3c4448), hex(0xe0d090),
       hex(0x262c2c), hex(0xf0c870),
       hex(0x5a5448), hex(0x8a8270),
       hex(0x302c26), hex(0x7a6a50),
       hex(0x4a4030), hex(0xb0a080),
       hex(0x70a050), hex(0xf8d890),
       hex(0x2c3030), hex(0x121416),
       true,          false},
  };
  return kCitiesP[index];
}

}  // namespace tarvok::assets
