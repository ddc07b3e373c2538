// The three cities: ground, wall, platform, pit and arena tiles, and the parallax background layers.
#include <cmath>

#include "common.h"

namespace tarvok::assets {

namespace {

// Paints the tiles and background layers of each city in code and packs them for the game and the
// map editor. makeCities takes one palette at a time and calls the painters, which seed their
// random details from a fixed word, mostly joined with the palette's name. Tiles go both into the
// city's atlas and into a list, from which addTileset builds the editor's grid image and tileset;
// backgrounds go into the atlas alone. Row 0 is the top of an image throughout, and later drawing
// covers earlier, so the order of the fills matters.
constexpr int kTile = 64;
constexpr int kBgW = 640;  // one screen wide; layers tile horizontally

// Horizontal wrap: a shape drawn near the right edge continues at the left.
template <typename F>
void wrapped(Image& img, F draw) {
  // The callback must add its offset to every x. On a 640 px image a shape from 600 to 690 shows
  // 600 to 639 in the first copy and 0 to 49 in the second; the rest falls outside the image.
  draw(img, 0);
  draw(img, -img.width());
  draw(img, img.width());
}

// The seed includes top and edge, so the variants of one city differ in their grit. The edge is
// painted last and cuts through pavement and kerb alike.
Image groundTile(const CityPalette& p, bool top, int edge /* -1 left, 0 none, 1 right */) {
  Image t(kTile, kTile);
  Rng rng("ground" + p.name + std::to_string(top) + std::to_string(edge));
  // Body: packed earth or asphalt with dithered grit.
  ditherGradient(t, 0, 0, kTile, kTile, {p.ground, shade(p.ground, 0.8f), p.groundDark});
  for (int i = 0; i < 40; ++i) {
    // On a top tile the grit starts at row 20, because pavement and kerb cover rows 0 to 17.
    const int x = rng.below(0, kTile), y = rng.below(top ? 20 : 0, kTile);
    t.set(x, y, shade(t.get(x, y), rng.chance(0.5) ? 1.25f : 0.7f));
  }
  if (top) {
    // Pavement slabs, then the kerb.
    fillRect(t, 0, 0, kTile, 14, p.groundTop);
    fillRect(t, 0, 0, kTile, 2, shade(p.groundTop, 1.25f));
    // Joints fall at x = 0 and 32. The one at 0 also marks the seam with the tile to the left, so
    // slabs stay 32 px wide along a street.
    for (int x = 0; x < kTile; x += 32) fillRect(t, x, 2, 1, 12, shade(p.groundTop, 0.7f));
    fillRect(t, 0, 14, kTile, 4, p.trim);
    fillRect(t, 0, 17, kTile, 1, shade(p.trim, 0.6f));
    // A half-covered band of translucent black, as the kerb's shadow on the earth below.
    ditherFill(t, 0, 18, kTile, 6, hex(0x000000, 90), 0.5f);
  }
  if (edge != 0) {
    // The lip of a pit: the ground ends with a dark outline.
    const int x0 = edge < 0 ? 0 : kTile - 3;
    fillRect(t, x0, 0, 3, kTile, p.outline);
    // A darker band just inside the outline: columns 3 and 4 on a left edge, 59 and 60 on a right
    // one.
    fillRect(t, edge < 0 ? 3 : kTile - 5, 0, 2, kTile, shade(p.ground, 0.6f));
  }
  return t;
}

Image wallTile(const CityPalette& p, bool topRow) {
  Image t(kTile, kTile, p.wall);
  for (int row = 0; row < 8; ++row) {
    // Bricks are 16 by 8 px, and odd rows shift by half a brick.
    const int y = row * 8, off = (row % 2) * 8;
    fillRect(t, 0, y + 7, kTile, 1, p.wallDark);
    for (int x = off; x < kTile + 16; x += 16) {
      // The modulo carries a brick over the tile's side: in an odd row the brick starting at 56
      // would have its joint at 71, which becomes column 7 and meets the next tile's bricks.
      fillRect(t, (x + 15) % kTile, y, 1, 7, p.wallDark);
      fillRect(t, x % kTile, y, 14, 1, shade(p.wall, 1.15f));
    }
  }
  ditherFill(t, 0, 0, kTile, kTile, withAlpha(p.wallDark, 110), 0.12f);
  // The trim comes after the dithered grime so that it is not speckled by it.
  if (topRow) {
    fillRect(t, 0, 0, kTile, 6, p.trim);
    fillRect(t, 0, 6, kTile, 2, p.outline);
  }
  return t;
}

Image platform(const CityPalette& p, int part /* -1 left, 0 middle, 1 right */) {
  Image t(kTile, 20);
  fillRect(t, 0, 2, kTile, 10, p.trim);
  fillRect(t, 0, 2, kTile, 2, shade(p.trim, 1.3f));
  fillRect(t, 0, 12, kTile, 4, shade(p.trim, 0.6f));
  for (int x = 6; x < kTile; x += 16) fillRect(t, x, 5, 4, 4, shade(p.trim, 0.8f));  // rivets
  // Girders under it.
  for (int x = 0; x < kTile; x += 16)
    line(t, x, 16, x + 8, 19, shade(p.trim, 0.5f)), line(t, x + 8, 19, x + 16, 16, shade(p.trim, 0.5f));
  if (part != 0) {
    Image c(kTile, 20);
    c.copy(t, 0, 0);
    // The outline goes on the outer end only: columns 0 to 3 for the left part, 60 to 63 for the
    // right.
    const int x0 = part < 0 ? 0 : kTile - 4;
    fillRect(c, x0, 2, 4, 14, p.outline);
    return c;
  }
  fillRect(t, 0, 1, kTile, 1, p.outline);
  fillRect(t, 0, 16, kTile, 1, p.outline);
  return t;
}

Image pitTile(const CityPalette& p) {
  Image t(kTile, kTile);
  ditherGradient(t, 0, 0, kTile, kTile, {shade(p.groundDark, 0.7f), hex(0x08060c), hex(0x000000)});
  // Warning stripes along the top.
  for (int x = 0; x < kTile; ++x)
    for (int y = 0; y < 6; ++y) t.set(x, y, ((x + y) / 6) % 2 ? hex(0xf0c020) : hex(0x201c18));
  return t;
}

Image arenaFloor(const CityPalette& p) {
  // Same arguments as the plain ground tile, hence the same seed and the same grit; only the
  // accent dashes set the two apart.
  Image t = groundTile(p, true, 0);
  // Dashes of 4 px with 4 px gaps repeat every 8 px, which divides 64, so the pattern runs on
  // across tiles.
  for (int x = 0; x < kTile; x += 8) fillRect(t, x, 0, 4, 2, p.accent);
  return t;
}

Image arenaWall(const CityPalette& p) {
  Image t(kTile, kTile, shade(p.wallDark, 0.9f));
  // A steel shutter with bolted bands.
  for (int y = 0; y < kTile; y += 8) fillRect(t, 0, y, kTile, 2, shade(p.wallDark, 1.4f));
  // Starting at 4 with a step of 16 puts the bolts between the light bands, which take the first
  // two rows of every eight.
  for (int y = 4; y < kTile; y += 16)
    for (int x = 4; x < kTile; x += 16) fillRect(t, x, y, 2, 2, p.trim);
  fillRect(t, 0, 0, 4, kTile, p.accent);
  fillRect(t, kTile - 4, 0, 4, kTile, p.accent);
  return t;
}

// The palette's name picks the scenery; any name but the two tested gets the heavy clouds. The
// palette's sky needs at least three colours for that branch, since it reads sky[2].
Image sky(const CityPalette& p) {
  Image img(kBgW, 360);
  ditherGradient(img, 0, 0, kBgW, 360, p.sky);
  Rng rng("sky" + p.name);
  if (p.name == "downtown") {
    fillCircle(img, 470, 250, 46, hex(0xffc070));
    fillCircle(img, 470, 250, 38, hex(0xffe0a0));
    for (int i = 0; i < 6; ++i) {
      const float x = rng.range(0, kBgW), y = rng.range(40, 200), w = rng.range(60, 140);
      fillEllipse(img, x, y, w, 7, withAlpha(hex(0xf090a0), 150));
      fillEllipse(img, x + 20, y - 4, w * 0.6f, 5, withAlpha(hex(0xffc0b0), 140));
    }
  } else if (p.name == "harbour") {
    for (int i = 0; i < 90; ++i)
      img.set(rng.below(0, kBgW), rng.below(0, 240), hex(0xe0e8ff, uint8_t(rng.below(90, 255))));
    fillCircle(img, 120, 70, 22, hex(0xf0f0d8));
    // A disc of sky colour, 8 px right and 6 px up from the moon's centre, bites out the crescent.
    // It must follow the moon.
    fillCircle(img, 128, 64, 20, p.sky[1]);  // a crescent moon
  } else {
    for (int i = 0; i < 10; ++i) {
      const float x = rng.range(0, kBgW), y = rng.range(20, 200), w = rng.range(80, 180);
      fillEllipse(img, x, y, w, 18, withAlpha(shade(p.sky[2], 1.2f), 170));
      fillEllipse(img, x + 30, y + 8, w * 0.7f, 14, withAlpha(shade(p.sky[1], 0.9f), 170));
    }
  }
  return img;
}

// A row of buildings; `layer` 0 is the farthest.
Image skyline(const CityPalette& p, int layer, int height) {
  Image img(kBgW, height);
  Rng rng("skyline" + p.name + std::to_string(layer));
  const Rgba body = layer == 0 ? p.far : (layer == 1 ? p.mid : p.nearC);
  const Rgba lit = layer == 0 ? p.farLit : (layer == 1 ? p.midLit : p.nearLit);
  // Each layer's row of buildings starts elsewhere and wraps round the tile's edge, so that the
  // gaps between buildings never line up at the join of two tiles (a line of sky every tile).
  const int start = layer == 0 ? 23 : (layer == 1 ? 47 : 11);
  int x = start;
  // The row covers exactly one image width, from start to start + 640, and the part past the right
  // edge comes back at the left through wrapped().
  while (x < start + kBgW) {
    const int w = rng.below(layer == 0 ? 40 : 56, layer == 0 ? 90 : 120);
    // The last building is cut to end where the first begins. On layer 0 the row ends at 663, so a
    // building 60 wide at x = 630 becomes 33 wide and closes at 663 - 640 = 23, the start.
    const int bw = std::min(w, start + kBgW - x);
    const int bh = rng.below(height / 3, height - 10);
    const int top = height - bh;
    const Rgba c = shade(body, rng.range(0.9f, 1.1f));
    wrapped(img, [&](Image& im, int ox) {
      if (p.name == "oldtown" && layer > 0) {
        // Pitched roofs and chimneys.
        fillPolygon(im,
                    {{float(x + ox - 3), float(top)},
                     {float(x + ox + bw / 2), float(top - bw / 3)},
                     {float(x + ox + bw + 3), float(top)}},
                    shade(p.accent, 0.5f));
        fillRect(im, x + ox + bw / 4, top - bw / 4 - 6, 5, 12, c);
      }
      // Two pixels narrower than its plot, which leaves a slit of sky between neighbours.
      fillRect(im, x + ox, top, bw - 2, bh, c);
      if (p.name == "downtown" && rng.chance(0.3)) fillRect(im, x + ox + bw / 2, top - 14, 2, 14, c);  // antenna
      if (p.name == "harbour" && layer == 0 && rng.chance(0.4)) {
        // A crane.
        fillRect(im, x + ox + 6, top - 40, 3, 40, c);
        fillRect(im, x + ox - 10, top - 40, 50, 3, c);
        line(im, x + ox + 7, top - 52, x + ox + 38, top - 40, c);
      }
    });
    // Windows, some lit.
    const int ww = layer == 0 ? 2 : 4, wh = layer == 0 ? 3 : 6, gx = layer == 0 ? 6 : 12, gy = layer == 0 ? 8 : 14;
    for (int wy = top + 8; wy + wh < height - 4; wy += gy)
      for (int wx = x + 5; wx + ww < x + bw - 5; wx += gx) {
        // Decided once, outside wrapped(), so that all three copies of a window agree on being
        // lit.
        const bool on = rng.chance(p.name == "downtown" ? 0.45 : 0.3);
        wrapped(img, [&](Image& im, int ox) { fillRect(im, wx + ox, wy, ww, wh, on ? lit : shade(c, 0.7f)); });
      }
    // Steps by the uncut width, so after a shortened last building x is past the end and the loop
    // stops.
    x += w;
  }
  if (layer == 2) ditherFill(img, 0, height - 30, kBgW, 30, withAlpha(p.outline, 200), 0.5f);
  return img;
}

// The street layer in front of the buildings: harbour water, old-town arches, downtown billboards.
Image nearLayer(const CityPalette& p) {
  Image img(kBgW, 160);
  Rng rng("near" + p.name);
  // Water is tested before the name, so a palette with water gets the harbour front whatever it is
  // called.
  if (p.water) {
    ditherGradient(img, 0, 60, kBgW, 100, {hex(0x14284a), hex(0x0a1a34), hex(0x061024)});
    for (int i = 0; i < 120; ++i) {
      const int x = rng.below(0, kBgW), y = rng.below(64, 160), w = rng.below(4, 16);
      // Every third glint takes the palette's lit colour, the others a fixed blue.
      fillRect(img, x, y, w, 1, withAlpha(i % 3 ? hex(0x3a6a9a) : p.nearLit, 170));
    }
    // Bollards and a pier edge.
    fillRect(img, 0, 56, kBgW, 6, p.trim);
    // A spacing of 80 divides the 640 px width, so the bollards stay evenly spaced across the join
    // of two tiles.
    for (int x = 20; x < kBgW; x += 80)
      fillRect(img, x, 44, 10, 14, p.groundDark), fillRect(img, x - 2, 42, 14, 4, p.trim);
  } else if (p.name == "oldtown") {
    for (int x = 0; x < kBgW; x += 80) {
      fillRect(img, x, 40, 80, 120, p.nearC);
      // The ellipse makes the round head of the arch and the rectangle its straight sides. Both
      // span x + 14 to x + 66, so the radius of 26 and the width of 52 must change together.
      fillEllipse(img, float(x) + 40, 110, 26, 40, shade(p.nearC, 0.6f));
      fillRect(img, x + 14, 110, 52, 50, shade(p.nearC, 0.6f));
      fillRect(img, x, 36, 80, 6, p.trim);
    }
  } else {
    for (int x = 0; x < kBgW; x += 160) {
      fillRect(img, x + 20, 30, 6, 130, p.nearC);
      fillRect(img, x + 100, 30, 6, 130, p.nearC);
      // The board is drawn after its two posts and hides their tops; the accent panel sits 4 px
      // inside it.
      fillRect(img, x + 10, 20, 106, 50, p.nearC);
      fillRect(img, x + 14, 24, 98, 42, p.accent);
      drawText(img, x + 24, 38, rng.chance(0.5) ? "COLA" : "RADIO", hex(0xfff0d0), 2);
    }
  }
  return img;
}

Image rain() {
  Image img(256, 256);
  Rng rng("rain");
  for (int i = 0; i < 160; ++i) {
    const int x = rng.below(0, 256), y = rng.below(0, 256), len = rng.below(6, 12);
    // Streaks lean one pixel right for every three down and wrap on both axes, so the tile repeats
    // in both directions.
    for (int k = 0; k < len; ++k) img.set((x + k / 3) % 256, (y + k) % 256, hex(0xb0c8e0, 120));
  }
  return img;
}

// The old town's falling rain: a tile that repeats both ways, in frames that move every streak 8 px
// right and 32 px down, so that after 16 frames each stands where it began (the clip loops unseen).
std::vector<Image> rainFrames() {
  // The loop closes because 16 * 8 = 128 is one tile width and 16 * 32 = 512 is four tile heights.
  // Any change must keep both products multiples of kSize.
  constexpr int kSize = 128, kFrames = 16, kStepX = 8, kStepY = 32;
  struct Streak {
    int x, y, len, alpha;
  };
  // The streaks are chosen once, before the frames, so every frame moves the same set.
  std::vector<Streak> streaks;
  Rng rng("rain_frames");
  for (int i = 0; i < 46; ++i)
    streaks.push_back({rng.below(0, kSize), rng.below(0, kSize), rng.below(10, 20), rng.below(70, 150)});
  std::vector<Image> frames;
  for (int f = 0; f < kFrames; ++f) {
    Image img(kSize, kSize);
    for (const Streak& s : streaks) {
      // k runs from the tail down to the head. With length 10 and alpha 140 the opacity climbs
      // from 140 * 4 / 14 = 40 to 140 * 13 / 14 = 130.
      for (int k = 0; k < s.len; ++k) {
        // The slant of one pixel in four matches the step of 8 across and 32 down, so a drop
        // slides along its own line.
        const int x = ((s.x + f * kStepX + k / 4) % kSize + kSize) % kSize;
        const int y = (s.y + f * kStepY + k) % kSize;
        // Brighter at the head of the drop.
        img.set(x, y, hex(0xb8d0e8, static_cast<uint8_t>(s.alpha * (k + 4) / (s.len + 4))));
      }
    }
    frames.push_back(std::move(img));
  }
  return frames;
}

}  // namespace

// The map editor's view of a city's tiles: a grid image and a tileset naming, for each tile, the
// atlas sprite the game draws and whether it carries the hero.
struct TileEntry {
  const char* sprite;
  bool solid;
};
// An entry's position is its tile id in the tileset, so inserting or reordering entries renumbers
// tiles that maps refer to. The names must match those makeCities gives its tiles.
constexpr TileEntry kTiles[] = {{"ground", true},       {"ground_fill", true},   {"ground_left", true},
                                {"ground_right", true}, {"wall", true},          {"wall_top", true},
                                {"platform", true},     {"platform_left", true}, {"platform_right", true},
                                {"pit", false},         {"arena_floor", true},   {"arena_wall", true}};
constexpr int kTileColumns = 4;

// Tiles are matched by name, not by order. A name absent from the list leaves its cell of the grid
// unpainted but still gets an entry in the tileset.
void addTileset(Output& out, const std::string& atlasName, const std::vector<std::pair<std::string, Image>>& tiles) {
  const int count = static_cast<int>(std::size(kTiles));
  // Rounds up so that a part-filled last row still counts: 12 tiles in 4 columns give (12 + 3) / 4
  // = 3 rows.
  const int rows = (count + kTileColumns - 1) / kTileColumns;
  Image grid(kTileColumns * kTile, rows * kTile);
  std::string tileList;
  for (int i = 0; i < count; ++i) {
    for (const auto& [name, img] : tiles) {
      // Tile i goes to column i % 4 and row i / 4, so tile 6 lands at (128, 64). The 20 px
      // platforms fill only part of their cell.
      if (name == kTiles[i].sprite) grid.blit(img, (i % kTileColumns) * kTile, (i / kTileColumns) * kTile);
    }
    tileList += std::string(i ? ",\n" : "") + "  {\"id\": " + std::to_string(i) +
                ", \"properties\": [{\"name\": \"solid\", \"type\": \"bool\", \"value\": " +
                (kTiles[i].solid ? "true" : "false") + "}, {\"name\": \"sprite\", \"type\": \"string\", \"value\": \"" +
                atlasName + "/" + kTiles[i].sprite + "\"}]}";
  }
  const std::string image = "tiles_" + atlasName;
  // Stored as a copy, because the grid's width and height are still read for the JSON below. The
  // name must stay the one that JSON points to.
  out.images.emplace_back(image, grid);
  out.files.emplace_back(
      "maps/" + atlasName + ".tsj",
      "{\"type\": \"tileset\", \"version\": \"1.8\", \"name\": \"" + atlasName +
          "\", \"tilewidth\": 64, \"tileheight\": 64, \"tilecount\": " + std::to_string(count) +
          ", \"columns\": " + std::to_string(kTileColumns) + ", \"margin\": 0, \"spacing\": 0,\n" +
          " \"image\": \"../art/" + image + ".png\", \"imagewidth\": " + std::to_string(grid.width()) +
          ", \"imageheight\": " + std::to_string(grid.height()) + ",\n \"tiles\": [\n" + tileList + "\n]}\n");
}

void makeCities(Output& out) {
  for (int c = 0; c < kCities; ++c) {
    const CityPalette& p = cityPalette(c);
    Atlas a("city_" + p.name);
    std::vector<std::pair<std::string, Image>> tiles;
    // The list takes its copy first; after the move into the atlas img can no longer be relied on.
    auto tile = [&](const char* name, Image img, float px, float py) {
      tiles.emplace_back(name, img);
      a.add(name, std::move(img), px, py);
    };
    tile("ground", groundTile(p, true, 0), 0.5f, 1.f);
    tile("ground_fill", groundTile(p, false, 0), 0.5f, 1.f);
    tile("ground_left", groundTile(p, true, -1), 0.5f, 1.f);
    tile("ground_right", groundTile(p, true, 1), 0.5f, 1.f);
    tile("wall", wallTile(p, false), 0.5f, 0.5f);
    tile("wall_top", wallTile(p, true), 0.5f, 0.5f);
    tile("platform", platform(p, 0), 0.5f, 1.f);
    tile("platform_left", platform(p, -1), 0.5f, 1.f);
    tile("platform_right", platform(p, 1), 0.5f, 1.f);
    tile("pit", pitTile(p), 0.5f, 1.f);
    tile("arena_floor", arenaFloor(p), 0.5f, 1.f);
    tile("arena_wall", arenaWall(p), 0.5f, 0.5f);
    a.add("bg_sky", sky(p), 0.5f, 0.f);
    a.add("bg_far", skyline(p, 0, 220), 0.5f, 0.f);
    a.add("bg_mid", skyline(p, 1, 260), 0.5f, 0.f);
    a.add("bg_near", nearLayer(p), 0.5f, 0.f);
    // Only palettes with rain get the still sheet and the animated clip.
    if (p.rain) a.add("bg_rain", rain(), 0.5f, 0.5f);
    if (p.rain) a.addClip("rain", rainFrames(), 30, true);
    addTileset(out, a.name(), tiles);
    out.notes.push_back({a.name(), "bg_* layers tile horizontally every 640 px; tiles are 64 px and tile seamlessly"});
    // Moved last, since the tileset and the note above still read the atlas's name.
    out.atlases.push_back(std::move(a));
  }
}

}  // namespace tarvok::assets
