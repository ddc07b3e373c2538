// Interface art: the in-level HUD, dialogue, flow panels, widgets, flags, controller pictures, touch
// controls, and the front end (logo, world map, menu backgrounds, application icon).
#include <cmath>
#include <numbers>

#include "common.h"

namespace tarvok::assets {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
const Rgba kPanel = hex(0x2a2440), kPanelLight = hex(0x4a4070), kGold = hex(0xf8d040);

// Draws two round lobes, a triangle down to the tip and a small highlight, all measured from the
// centre in units of s, so that scale grows the heart in place. The outline comes last because it
// has to follow the finished silhouette.
Image heartIcon(int size, float scale, Rgba c, Rgba hi) {
  Image img(size, size);
  // One unit is a sixteenth of the icon. With size 32 and scale 1, s is 2 and the centre is (16,
  // 17), which puts the tip at y = 17 + 13 = 30. The shape nearly fills the picture there, so
  // larger scales run into the edge.
  const float s = float(size) / 16.f * scale, cx = float(size) / 2, cy = float(size) / 2 + 1;
  fillCircle(img, cx - 3.2f * s, cy - 2 * s, 3.8f * s, c);
  fillCircle(img, cx + 3.2f * s, cy - 2 * s, 3.8f * s, c);
  fillTriangle(img, {cx - 6.9f * s, cy - 1 * s}, {cx + 6.9f * s, cy - 1 * s}, {cx, cy + 6.5f * s}, c);
  fillCircle(img, cx - 3.5f * s, cy - 3 * s, 1.4f * s, hi);
  outline(img, kInk);
  return img;
}

// A nine-slice panel: a rounded frame with a bevel; border in pixels on every side.
Sprite panel(const std::string& name, int w, int h, Rgba fill, Rgba rim, int border) {
  // The three overlapping rectangles leave out three pixels at each corner, which rounds the
  // frame. The fill then covers all but a rim three pixels wide.
  Image img(w, h);
  fillRect(img, 2, 0, w - 4, h, rim);
  fillRect(img, 0, 2, w, h - 4, rim);
  fillRect(img, 1, 1, w - 2, h - 2, rim);
  fillRect(img, 3, 3, w - 6, h - 6, fill);
  // The light strip takes the top two rows of the fill and the dark strip its bottom two, rows h -
  // 5 and h - 4. Both must stay inside the border, or stretching the panel would stretch the bevel
  // too.
  fillRect(img, 3, 3, w - 6, 2, shade(fill, 1.3f));
  fillRect(img, 3, h - 5, w - 6, 2, shade(fill, 0.75f));
  outline(img, kInk);
  // The rim already reaches the edges of img, so a copy with one empty pixel around it gives the
  // outline room. The finished sprite is therefore w + 2 by h + 2, and border is measured in that
  // larger picture. Twice the border must stay below both sizes: the slider track is 26 by 12 with
  // a border of 4.
  Image framed(w + 2, h + 2);
  framed.copy(img, 1, 1);
  outline(framed, kInk);
  return Sprite{name, framed, 0.5f, 0.5f, std::array<int, 4>{border, border, border, border}};
}

// A head-and-shoulders portrait: the figure drawn small, cropped at the head and enlarged by a whole
// factor, so that the face reads in chunky pixels that match the sprites.
Image portraitOf(const Look& look, int face, int size) {
  // The crop is the size divided by the factor, rounded down: 96 / 4 = 24, and 64 / 3 = 21.
  // Enlarged again, the latter gives 63 pixels, one short of the portrait, and the background
  // shows in the spare row at the top.
  const int factor = size >= 96 ? 4 : 3, crop = size / factor;
  // Works on a copy because the scale is replaced to suit the crop: 24 / 20 = 1.2 for the large
  // portraits and 21 / 20 = 1.05 for the small ones. A scale set by the caller has no effect here.
  Look l = look;
  l.scale = float(crop) / 20.f;
  Pose p;
  p.face = face;
  p.armB = 5, p.foreB = 5, p.armF = -5, p.foreF = -5;
  const int W = 96, H = 96;
  Image full = drawFigure(l, p, W, H);
  // Looks for the highest row with an opaque pixel, so that the crop follows the figure whatever
  // its hair adds on top. The outer loop ends once top is set. If the figure were empty, top would
  // stay -1 and the crop would start at row 0.
  int top = -1;
  for (int y = 0; y < H && top < 0; ++y)
    for (int x = 0; x < W; ++x)
      if (full.opaque(x, y)) {
        top = y;
        break;
      }
  // Starts one row above the head to leave a little air, and one column right of the middle. The
  // max keeps the start row from going negative when the hair touches the upper edge.
  const Image head = full.cropped(W / 2 - crop / 2 + 1, std::max(0, top - 1), crop, crop).scaled(factor);
  Image out(size, size);
  // The order matters: background, dithering, head, frame. The head stands on the bottom edge, and
  // the two frame lines are drawn over it so that shoulders don't break the border.
  fillRect(out, 0, 0, size, size, hex(0x3a3460));
  ditherFill(out, 0, size / 2, size, size / 2, hex(0x2a2448), 0.5f);
  out.blit(head, (size - head.width()) / 2, size - head.height());
  strokeRect(out, 0, 0, size, size, kInk);
  strokeRect(out, 1, 1, size - 2, size - 2, kGold);
  return out;
}

// The index follows the language table in makeUi, and the two must change together. An index
// without a case still returns a picture, but with nothing painted inside it.
Image flag(int index) {
  Image f(36, 24);
  auto band = [&](int y, int h, Rgba c) { fillRect(f, 0, y, 36, h, c); };
  auto vband = [&](int x, int w, Rgba c) { fillRect(f, x, 0, w, 24, c); };
  switch (index) {
    case 0:  // English
      band(0, 24, hex(0x203c8c));
      // Wide white diagonals go down first and narrow red ones over them, which leaves a white
      // edge. The upright cross repeats the trick on top: white 8 pixels wide, then red 4 wide
      // starting 2 further in.
      capsule(f, {0, 0}, {36, 24}, 2.5f, hex(0xffffff)), capsule(f, {36, 0}, {0, 24}, 2.5f, hex(0xffffff));
      capsule(f, {0, 0}, {36, 24}, 1, hex(0xd02030)), capsule(f, {36, 0}, {0, 24}, 1, hex(0xd02030));
      band(8, 8, hex(0xffffff)), vband(14, 8, hex(0xffffff));
      band(10, 4, hex(0xd02030)), vband(16, 4, hex(0xd02030));
      break;
    case 1:
      band(0, 24, hex(0xc8202a)), band(6, 12, hex(0xf8c820));
      break;  // Spanish
    case 2:   // Catalan
      band(0, 24, hex(0xf8d020));
      // Stripes start at 3, 9, 15 and 21, three pixels high with three between them, so the 24
      // rows split into eight equal bands, yellow at the top and red at the bottom.
      for (int y = 3; y < 24; y += 6) band(y, 3, hex(0xd02030));
      break;
    case 3:
      band(0, 8, hex(0x181818)), band(8, 8, hex(0xd02020)), band(16, 8, hex(0xf8c820));
      break;  // German
    case 4:
      vband(0, 12, hex(0x20a050)), vband(12, 12, hex(0xf8f8f8)), vband(24, 12, hex(0xd02030));
      break;  // Italian
    case 5:
      vband(0, 12, hex(0x2040a0)), vband(12, 12, hex(0xf8f8f8)), vband(24, 12, hex(0xe02030));
      break;  // French
    case 6:   // Portuguese
      vband(0, 14, hex(0x207030)), vband(14, 22, hex(0xd02020));
      fillCircle(f, 14, 12, 5, hex(0xf8d020)), fillCircle(f, 14, 12, 3, hex(0xd02020));
      break;
    case 7:
      band(0, 8, hex(0xf8f8f8)), band(8, 8, hex(0x2040b0)), band(16, 8, hex(0xd02020));
      break;  // Russian
    case 8:
      band(0, 24, hex(0xf8f8f8)), fillCircle(f, 18, 12, 7, hex(0xd02030));
      break;  // Japanese
    case 9:   // Chinese
      band(0, 24, hex(0xd82020));
      fillCircle(f, 7, 7, 3.5f, hex(0xf8e020));
      // The small dots step down by 3 and alternate between x = 13 and 15, which suggests an arc
      // round the large one.
      for (int k = 0; k < 4; ++k) fillCircle(f, 13 + float(k % 2) * 2, 3 + float(k) * 3, 1.2f, hex(0xf8e020));
      break;
    case 10:  // Korean
      band(0, 24, hex(0xf8f8f8));
      fillCircle(f, 18, 12, 6, hex(0x2040a0));
      // The ellipse spans rows 6 to 13 of a disc that spans 6 to 18, so it recolours the top and
      // leaves blue below. The disc has to come first.
      fillEllipse(f, 18, 9.5f, 6, 3.5f, hex(0xd02030));
      for (Vec2 c : {Vec2{6, 5}, Vec2{30, 5}, Vec2{6, 19}, Vec2{30, 19}})
        fillRect(f, int(c.x) - 2, int(c.y) - 2, 4, 4, hex(0x202020));
      break;
    case 11:  // Turkish
      band(0, 24, hex(0xd81820));
      // The crescent is a light disc with a smaller one in the field colour over it, moved 2 to
      // the right. On the left 3.4 pixels stay visible; on the right the cut passes the rim and
      // opens the shape.
      fillCircle(f, 14, 12, 7, hex(0xf8f8f8)), fillCircle(f, 16, 12, 5.6f, hex(0xd81820));
      fillCircle(f, 23, 12, 2.2f, hex(0xf8f8f8));
      break;
  }
  // The flag fills its picture to the edges, so it moves into one a pixel larger on every side to
  // make room for the outline.
  Image out(38, 26);
  out.copy(f, 1, 1);
  outline(out, kInk);
  return out;
}

Image keyboard() {
  Image img(96, 40);
  fillRect(img, 2, 2, 92, 36, hex(0x50505a));
  // The remainder shifts the middle row by 3 pixels. Its last key then ends at 5 + 80 + 3 + 6 =
  // 94, exactly where the case ends, so a wider key or a larger shift would stick out.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 11; ++c) fillRect(img, 5 + c * 8 + (r % 2) * 3, 5 + r * 8, 6, 6, hex(0xd0d0d8));
  fillRect(img, 24, 29, 44, 6, hex(0xd0d0d8));
  finish(img);
  return img;
}

// Three gamepad styles: rounded with offset sticks, symmetric sticks, and a compact pad.
Image gamepad(int style) {
  Image img(96, 56);
  const Rgba body = style == 0 ? hex(0x3a3a44) : (style == 1 ? hex(0x2a2a3a) : hex(0xd8d8e0));
  fillEllipse(img, 22, 32, 18, 20, body);
  fillEllipse(img, 74, 32, 18, 20, body);
  fillRect(img, 22, 14, 52, 26, body);
  const Rgba stick = style == 2 ? hex(0x505058) : hex(0x18181e);
  // Style 0 has its left stick high and its right one low, style 1 has both low, and style 2 gets
  // none because neither branch applies.
  if (style == 0)
    fillCircle(img, 24, 24, 6, stick), fillCircle(img, 60, 38, 6, stick);
  else if (style == 1)
    fillCircle(img, 36, 38, 6, stick), fillCircle(img, 60, 38, 6, stick);
  // Two bars crossing at a common centre form the direction pad: (34, 40) for style 0, where the
  // stick takes the upper place, and (18, 28) for the others. The offsets in both lines must move
  // together or the cross goes lopsided.
  fillRect(img, style == 0 ? 32 : 16, style == 0 ? 34 : 22, 4, 12, stick);
  fillRect(img, style == 0 ? 28 : 12, style == 0 ? 38 : 26, 12, 4, stick);
  const Rgba cols[4] = {hex(0x40c040), hex(0xe04040), hex(0x4060e0), hex(0xe0c020)};
  // Quarter turns starting at the right. Rows grow downwards, so k = 1 is the bottom button, at
  // (74, 30), and the colours run right, bottom, left, top. Style 1 ignores them and uses grey.
  for (int k = 0; k < 4; ++k) {
    const float a = float(k) / 4.f * 2 * kPi;
    fillCircle(img, 74 + std::cos(a) * 6, 24 + std::sin(a) * 6, 2.6f, style == 1 ? hex(0xc0c0c8) : cols[k]);
  }
  finish(img);
  return img;
}

Image touchRing() {
  Image img(128, 128);
  // The ring's inner radius and the dark disc's radius are both 52, so the two translucent areas
  // meet without a gap or a visible overlap band.
  ring(img, 64, 64, 52, 60, hex(0xffffff, 170));
  fillCircle(img, 64, 64, 52, hex(0x000000, 60));
  for (int k = 0; k < 4; ++k) {
    const float a = float(k) / 4.f * 2 * kPi;
    // c is the arrow's centre, d points outwards and n is at right angles to d. The tip reaches
    // radius 44 + 5 = 49 and the base sits at 41, so the arrows stay inside the disc.
    const Vec2 c{64 + std::cos(a) * 44, 64 + std::sin(a) * 44}, d{std::cos(a), std::sin(a)}, n{-d.y, d.x};
    fillTriangle(img, c + d * 5, c - d * 3 + n * 5, c - d * 3 - n * 5, hex(0xffffff, 170));
  }
  outline(img, hex(0x000000, 120));
  return img;
}

// The on-screen buttons carry pictures, not letters: they read the same in every language and
// mean the same on a phone as on a pad.
enum class TouchIcon { Attack, Jump, Pause };

// An icon in white over a dark rim of `rim` pixels, centred on (48, 46).
void touchIcon(Image& img, TouchIcon icon, float rim, Rgba c) {
  // Meant to be called twice: once with a rim in the dark colour, then with rim 0 in the light one
  // over it. The rim makes the shape itself larger instead of drawing a border, so both calls must
  // share this centre.
  const Vec2 o{48, 46};
  if (icon == TouchIcon::Attack) {
    // An impact burst: eight points round a fist-sized middle.
    std::vector<Vec2> pts;
    // Starting a quarter turn back puts point 0 at the top. Even points lie on the outer radius of
    // 23 and odd ones on the inner 10, which makes eight spikes from sixteen corners.
    for (int k = 0; k < 16; ++k) {
      const float a = float(k) / 16.f * 2 * kPi - kPi / 2;
      const float r = (k % 2 ? 10.f : 23.f) + rim;
      pts.push_back({o.x + std::cos(a) * r, o.y + std::sin(a) * r});
    }
    fillPolygon(img, pts, c);
  } else if (icon == TouchIcon::Pause) {
    // Two bars.
    for (float x : {o.x - 13, o.x + 5})
      fillRect(img, int(x - rim), int(o.y - 18 - rim), int(8 + 2 * rim), int(38 + 2 * rim), c);
  } else {
    // An arrow up.
    fillTriangle(img, {o.x, o.y - 24 - rim * 1.4f}, {o.x - 20 - rim * 1.4f, o.y - 2 + rim * 0.6f},
                 {o.x + 20 + rim * 1.4f, o.y - 2 + rim * 0.6f}, c);
    // The shaft starts two rows above the base of the arrowhead so that no gap opens between them.
    // The rim widens it and lengthens it downwards; its upper end is hidden by the head and needs
    // none.
    fillRect(img, int(o.x - 8 - rim), int(o.y - 4), int(16 + 2 * rim), int(24 + rim), c);
  }
}

Image touchButton(TouchIcon icon, Rgba c) {
  Image img(96, 96);
  // The darker, larger disc sits 2 pixels lower and shows as a thick lower edge, which makes the
  // button look raised. The gloss goes on before the icon so that it doesn't wash the icon out.
  fillCircle(img, 48, 48, 44, withAlpha(shade(c, 0.6f), 200));
  fillCircle(img, 48, 46, 40, withAlpha(c, 210));
  fillEllipse(img, 40, 30, 18, 9, hex(0xffffff, 70));
  touchIcon(img, icon, 3, kInk);
  touchIcon(img, icon, 0, hex(0xffffff));
  outline(img, hex(0x000000, 140));
  return img;
}

}  // namespace

// Fills two atlases, one for the HUD sprites and one for the dialogue portraits, and hands them
// over in that order.
void makeHud(Output& out) {
  Atlas a("hud");
  const Rgba red = hex(0xe83040), hi = hex(0xffa0a8);
  a.add("heart_full", heartIcon(32, 1.f, red, hi), 0.5f, 0.5f);
  a.add("heart_empty", heartIcon(32, 1.f, hex(0x40303a), hex(0x5a4a50)), 0.5f, 0.5f);
  {
    // Two frames of a swelling heart, the second one white, then four of flying pieces, and
    // finally the empty heart in the same colours as "heart_empty". The clip can thus give way to
    // the still sprite without a jump.
    Frames f;
    for (int i = 0; i < 6; ++i) {
      Image img = heartIcon(32, 1.f + 0.12f * float(i), i % 2 ? hex(0xffffff) : red, hi);
      Rng rng("heartburst" + std::to_string(i));
      // From the third frame on the heart drawn above is thrown away and replaced by eight dots on
      // a circle. Between i = 2 and i = 5 the circle grows from 9 to 16.5 and the dots shrink from
      // 2.5 to 1. A further frame would bring them near nothing.
      if (i >= 2) {
        img = Image(32, 32);
        for (int k = 0; k < 8; ++k) {
          const float ang = float(k) / 8.f * 2 * kPi, d = 4 + float(i) * 2.5f;
          fillCircle(img, 16 + std::cos(ang) * d, 16 + std::sin(ang) * d, 3.5f - float(i) * 0.5f, red);
        }
        outline(img, kInk);
      }
      f.push_back(img);
    }
    f.push_back(heartIcon(32, 1.f, hex(0x40303a), hex(0x5a4a50)));
    a.addClip("heart_explode", f, 14, false, 0.5f, 0.5f);
    Frames r;
    // Scales run 0.4, 0.58, 0.76, 0.94 and 1.12, so the heart overshoots before the frame added
    // below settles at the size of "heart_full". The fourth frame flashes white.
    for (int i = 0; i < 5; ++i) r.push_back(heartIcon(32, 0.4f + 0.18f * float(i), i == 3 ? hex(0xffffff) : red, hi));
    r.push_back(heartIcon(32, 1.f, red, hi));
    a.addClip("heart_recover", r, 14, false, 0.5f, 0.5f);
  }
  // Portraits of the hero: healthy, hurt, out, and the flash shown for a moment after a lost life.
  const Look hero = heroLook();
  a.add("portrait_healthy", portraitOf(hero, 0, 64), 0.5f, 0.5f);
  Image hurt = portraitOf(hero, 1, 64);
  // Painted at fixed pixels on the finished portrait, so it depends on the size of 64 and on how
  // portraitOf places the head.
  fillRect(hurt, 40, 18, 10, 3, hex(0xf0f0e0));  // a plaster
  a.add("portrait_hurt", hurt, 0.5f, 0.5f);
  Image outP = portraitOf(hero, 2, 64);
  // Runs from 2 to 61 to leave the two-pixel frame in colour; only the picture inside turns grey.
  for (int y = 2; y < 62; ++y)
    for (int x = 2; x < 62; ++x) {
      const Rgba c = outP.get(x, y);
      const uint8_t g = uint8_t((c.r + c.g + c.b) / 3);
      // Blue gets g * 0.9 + 20, which tints tones darker than 200 towards blue. Its maximum is
      // 249.5 at g = 255, so the conversion to eight bits can't overflow; a larger offset could.
      outP.set(x, y, Rgba{g, g, uint8_t(g * 0.9f + 20), c.a});
    }
  a.add("portrait_out", outP, 0.5f, 0.5f);
  Image flash = portraitOf(hero, 1, 64);
  // Unlike the grey version this covers the frame as well. The red takes over the pixel's own
  // alpha, so the mix changes colour and not transparency.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) flash.set(x, y, mix(flash.get(x, y), hex(0xff4040, flash.get(x, y).a), 0.55f));
  a.add("portrait_hurt_flash", flash, 0.5f, 0.5f);
  a.add(panel("points_frame", 40, 24, hex(0x1a1630, 230), kGold, 8));
  a.add(panel("timer_frame", 40, 24, hex(0x1a1630, 230), hex(0x80c0f0), 8));
  a.add(panel("hearts_frame", 40, 24, hex(0x1a1630, 200), hex(0xe83040), 8));
  {
    Image lock(24, 28);
    ring(lock, 12, 11, 4, 7, hex(0xb0b0c0));
    fillRect(lock, 5, 4, 14, 7, {});
    // A full ring is drawn first and the body covers its lower part, leaving the shackle. Drawn
    // the other way round, the ring would cut across the body.
    Image body(24, 28);
    ring(body, 12, 11, 4, 7, hex(0xb0b0c0));
    fillRect(body, 4, 12, 16, 14, kGold);
    fillRect(body, 4, 12, 16, 2, shade(kGold, 1.2f));
    fillRect(body, 11, 17, 2, 5, kInk);
    outline(body, kInk);
    a.add("lock", body, 0.5f, 0.5f);
  }
  {
    const std::string word = "FIGHT!";
    // The width follows from the text: 12 pixels on each side, matching the x at which the word is
    // drawn. Change the 24 and the 12 together.
    Image banner(textWidth(word, 6) + 24, 64);
    fillPolygon(banner, {{0, 8}, {float(banner.width()), 2}, {float(banner.width()) - 8, 62}, {8, 58}}, hex(0xc02020));
    drawTextOutlined(banner, 12, 12, word, kGold, kInk, 6);
    outline(banner, kInk);
    a.add("fight_banner", banner, 0.5f, 0.5f);
  }
  // The atlas is moved away here, so additions to it belong above this line.
  out.atlases.push_back(std::move(a));

  // Dialogue portraits of every speaker.
  Atlas p("portraits");
  p.add("hero", portraitOf(hero, 0, 96), 0.5f, 0.5f);
  p.add("hero_angry", portraitOf(hero, 3, 96), 0.5f, 0.5f);
  const char* bossNames[] = {"boss_downtown", "boss_harbour", "boss_oldtown"};
  // There must be a name in bossNames for every city, because the loop runs to kCities and uses c
  // as the index. A new city also needs a colour line below, or its boss keeps the default
  // colours.
  for (int c = 0; c < kCities; ++c) {
    Look b;
    b.scale = 1.f, b.bigBeard = true, b.hair_style = c == 1 ? 3 : 1;
    if (c == 0) b.skin = hex(0xd09070), b.hair = hex(0xc06020), b.top = hex(0x8a2a2a);
    if (c == 1) b.skin = hex(0xb87a58), b.hair = hex(0xe0e0e8), b.top = hex(0x2a4a6a), b.accent = hex(0x203040);
    if (c == 2) b.skin = hex(0xc89a78), b.hair = hex(0x2a2a2a), b.top = hex(0x4a5a2a);
    p.add(bossNames[c], portraitOf(b, 3, 96), 0.5f, 0.5f);
  }
  Look ally;
  ally.top = hex(0x3080c0), ally.hair_style = 2, ally.hair = hex(0xa05020), ally.skin = hex(0xf0c8a0);
  p.add("citizen", portraitOf(ally, 0, 96), 0.5f, 0.5f);
  // Starts from the ally's look and replaces hair style, accent, top and skin. The hair colour is
  // inherited, so changing the ally's changes this one too.
  Look radio = ally;
  radio.hair_style = 3, radio.accent = hex(0x30a050), radio.top = hex(0x405040), radio.skin = hex(0x8a5a3a);
  p.add("radio", portraitOf(radio, 0, 96), 0.5f, 0.5f);
  out.atlases.push_back(std::move(p));
}

// Gathers the widgets, flags, controller pictures and touch controls in one atlas. Sprites are
// found by name, and several names are put together from a loop index, so renumbering a loop
// renames its sprites.
void makeUi(Output& out) {
  Atlas a("ui");
  a.add(panel("dialogue_box", 96, 48, hex(0x141028, 235), hex(0xe0e0f0), 12));
  {
    Frames f;
    // The two frames differ by 2 pixels in height, and the clip repeats, so the marker bobs.
    for (int i = 0; i < 2; ++i) {
      Image m(16, 16);
      fillTriangle(m, {3, 4.f + float(i) * 2}, {13, 4.f + float(i) * 2}, {8, 11.f + float(i) * 2}, kGold);
      outline(m, kInk);
      f.push_back(m);
    }
    a.addClip("continue_marker", f, 3, true, 0.5f, 0.5f);
  }
  a.add(panel("panel_pause", 64, 64, kPanel, kPanelLight, 16));
  a.add(panel("panel_lose", 64, 64, hex(0x401824), hex(0xa03040), 16));
  a.add(panel("panel_win", 64, 64, hex(0x183a28), hex(0x40c070), 16));
  a.add(panel("panel_new_level", 64, 64, hex(0x3a2e10), kGold, 16));
  a.add(panel("panel", 64, 64, kPanel, kPanelLight, 16));
  // The four button states share size and border, so swapping one for another changes colours
  // without moving the layout.
  a.add(panel("button", 48, 24, hex(0x4a3a8a), hex(0x8a7ad0), 8));
  a.add(panel("button_focused", 48, 24, hex(0x7a5ad0), kGold, 8));
  a.add(panel("button_pressed", 48, 24, hex(0x30285a), hex(0x8a7ad0), 8));
  a.add(panel("button_disabled", 48, 24, hex(0x3a3a44), hex(0x6a6a74), 8));
  {
    // Two discs joined by a rectangle make the pill. The knob sits on the centre of one of those
    // discs, x = 29 for on and 11 for off, so it stays evenly inset at either end.
    auto toggle = [&](bool on) {
      Image t(40, 22);
      fillCircle(t, 11, 11, 9, on ? hex(0x40c070) : hex(0x50505a));
      fillCircle(t, 29, 11, 9, on ? hex(0x40c070) : hex(0x50505a));
      fillRect(t, 11, 2, 18, 19, on ? hex(0x40c070) : hex(0x50505a));
      fillCircle(t, on ? 29.f : 11.f, 11, 7, hex(0xf0f0f0));
      outline(t, kInk);
      return t;
    };
    a.add("toggle_on", toggle(true), 0.5f, 0.5f);
    a.add("toggle_off", toggle(false), 0.5f, 0.5f);
    Sprite track = panel("slider_track", 24, 10, hex(0x141028), hex(0x6a6a84), 4);
    a.add(track);
    a.add(panel("slider_fill", 24, 10, hex(0x40a0e0), hex(0x80d0ff), 4));
    Image knob(20, 20);
    fillCircle(knob, 10, 10, 8, kGold);
    fillCircle(knob, 8, 8, 3, hex(0xfff0b0));
    outline(knob, kInk);
    a.add("slider_knob", knob, 0.5f, 0.5f);
    Image arrow(16, 20);
    fillTriangle(arrow, {3, 2}, {13, 10}, {3, 18}, kGold);
    outline(arrow, kInk);
    a.add("arrow_right", arrow, 0.5f, 0.5f);
    // Mirrored from the right arrow after its outline is drawn, so the pair matches exactly.
    a.add("arrow_left", arrow.flippedX(), 0.5f, 0.5f);
  }
  // The order must match the cases in flag: the same i picks both the picture and the name, as in
  // "flag_0_english". A swapped entry would put a wrong name on a flag without any error.
  static const char* kLanguages[] = {"english",    "spanish", "catalan",  "german",  "italian", "french",
                                     "portuguese", "russian", "japanese", "chinese", "korean",  "turkish"};
  for (int i = 0; i < 12; ++i) a.add("flag_" + std::to_string(i) + "_" + kLanguages[i], flag(i), 0.5f, 0.5f);
  out.notes.push_back({"ui/flag_*", "flag_<index>_<language>, index as in the settings' language table"});
  a.add("controller_keyboard", keyboard(), 0.5f, 0.5f);
  for (int s = 0; s < 3; ++s) a.add("controller_gamepad_" + std::to_string(s + 1), gamepad(s), 0.5f, 0.5f);
  a.add("touch_ring", touchRing(), 0.5f, 0.5f);
  Image knob(56, 56);
  fillCircle(knob, 28, 28, 24, hex(0xffffff, 200));
  fillCircle(knob, 24, 24, 10, hex(0xffffff, 230));
  outline(knob, hex(0x000000, 140));
  a.add("touch_knob", knob, 0.5f, 0.5f);
  a.add("touch_button_attack", touchButton(TouchIcon::Attack, hex(0xe04040)), 0.5f, 0.5f);
  a.add("touch_button_jump", touchButton(TouchIcon::Jump, hex(0x4080e0)), 0.5f, 0.5f);
  a.add("touch_button_pause", touchButton(TouchIcon::Pause, hex(0x7080a0)), 0.5f, 0.5f);
  out.atlases.push_back(std::move(a));
}

// Builds the title, map, menu backgrounds and icon into the "menu" atlas, and also stores the icon
// as a separate image.
void makeFrontEnd(Output& out) {
  Atlas a("menu");
  // Title: one sprite per letter so that each can pulse on its own.
  {
    const std::string title = "TARVOK";
    for (size_t i = 0; i < title.size(); ++i) {
      // A letter takes 5 by 7 cells of 8 pixels, 40 by 56. The extra 12 and 14 pixels hold the
      // shadow and the outline.
      Image l(5 * 8 + 12, 7 * 8 + 14);
      const std::string ch(1, title[i]);
      Image face(5 * 8, 7 * 8);
      drawText(face, 0, 0, ch, hex(0xffffff), 8);
      // Gradient fill from gold to orange, dark drop shadow.
      for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
          if (face.opaque(x, y)) face.set(x, y, mix(hex(0xfff080), hex(0xf06020), float(y) / float(face.height())));
      // The shadow is the letter's shape at offset 10 while the letter itself goes in at 6, so 4
      // pixels show to the right and below. It must be set before the blit or it would cover the
      // face.
      for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
          if (face.opaque(x, y)) l.set(x + 10, y + 10, hex(0x401020));
      l.blit(face, 6, 6);
      // Two passes make a thicker edge than one. The shadow ends at column 50 of 52, which leaves
      // the two pixels needed on the right.
      outline(l, kInk);
      outline(l, kInk);
      a.add("logo_" + std::to_string(i), l, 0.5f, 0.5f);
    }
    Image plate(360, 40);
    fillPolygon(plate, {{10, 4}, {350, 0}, {340, 36}, {0, 40}}, hex(0xc02030));
    drawTextOutlined(plate, 180 - textWidth("STREET HERO", 2) / 2, 13, "STREET HERO", hex(0xffffff), kInk, 2);
    outline(plate, kInk);
    a.add("logo_plate", plate, 0.5f, 0.5f);
  }
  // World map: land, sea, the road between the three cities, markers.
  {
    Image map(640, 360);
    ditherGradient(map, 0, 0, 640, 360, {hex(0x2a5a8a), hex(0x1a4a7a)});
    Rng rng("map");
    fillEllipse(map, 320, 190, 290, 140, hex(0x6a9a4a));
    fillEllipse(map, 200, 170, 150, 110, hex(0x7aaa52));
    fillEllipse(map, 450, 220, 160, 90, hex(0x7aaa52));
    for (int k = 0; k < 40; ++k) {
      const float x = rng.range(80, 560), y = rng.range(90, 290);
      fillCircle(map, x, y, rng.range(4, 8), hex(0x3a7a3a));
    }
    for (int k = 0; k < 60; ++k) map.set(rng.below(0, 640), rng.below(0, 360), hex(0x8ac0e8));
    // The same coordinates are written out in the note below for whoever places the markers. Move
    // a city and that text must change as well.
    const Vec2 pts[] = {{140, 220}, {330, 150}, {510, 240}};
    for (int k = 0; k < 2; ++k)
      for (int s = 0; s < 20; ++s) {
        // Twenty steps with the odd ones skipped give ten dots per leg, and the sine bends the
        // road down by up to 20 pixels. At s = 10 of the first leg the straight midpoint (235,
        // 185) becomes (235, 205). Because t stops short of 1, the next leg draws the dot at the
        // shared city.
        const float t = float(s) / 20.f;
        const Vec2 p = pts[k] + (pts[k + 1] - pts[k]) * t;
        if (s % 2 == 0) fillCircle(map, p.x, p.y + std::sin(t * kPi) * 20, 3, hex(0xf0e0b0));
      }
    outline(map, kInk);
    a.add("world_map", map, 0.5f, 0.5f);
    out.notes.push_back(
        {"menu/world_map", "level markers belong at pixels (140, 220), (330, 150), (510, 240) from the top left"});
    for (int i = 0; i < 3; ++i) {
      const CityPalette& cp = cityPalette(i);
      Image m(40, 48);
      fillPolygon(m, {{4, 4}, {36, 4}, {36, 30}, {20, 46}, {4, 30}}, cp.accent);
      fillRect(m, 8, 8, 24, 20, cp.sky[2]);
      // Odd towers start 5 rows higher and are 5 taller, so the four end together at row 28, the
      // bottom edge of the sky.
      for (int b = 0; b < 4; ++b) fillRect(m, 9 + b * 6, 16 - (b % 2) * 5, 5, 12 + (b % 2) * 5, cp.far);
      drawTextOutlined(m, 18, 31, std::to_string(i + 1), hex(0xffffff), kInk, 1);
      outline(m, kInk);
      a.add("marker_" + std::to_string(i + 1), m, 0.5f, 0.f);
    }
    Image lock(24, 28);
    ring(lock, 12, 11, 4, 7, hex(0xb0b0c0));
    fillRect(lock, 4, 12, 16, 14, hex(0x8a8a98));
    fillRect(lock, 11, 17, 2, 5, kInk);
    outline(lock, kInk);
    a.add("marker_lock", lock, 0.5f, 0.5f);
    // The small hero that walks between markers: the hero himself, in his guard, smaller.
    Look hero = heroLook();
    // Set on the local look and used by both the walk frames and the idle sprite, so the hero
    // doesn't change size when he stops.
    hero.scale = 0.55f;
    Frames walk;
    for (int i = 0; i < 4; ++i) {
      // Four quarter phases: the sine is 0, 1, 0, -1, so the legs pass, stride, pass and stride
      // the other way, with the thighs 30 degrees either side and opposite to one another.
      const float ph = float(i) / 4.f * 2 * kPi;
      Pose p = heroStand();
      // The thighs are set first because the shins are computed from them; the constant 15 keeps
      // the knees bent through the cycle.
      p.thighF = 30 * std::sin(ph), p.thighB = -30 * std::sin(ph), p.shinF = p.thighF - 15, p.shinB = p.thighB - 15;
      walk.push_back(drawFigure(hero, p, 32, 32));
    }
    a.addClip("map_hero_walk", walk, 8, true);
    a.add("map_hero_idle", drawFigure(hero, heroStand(), 32, 32));
  }
  // Menu background panels for the scrolling strip, and the rotating background. The strip shows
  // the pictures in their order, so each one's colours drift from its own city's at its left edge
  // to the next picture's at its right edge: neighbours meet without a seam.
  constexpr int kBackdrops = 5;
  for (int i = 0; i < kBackdrops; ++i) {
    // Wraps round, so the fifth picture drifts back to the colours of the first and the strip can
    // repeat. The brightness k1 of one picture equals k0 of the next for the same reason.
    const int j = (i + 1) % kBackdrops;
    const CityPalette& cp = cityPalette(i % kCities);
    const CityPalette& np = cityPalette(j % kCities);
    const float k0 = 0.8f + 0.1f * float(i % 3), k1 = 0.8f + 0.1f * float(j % 3);
    Image bg(320, 180);
    for (int x = 0; x < 320; ++x) {
      // Dividing by 319 rather than 320 makes t exactly 1 in the last column, where the colours
      // must equal those of the next picture's first column.
      const float t = float(x) / 319.f;
      ditherGradient(bg, x, 0, 1, 180,
                     {mix(cp.sky[0], np.sky[0], t), mix(cp.sky[2], np.sky[2], t), mix(cp.sky[4], np.sky[4], t)});
    }
    Rng rng("menubg" + std::to_string(i));
    // Buildings follow one another until the width is used up; x grows by w at the end of the
    // body. They are drawn 2 pixels narrower than w, which leaves a strip of sky between them.
    for (int x = 0; x < 320;) {
      const int w = rng.below(24, 60), h = rng.below(40, 120);
      // Colour is taken at the middle of the building so that it stays uniform. The last one may
      // stick out past the edge: at x = 310 with w = 40 the quotient is 1.03, and the clamp brings
      // it back to 1.
      const float t = std::clamp((float(x) + float(w) * 0.5f) / 320.f, 0.f, 1.f);
      fillRect(bg, x, 180 - h, w - 2, h, shade(mix(cp.far, np.far, t), lerp(k0, k1, t)));
      const Rgba lit = mix(cp.farLit, np.farLit, t);
      // Windows begin 6 pixels below the roof on a grid of 8 by 10, and about four in ten are
      // painted; the rest stay wall. The inner limit keeps them off the right-hand edge of the
      // building.
      for (int wy = 180 - h + 6; wy < 176; wy += 10)
        for (int wx = x + 4; wx < x + w - 6; wx += 8)
          if (rng.chance(0.4)) fillRect(bg, wx, wy, 3, 5, lit);
      x += w;
    }
    a.add("menu_bg_" + std::to_string(i), bg, 0.f, 0.f);
  }
  {
    Image rot(512, 512);
    for (int y = 0; y < 512; ++y)
      for (int x = 0; x < 512; ++x) {
        const float ang = std::atan2(float(y) - 256.f, float(x) - 256.f);
        // Turns the angle into one of sixteen rays of alternating colour. The number must be even,
        // or two rays of the same colour would meet where the angle wraps. An angle of exactly pi
        // gives 16, which has the same colour as ray 0.
        const int ray = int(std::floor((ang + kPi) / (2 * kPi) * 16));
        rot.set(x, y, ray % 2 ? hex(0xf8a040) : hex(0xf07830));
      }
    a.add("menu_rotating", rot, 0.5f, 0.5f);
  }
  // Application icon: the hero's face on a badge.
  {
    Image face = portraitOf(heroLook(), 3, 96);
    Image icon(128, 128);
    fillCircle(icon, 64, 64, 62, kInk);
    fillCircle(icon, 64, 64, 58, hex(0xf8d040));
    for (int y = 0; y < 96; ++y)
      for (int x = 0; x < 96; ++x) {
        const float dx = float(x) - 48, dy = float(y) - 48;
        // Keeps pixels within the square root of 2300, just under 48 from the centre, which rounds
        // off the square portrait. The offset of 16 centres 96 pixels in 128, and the badge, of
        // radius 58, shows as a ring about 10 wide.
        if (dx * dx + dy * dy < 50 * 50 - 200) icon.set(x + 16, y + 16, face.get(x, y));
      }
    a.add("icon", icon, 0.5f, 0.5f);
    out.images.push_back({"icon", icon});
  }
  out.atlases.push_back(std::move(a));
}

}  // namespace tarvok::assets
