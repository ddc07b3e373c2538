// Street props and pickups, the citizens, and the effects (impacts, dust, landing burst, explosion).
#include <cmath>
#include <numbers>

#include "common.h"

namespace tarvok::assets {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The slats, frame and nails are placed from w, but line spacing and brace thickness are fixed in
// pixels, so a much smaller crate would look crowded.
Image crate(int w) {
  Image img(w, w);
  const Rgba wood = hex(0xc08040), dark = hex(0x7a4a20);
  fillRect(img, 2, 2, w - 4, w - 4, wood);
  for (int y = 8; y < w - 4; y += 8) fillRect(img, 3, y, w - 6, 1, shade(wood, 0.8f));
  strokeRect(img, 2, 2, w - 4, w - 4, dark);
  strokeRect(img, 3, 3, w - 6, w - 6, dark);
  // The brace is drawn twice, wide and dark and then narrow and light, which leaves a dark border
  // along both sides.
  capsule(img, {5, 5}, {float(w) - 5, float(w) - 5}, 2.2f, dark);
  capsule(img, {5, 5}, {float(w) - 5, float(w) - 5}, 1.2f, shade(wood, 1.1f));
  for (Vec2 c : {Vec2{5, 5}, Vec2{float(w) - 6, 5}, Vec2{5, float(w) - 6}, Vec2{float(w) - 6, float(w) - 6}})
    fillRect(img, int(c.x), int(c.y), 2, 2, hex(0xd0d0d0));
  finish(img);
  return img;
}

// Shapes are laid out on a 16-unit grid and scaled to size. The beat scales the drawing but not
// the canvas, so the frames of the pulse stay aligned. At size 24 the lobes reach 11.55 pixels
// from the centre for a beat of 1.1, just inside the 12 available.
Image heart(int size, float beat, Rgba c = hex(0xe83040)) {
  Image img(size, size);
  const float s = float(size) / 16.f * beat, cx = float(size) / 2, cy = float(size) / 2;
  fillCircle(img, cx - 3.2f * s, cy - 2 * s, 3.8f * s, c);
  fillCircle(img, cx + 3.2f * s, cy - 2 * s, 3.8f * s, c);
  fillTriangle(img, {cx - 6.9f * s, cy - 1 * s}, {cx + 6.9f * s, cy - 1 * s}, {cx, cy + 6.5f * s}, c);
  fillCircle(img, cx - 3.5f * s, cy - 3 * s, 1.4f * s, shade(c, 1.6f));
  finish(img);
  return img;
}

Image shieldIcon(int size, float glint) {
  Image img(size, size);
  const float s = float(size) / 16.f, cx = float(size) / 2;
  fillPolygon(img, {{cx - 6 * s, 3 * s}, {cx + 6 * s, 3 * s}, {cx + 6 * s, 8 * s}, {cx, 14 * s}, {cx - 6 * s, 8 * s}},
              hex(0x40a0e8));
  fillPolygon(img, {{cx - 4 * s, 5 * s}, {cx, 5 * s}, {cx, 12 * s}, {cx - 4 * s, 8 * s}}, hex(0x90d8ff));
  // The glint grows in place and 0 draws none, so the clip's 0, 0.5, 1, 0.5 swells and fades
  // smoothly as it loops.
  if (glint > 0) fillCircle(img, cx + 3 * s, 5 * s, 1.5f * s * glint, hex(0xffffff));
  finish(img);
  return img;
}

Image gunPickup(float glint) {
  Image img(32, 24);
  fillRect(img, 6, 8, 20, 6, hex(0x4a4a56));
  fillRect(img, 6, 8, 20, 2, hex(0x7a7a88));
  fillPolygon(img, {{8, 13}, {14, 13}, {12, 21}, {6, 21}}, hex(0x3a2a20));
  fillRect(img, 14, 13, 4, 3, hex(0x3a3a44));
  // Here the glint is a position, not a size: 0.33, 0.66 and 1 put the spot at x = 13, 17 and 22,
  // so it slides along the barrel. Zero draws nothing, which gives a pause between passes.
  if (glint > 0) fillRect(img, 10 + int(glint * 12), 8, 2, 2, hex(0xffffff));
  finish(img);
  return img;
}

// States 0 to 2 are whole panes with 0, 5 and 10 cracks, and 3 is the broken frame. The metal is
// the same in all four, so swapping sprites changes nothing but the glass.
Image glass(int state) {
  Image img(128, 24);
  fillRect(img, 0, 0, 128, 4, hex(0x5a5a66));
  fillRect(img, 0, 20, 128, 4, hex(0x5a5a66));
  for (int x = 0; x < 128; x += 32) fillRect(img, x, 0, 3, 24, hex(0x5a5a66));
  if (state < 3) {
    fillRect(img, 3, 4, 125, 16, hex(0x90d0f0, 150));
    for (int x = 6; x < 128; x += 32) line(img, x, 17, x + 10, 6, hex(0xffffff, 200));
    // The seed includes the state, so each damage level has its own crack pattern and the second
    // doesn't extend the first.
    Rng rng("glass" + std::to_string(state));
    for (int k = 0; k < state * 5; ++k) {
      const int x0 = rng.below(8, 120), y0 = rng.below(6, 18);
      line(img, x0, y0, x0 + rng.below(-10, 10), y0 + rng.below(-6, 6), hex(0xffffff, 230));
    }
  } else {
    // Shattered: jagged remains in the frame.
    for (int x = 3; x < 128; x += 32) {
      // One piece hangs from the top left corner of each 32-pixel pane and another stands in the
      // bottom right.
      fillTriangle(img, {float(x), 4}, {float(x) + 8, 4}, {float(x), 12}, hex(0x90d0f0, 150));
      fillTriangle(img, {float(x) + 29, 20}, {float(x) + 20, 20}, {float(x) + 29, 13}, hex(0x90d0f0, 150));
    }
  }
  outline(img, kInk);
  return img;
}

// A negative flame draws the drum unlit. Values from 0 up choose a frame of the fire, with the
// drum itself in the same place.
Image drum(int flame) {
  Image img(40, 72);
  fillRect(img, 6, 28, 28, 42, hex(0x3a6a8a));
  for (int y : {34, 48, 62}) fillRect(img, 5, y, 30, 3, hex(0x2a4a60));
  fillRect(img, 10, 40, 6, 6, hex(0xf0c020));
  fillEllipse(img, 20, 28, 14, 3, hex(0x1a2a3a));
  if (flame >= 0) {
    for (int k = 0; k < 5; ++k) {
      // The index of the tongue and the frame both shift the sine, so neighbouring flames rise and
      // fall out of step. Heights stay between 14 and 22, which keeps the tallest tip at row 6,
      // inside the canvas.
      const float x = 10 + float(k) * 5, hgt = 14 + 8 * std::fabs(std::sin(float(k) * 2.1f + float(flame) * 1.4f));
      fillTriangle(img, {x - 4, 28}, {x + 4, 28}, {x, 28 - hgt}, hex(0xf06018));
      fillTriangle(img, {x - 2.5f, 28}, {x + 2.5f, 28}, {x, 28 - hgt * 0.6f}, hex(0xffc030));
    }
  }
  finish(img);
  return img;
}

Image lamp(bool lit) {
  Image img(48, 160);
  fillRect(img, 22, 20, 4, 136, hex(0x3a3a48));
  fillRect(img, 18, 150, 12, 8, hex(0x3a3a48));
  capsule(img, {24, 20}, {36, 14}, 2, hex(0x3a3a48));
  fillPolygon(img, {{30, 12}, {44, 12}, {42, 20}, {32, 20}}, hex(0x4a4a58));
  fillRect(img, 33, 20, 8, 3, lit ? hex(0xfff0a0) : hex(0x606068));
  finish(img);
  return img;
}

Image lampGlow() {
  Image img(96, 140);
  for (int y = 0; y < 140; ++y) {
    // The cone widens as it fades. Halfway down, at row 70, it is 54 pixels wide with alpha 45; at
    // the top it is 12 wide with alpha 90.
    const float t = float(y) / 140.f, half = 6 + t * 42;
    fillRect(img, int(48 - half), y, int(half * 2), 1, hex(0xffe890, uint8_t(90 * (1 - t))));
  }
  return img;
}

// The index picks one entry from each of four parallel tables without a range check, so it must be
// 0 to 4. A new citizen needs an entry in every table and a higher loop limit in makeProps.
Look citizenLook(int i) {
  Look l;
  const Rgba tops[] = {hex(0x3080c0), hex(0xe070a0), hex(0x60a040), hex(0xe0a020), hex(0x8060c0)};
  const Rgba pants[] = {hex(0x404040), hex(0x304060), hex(0x6a4a30), hex(0x303050), hex(0x202020)};
  const Rgba skins[] = {hex(0xe8b890), hex(0xc08860), hex(0xf0c8a0), hex(0x8a5a3a), hex(0xd8a070)};
  const int styles[] = {0, 2, 3, 4, 1};
  l.top = tops[i], l.pants = pants[i], l.skin = skins[i], l.hair_style = styles[i];
  l.hair = i == 3 ? hex(0x181010) : (i == 1 ? hex(0xa05020) : hex(0x3a2a20));
  l.accent = hex(0xd04040), l.shoes = hex(0x3a2a2a), l.skirt = i == 1 || i == 3, l.scale = 0.92f;
  return l;
}

// Halves the alpha of every other pixel along a shape's edge (an ordered dither).
void softenRim(Image& img) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const Rgba c = img.get(x, y);
      if (c.a == 0) continue;
      // The border tests come first, and the short circuit then keeps the neighbour lookups inside
      // the image.
      const bool rim = x == 0 || y == 0 || x == img.width() - 1 || y == img.height() - 1 || img.get(x - 1, y).a == 0 ||
                       img.get(x + 1, y).a == 0 || img.get(x, y - 1).a == 0 || img.get(x, y + 1).a == 0;
      // The image is changed while it is being scanned. Halving, as from 150 to 75, leaves the
      // pixel visible, so the pixels after it still see a filled neighbour; clearing it would make
      // the rim eat its way inward.
      if (rim && bayer(x, y) > 0.5f) img.set(x, y, withAlpha(c, uint8_t(c.a / 2)));
    }
}

Frames puffs(int n, int size, Rgba c, float spread, const std::string& seed, int count) {
  Frames f;
  Rng rng(seed);
  std::vector<std::pair<Vec2, float>> parts;
  // The lumps are drawn once, before the frames, so every frame moves the same ones. The values
  // inside the braces are evaluated left to right, which fixes the order of the random draws.
  for (int k = 0; k < count; ++k) parts.push_back({{rng.range(-1, 1), rng.range(-0.4f, 0.2f)}, rng.range(0.6f, 1.f)});
  for (int i = 0; i < n; ++i) {
    // Starts at 1/n, not 0, so the first frame already shows the puff opening, and the last frame
    // is at exactly 1.
    const float t = float(i + 1) / float(n);
    Image img(size, size);
    for (auto& [d, r] : parts) {
      const float cx = float(size) / 2 + d.x * spread * t * float(size) * 0.4f;
      // The cloud starts three quarters of the way down the canvas and rises by up to 15 percent
      // of its size, leaving room above it to drift.
      const float cy = float(size) * 0.75f + d.y * spread * t * float(size) * 0.5f - t * float(size) * 0.15f;
      // The two factors nearly cancel at first and then the shrinking wins: a lump is about 3
      // percent over its base size at t = 0.2 and 60 percent of it at the end.
      const float rad = r * float(size) * 0.14f * (1.f + t) * (1.f - t * 0.7f);
      fillCircle(img, cx, cy, rad, withAlpha(c, uint8_t(255 * (1 - t * 0.6f))));
      fillCircle(img, cx - rad * 0.3f, cy - rad * 0.3f, rad * 0.5f,
                 withAlpha(shade(c, 1.2f), uint8_t(255 * (1 - t * 0.6f))));
    }
    // A faint, broken rim: the puffs read soft, not as flat discs with a hard outline.
    outline(img, withAlpha(shade(c, 0.5f), uint8_t(150 * (1 - t * 0.5f))));
    // Must follow the outline, because it thins the outermost pixels, and those should be the
    // outline's.
    softenRim(img);
    f.push_back(img);
  }
  return f;
}

Frames explosion() {
  Frames f;
  for (int i = 0; i < 8; ++i) {
    Image img(96, 96);
    const float t = float(i) / 7.f;
    // The square root makes the blast burst open and then slow down: the radius is 10 on the first
    // frame, about 23 on the second and 44 on the last.
    const float r = 10 + 34 * std::sqrt(t);
    // Integer division gives frames 0 to 2 one seed, 3 to 5 the next and 6 and 7 the last. The
    // sparks keep their directions within a group and are reshuffled between groups.
    Rng rng("explosion" + std::to_string(i / 3));
    if (i < 6) {
      fillCircle(img, 48, 48, r, i < 2 ? hex(0xfff0c0) : hex(0xf06020));
      fillCircle(img, 48, 46, r * 0.75f, i < 3 ? hex(0xffffff) : hex(0xffa030));
      fillCircle(img, 48, 44, r * 0.4f, hex(0xfff0a0));
    }
    for (int k = 0; k < 10; ++k) {
      const float a = float(k) / 10.f * 2 * kPi + rng.range(0, 0.3f);
      const float d = r * (0.8f + 0.4f * t);
      // The smoke colour is worked out from frame 4 on, where 1.2 - t is at most about 0.63. On
      // the first frame the same product would be 306, too large for uint8_t, so moving the switch
      // earlier needs care.
      fillCircle(img, 48 + std::cos(a) * d, 48 + std::sin(a) * d, (1 - t) * 7 + 2,
                 i < 4 ? hex(0xffb040) : hex(0x5a5058, uint8_t(255 * (1.2f - t))));
    }
    outline(img, hex(0x401010, uint8_t(255 * (1 - t * 0.7f))));
    f.push_back(img);
  }
  return f;
}

Frames impact() {
  Frames f;
  for (int i = 0; i < 4; ++i) {
    Image img(32, 32);
    // The ray ends move out through 4, 8, 12 and 16 pixels, the last reaching the canvas edge.
    // Each ray starts at half that distance, so the middle empties as the burst opens.
    const float r = 4 + float(i) * 4;
    for (int k = 0; k < 8; ++k) {
      const float a = float(k) / 8.f * 2 * kPi;
      capsule(img, {16 + std::cos(a) * r * 0.5f, 16 + std::sin(a) * r * 0.5f},
              {16 + std::cos(a) * r, 16 + std::sin(a) * r}, 1.5f - float(i) * 0.25f,
              i < 2 ? hex(0xffffff) : hex(0xfff080));
    }
    if (i == 0) fillCircle(img, 16, 16, 5, hex(0xffffff));
    outline(img, hex(0x602010));
    f.push_back(img);
  }
  return f;
}

Image pigeon(int frame, bool flying) {
  Image img(24, 20);
  const Rgba body = hex(0x8a8a9a), wing = hex(0x6a6a7a);
  if (!flying) {
    // The same offset moves the head, eye and beak, so the bird pecks while its body and legs stay
    // still.
    const float peck = frame == 1 ? 3.f : 0.f;
    fillEllipse(img, 11, 13, 6, 4, body);
    fillCircle(img, 16, 9 + peck, 3, hex(0x9a9aa8));
    img.set(17, int(8 + peck), hex(0xff8020));
    fillTriangle(img, {18.5f, 9 + peck}, {21, 10 + peck}, {18.5f, 10.5f + peck}, hex(0xd0a060));
    fillTriangle(img, {5, 12}, {1, 10}, {2, 14}, wing);
    fillRect(img, 10, 17, 1, 3, hex(0xe07050));
    fillRect(img, 13, 17, 1, 3, hex(0xe07050));
  } else {
    // Only the parity of the frame counts: odd frames raise the wing and even ones lower it, so
    // the four-frame flight clip is two wingbeats.
    const float up = frame % 2 ? -6.f : 5.f;
    fillEllipse(img, 12, 12, 6, 3.5f, body);
    fillCircle(img, 18, 10, 2.8f, hex(0x9a9aa8));
    fillTriangle(img, {20.5f, 10}, {23, 11}, {20.5f, 11.5f}, hex(0xd0a060));
    fillTriangle(img, {8, 11}, {15, 11}, {10, 11 + up}, wing);
    fillTriangle(img, {6, 12}, {1, 10}, {2, 14}, wing);
  }
  finish(img);
  return img;
}

Image paper(int frame, int dir) {
  Image img(24, 24);
  // Direction 0 still turns the sheet, using a factor of 1, but adds no sideways drift; left and
  // right move it a pixel per frame.
  const float a = float(frame) * 0.7f * float(dir == 0 ? 1 : dir);
  const Vec2 c{12 + float(dir * frame), 12 - float(frame % 3)};
  // Narrowing the sheet by the cosine makes it seem to spin about an upright axis. The added 2
  // keeps it from vanishing when it is edge on.
  const float w = 7 * std::fabs(std::cos(a)) + 2, h = 5;
  fillPolygon(img,
              {{c.x - w, c.y - h},
               {c.x + w, c.y - h + 2 * std::sin(a)},
               {c.x + w, c.y + h},
               {c.x - w, c.y + h - 2 * std::sin(a)}},
              hex(0xf0ece0));
  line(img, int(c.x - w + 2), int(c.y - 1), int(c.x + w - 2), int(c.y - 1), hex(0x9a9a90));
  line(img, int(c.x - w + 2), int(c.y + 2), int(c.x + w - 3), int(c.y + 2), hex(0x9a9a90));
  outline(img, kInk);
  return img;
}

Image sunshade(float squash) {
  Image img(96, 56);
  // Squash moves just the top edge: 0.6 puts it at row 18, 1 at row 14 and 1.15 at 12.5. The lower
  // edge stays at row 40, so the bounce clip doesn't shift, and it ends on the resting sprite.
  const float top = 14 + (1 - squash) * 10;
  fillPolygon(img, {{4, 40}, {20, top}, {76, top}, {92, 40}}, hex(0xe04040));
  for (int k = 0; k < 4; ++k) {
    const float x0 = 4 + float(k) * 22, x1 = x0 + 11;
    fillPolygon(img, {{x0, 40}, {x0 + (20 - 4) * 0.5f + float(k) * 3, top}, {x1 + 8, top}, {x1, 40}}, hex(0xf8f0e0));
  }
  for (int x = 4; x < 92; x += 11) fillCircle(img, float(x) + 5, 41, 5, x / 11 % 2 ? hex(0xf8f0e0) : hex(0xe04040));
  fillRect(img, 4, 40, 88, 2, hex(0x802020));
  finish(img);
  return img;
}

Image airMachine(int frame) {
  Image img(56, 40);
  fillRect(img, 2, 2, 52, 36, hex(0xb0b4b8));
  fillCircle(img, 20, 20, 13, hex(0x50545a));
  for (int k = 0; k < 3; ++k) {
    // Three blades look the same after a turn of about 2.09 radians. The clip shows 0, 0.6 and
    // 1.2, so going back to the first frame reads as another step forward, of about 0.9.
    const float a = float(k) / 3.f * 2 * kPi + float(frame) * 0.6f;
    capsule(img, {20, 20}, {20 + std::cos(a) * 11, 20 + std::sin(a) * 11}, 2.5f, hex(0x8a8e94));
  }
  fillCircle(img, 20, 20, 2.5f, hex(0x30343a));
  for (int y = 8; y < 34; y += 4) fillRect(img, 38, y, 12, 2, hex(0x80848a));
  finish(img);
  return img;
}

}  // namespace

void makeProps(Output& out) {
  Atlas a("props");
  a.add("box", crate(48));
  {
    Frames f;
    Rng rng("boxbreak");
    std::vector<std::pair<Vec2, Vec2>> planks;
    for (int k = 0; k < 7; ++k)
      planks.push_back({{rng.range(14, 50), rng.range(20, 50)}, {rng.range(-3, 3), rng.range(-5, -1)}});
    for (int i = 0; i < 6; ++i) {
      Image img(64, 64);
      for (auto& [p, v] : planks) {
        // Plain projectile motion, with the fall growing as the square of the frame. A plank
        // launched at -5 is 10 pixels above its start by frame 5, while one launched at -1 is 10
        // below.
        const Vec2 q = p + v * float(i) + Vec2{0, 0.6f * float(i * i)};
        // The plank's own x serves as its starting angle, so the pieces don't all tumble in
        // parallel.
        const float ang = float(i) * 0.5f + p.x;
        capsule(img, q, q + Vec2{std::cos(ang) * 9, std::sin(ang) * 9}, 2.2f, hex(0xc08040));
      }
      if (i < 2) fillCircle(img, 32, 40, 14 - float(i) * 5, hex(0xfff0c0, 200));
      finish(img);
      f.push_back(img);
    }
    a.addClip("box_break", f, 12, false);
    out.notes.push_back({"props/box_break", "DestroyGO at the last frame"});
  }
  a.addClip("heart", {heart(24, 1.f), heart(24, 1.1f), heart(24, 1.f), heart(24, 0.92f)}, 8, true, 0.5f, 0.5f);
  a.addClip("shield", {shieldIcon(24, 0), shieldIcon(24, 0.5f), shieldIcon(24, 1), shieldIcon(24, 0.5f)}, 8, true, 0.5f,
            0.5f);
  a.addClip("gun", {gunPickup(0), gunPickup(0.33f), gunPickup(0.66f), gunPickup(1)}, 8, true, 0.5f, 0.5f);
  for (int s = 0; s < 4; ++s) a.add("glass_" + std::to_string(s), glass(s), 0.5f, 0.5f);
  for (int s = 0; s < 3; ++s) {
    Image shard(10, 10);
    fillTriangle(shard, {1, 1}, {float(5 + s * 2), 2}, {3, float(6 + s)}, hex(0xb0e0ff, 220));
    outline(shard, hex(0x3a6a8a));
    a.add("shard_" + std::to_string(s), shard, 0.5f, 0.5f);
  }
  a.add("drum", drum(-1));
  a.addClip("drum_burning", {drum(0), drum(1), drum(2), drum(3)}, 10, true);
  a.add("lamp_lit", lamp(true));
  a.add("lamp_dark", lamp(false));
  // The pivot's height is measured from the bottom, so 1 is the top edge: the cone hangs down from
  // the point where it is placed.
  a.add("lamp_glow", lampGlow(), 0.5f, 1.f);
  for (int i = 0; i < 5; ++i) {
    const Look l = citizenLook(i);
    // Names count from 1 and looks from 0, so citizen1 is look 0.
    const std::string n = "citizen" + std::to_string(i + 1);
    Pose idle;
    idle.thighB = -4, idle.shinB = -4, idle.thighF = 4, idle.shinF = 4, idle.armB = 5, idle.foreB = 5, idle.armF = -5,
    idle.foreF = -5;
    Pose wave = idle;
    wave.armF = 150, wave.foreF = 170, wave.face = 3;
    Pose idle2 = idle;
    idle2.squash = 0.98f, idle2.headTilt = 4;
    a.addClip(n + "_idle", {drawFigure(l, idle, 64, 64), drawFigure(l, idle2, 64, 64)}, 3, true);
    // Capture: a cheer, then the citizen vanishes in sparkles.
    Frames cap;
    Pose cheer = wave;
    cheer.armB = 160, cheer.foreB = 175, cheer.lift = 4;
    cap.push_back(drawFigure(l, wave, 64, 64));
    cap.push_back(drawFigure(l, cheer, 64, 64));
    cap.push_back(drawFigure(l, cheer, 64, 64));
    for (int k = 0; k < 4; ++k) {
      Image img = drawFigure(l, cheer, 64, 64);
      // Each frame starts from a fresh figure and clears pixels below a threshold of 0.25, 0.5,
      // 0.75, then 1. The pattern depends on position alone, so a pixel once gone stays gone in
      // later frames. The sparkles are added afterwards and aren't eaten away.
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
          if (bayer(x, y) < float(k + 1) / 4.f) img.set(x, y, {});
      Rng rng(n + std::to_string(k));
      for (int s = 0; s < 6; ++s) {
        const int x = rng.below(16, 48), y = rng.below(10, 56);
        fillRect(img, x - 1, y, 3, 1, hex(0xfff080)), fillRect(img, x, y - 1, 1, 3, hex(0xfff080));
      }
      cap.push_back(img);
    }
    a.addClip(n + "_capture", cap, 10, false);
  }
  out.notes.push_back({"props/citizenN_capture", "ShowPoints at frame 2, Destroy at the last frame"});
  a.addClip("pigeon_rest", {pigeon(0, false), pigeon(1, false), pigeon(0, false)}, 3, true);
  a.addClip("pigeon_fly", {pigeon(0, true), pigeon(1, true), pigeon(2, true), pigeon(3, true)}, 14, true);
  // The first entry spells out the pair type so that the plain braces after it can convert to it.
  for (auto [name, dir] : {std::pair{"paper_center", 0}, {"paper_left", -1}, {"paper_right", 1}}) {
    Frames f;
    for (int i = 0; i < 6; ++i) f.push_back(paper(i, dir));
    a.addClip(name, f, 10, false, 0.5f, 0.5f);
  }
  a.add("sunshade", sunshade(1.f));
  a.addClip("sunshade_bounce", {sunshade(0.6f), sunshade(1.15f), sunshade(0.9f), sunshade(1.f)}, 14, false);
  a.addClip("air_machine", {airMachine(0), airMachine(1), airMachine(2)}, 12, true);
  {
    Image sign(40, 56);
    fillRect(sign, 18, 20, 4, 36, hex(0x4a4a56));
    fillPolygon(sign, {{2, 4}, {28, 4}, {38, 13}, {28, 22}, {2, 22}}, hex(0xf0c020));
    fillPolygon(sign, {{8, 10}, {22, 10}, {22, 7}, {30, 13}, {22, 19}, {22, 16}, {8, 16}}, hex(0x2a2a30));
    finish(sign);
    a.add("arrow_sign", sign);
  }
  {
    Image door(64, 96);
    fillRect(door, 2, 2, 60, 94, hex(0x4a3a30));
    fillRect(door, 8, 8, 48, 88, hex(0x8a4a2a));
    for (int y = 14; y < 90; y += 20) strokeRect(door, 12, y, 40, 16, shade(hex(0x8a4a2a), 0.7f));
    fillCircle(door, 48, 56, 3, hex(0xe0c050));
    fillRect(door, 18, 0, 28, 6, hex(0xf0e8c0));
    drawText(door, 21, 0, "EXIT", hex(0x30a040));
    finish(door);
    a.add("door", door);
    // Copied after the closed door is finished, so both sprites share frame, sign and outline.
    // Repainting the inner panel covers the handle and boards, and the brown strip at the left is
    // the door leaf swung open.
    Image open = door;
    fillRect(open, 8, 8, 48, 88, hex(0x140c10));
    fillRect(open, 8, 8, 10, 88, hex(0x6a3a22));
    a.add("door_open", open);
  }
  {
    Image plat(128, 24);
    fillRect(plat, 0, 4, 128, 12, hex(0xe0a020));
    for (int x = 0; x < 128; x += 16)
      fillPolygon(plat, {{float(x), 16}, {float(x) + 8, 16}, {float(x) + 16, 4}, {float(x) + 8, 4}}, hex(0x2a2a30));
    // Drawn after the stripes, which start at the same row, so the bright top edge runs unbroken
    // across them.
    fillRect(plat, 0, 4, 128, 2, hex(0xfff0a0));
    fillRect(plat, 6, 16, 6, 6, hex(0x5a5a66));
    fillRect(plat, 116, 16, 6, 6, hex(0x5a5a66));
    finish(plat);
    a.add("moving_platform", plat, 0.5f, 1.f);
  }
  out.atlases.push_back(std::move(a));
}

void makeEffects(Output& out) {
  Atlas a("effects");
  a.addClip("impact", impact(), 20, false, 0.5f, 0.5f);
  // A pivot a quarter of the way up matches the height at which puffs starts its cloud, so the
  // dust spreads from the spot where the effect is placed.
  a.addClip("dust", puffs(5, 24, hex(0xd8d0c0), 1.f, "dust", 3), 14, false, 0.5f, 0.25f);
  a.addClip("landing_burst", puffs(6, 64, hex(0xe0d8c8), 2.2f, "landing", 9), 14, false, 0.5f, 0.25f);
  a.addClip("explosion", explosion(), 14, false, 0.5f, 0.5f);
  {
    // A small cloud of three lumps, lit from above and shaded under, with a broken, see-through
    // rim: scaled up by the emitters it reads as a puff of dust, not a flat disc.
    Image p(16, 16);
    const Rgba dust = hex(0xd8d0c0);
    const float lumps[3][3] = {{5.5f, 10.f, 4.f}, {10.5f, 9.5f, 4.2f}, {8.f, 6.5f, 4.6f}};
    // All the shaded lumps go down before any lit one; in a single pass a later lump's shadow
    // would cover its neighbour's light. The lit circles are smaller and moved up and left, which
    // leaves the shade showing below and to the right.
    for (const auto& l : lumps) fillCircle(p, l[0], l[1], l[2], shade(dust, 0.78f));
    for (const auto& l : lumps) fillCircle(p, l[0] - 0.7f, l[1] - 1.f, l[2] * 0.7f, dust);
    fillCircle(p, 6.5f, 5.f, 2.f, shade(dust, 1.15f));
    outline(p, withAlpha(shade(dust, 0.55f), 150));
    softenRim(p);
    a.add("dust_particle", p, 0.5f, 0.5f);
    Image s(8, 8);
    fillRect(s, 3, 0, 2, 8, hex(0xfff080)), fillRect(s, 0, 3, 8, 2, hex(0xfff080)),
        fillRect(s, 3, 3, 2, 2, hex(0xffffff));
    a.add("sparkle", s, 0.5f, 0.5f);
  }
  out.atlases.push_back(std::move(a));
}

}  // namespace tarvok::assets
