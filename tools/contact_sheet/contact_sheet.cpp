// contact_sheet GENERATED_DIR: reads back what asset_gen wrote and renders one labelled PNG sheet per
// atlas into GENERATED_DIR/contact_sheets (every clip as a row of its frames, then the lone sprites,
// each with its pivot marked), and writes GENERATED_DIR/audio_report.txt with the length, peak and
// loudness of every audio clip. Reading the files back also checks that they agree with the manifest.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "gen/draw.h"
#include "gen/png.h"
#include "gen/synth.h"

namespace fs = std::filesystem;
using namespace tarvok::gen;

namespace {

// main fills heroDesc and heroImg first and sets this flag last; renderCityScene reads the two
// only when the flag is set. The hero must therefore be loaded before the city scenes are drawn,
// otherwise they come out without it.
bool d_hero_loaded = false;
nlohmann::json heroDesc;
Image heroImg;

std::vector<uint8_t> readBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + p.string());
  // The range runs from the stream's current position to the end iterator, so an empty file gives
  // an empty vector, not an error.
  return {std::istreambuf_iterator<char>(f), {}};
}

nlohmann::json readJson(const fs::path& p) {
  std::ifstream f(p);
  if (!f) throw std::runtime_error("cannot read " + p.string());
  try {
    return nlohmann::json::parse(f);
  } catch (const std::exception& e) {
    // The parser knows only the text, not where it came from, so the path is put in front of its
    // message before it reaches main.
    throw std::runtime_error(p.string() + ": " + e.what());
  }
}

struct Cell {
  Image image;
  std::string label;
};

// Draws one sprite, enlarged, on a checkerboard with its pivot marked.
Cell spriteCell(const Image& atlas, const nlohmann::json& s, const std::string& label) {
  const auto& r = s.at("rect");
  const int w = r[2], h = r[3];
  const Image sprite = atlas.cropped(r[0], r[1], w, h);
  // The scale is a whole number so that pixels stay square. A 64 px sprite gets 128 / 64 = 2, a 20
  // px one gets 6 capped to 4, and a 300 px one gets 0 raised to 1.
  const int scale = std::clamp(128 / std::max(w, h), 1, 4);
  Image cell(w * scale, h * scale);
  for (int y = 0; y < cell.height(); ++y)
    for (int x = 0; x < cell.width(); ++x) cell.set(x, y, ((x / 4 + y / 4) % 2) ? hex(0x9a9aa4) : hex(0xb4b4bc));
  cell.blit(sprite.scaled(scale), 0, 0);
  const float px = s.at("pivot")[0], py = s.at("pivot")[1];
  // Pivots count up from the bottom while image rows count down, hence 1 - py. A pivot of (0.5, 0)
  // on a 128 x 128 cell lands at (64, 128), one row below the last, so only the upper part of the
  // mark shows.
  const int cx = int(std::lround(px * float(cell.width()))), cy = int(std::lround((1.f - py) * float(cell.height())));
  // Two overlapping bars, 5 x 3 and 3 x 5, make a plus centred on the pivot. They come after the
  // sprite so that it cannot cover them.
  fillRect(cell, cx - 2, cy - 1, 5, 3, hex(0xff2060));
  fillRect(cell, cx - 1, cy - 2, 3, 5, hex(0xff2060));
  return {cell, label};
}

void renderSheet(const fs::path& root, const std::string& name) {
  const auto desc = readJson(root / "art" / (name + ".json"));
  std::string err;
  auto atlas = decodePng(readBytes(root / "art" / desc.at("image").get<std::string>()), &err);
  if (!atlas) throw std::runtime_error(name + ".png: " + err);
  const auto& sprites = desc.at("sprites");
  // Every rect is checked against the decoded image before the first crop, so a stale JSON or PNG
  // stops the run with the sprite's name. For example x = 10 with width 64 ends at 74 and fails in
  // an image 70 px wide.
  for (auto& [sn, s] : sprites.items()) {
    const auto& r = s.at("rect");
    if (int(r[0]) < 0 || int(r[1]) < 0 || int(r[0]) + int(r[2]) > atlas->width() ||
        int(r[1]) + int(r[3]) > atlas->height())
      throw std::runtime_error(name + ": sprite " + sn + " lies outside the image");
  }

  // Rows: one per clip, then the sprites no clip uses.
  std::vector<std::pair<std::string, std::vector<Cell>>> rows;
  // Names played by at least one clip. Frames may repeat, within a clip or between clips, and the
  // set keeps each name once; what is not in it becomes a lone sprite below.
  std::set<std::string> used;
  for (auto& [cn, c] : desc.at("clips").items()) {
    std::vector<Cell> cells;
    int i = 0;
    for (auto& f : c.at("frames")) {
      const std::string fn = f;
      if (!sprites.contains(fn)) throw std::runtime_error(name + ": clip " + cn + " names a missing sprite " + fn);
      used.insert(fn);
      // The label is the position in the clip, not the sprite's name, so a repeated frame appears
      // again under its own number.
      cells.push_back(spriteCell(*atlas, sprites.at(fn), std::to_string(i++)));
    }
    char title[160];
    std::snprintf(title, sizeof title, "%s/%s  %g fps %s", name.c_str(), cn.c_str(), c.at("fps").get<double>(),
                  c.at("loop").get<bool>() ? "loop" : "once");
    rows.push_back({title, std::move(cells)});
  }
  std::vector<Cell> lone;
  for (auto& [sn, s] : sprites.items())
    if (!used.count(sn)) lone.push_back(spriteCell(*atlas, s, sn));

  // A label is 7 px tall and starts 2 px under its cell, so it takes 9 of the kLabel pixels
  // reserved for it.
  constexpr int kMaxWidth = 1400, kGap = 8, kLabel = 10;
  // Lone sprites wrap into rows of at most kMaxWidth.
  std::vector<std::pair<std::string, std::vector<Cell>>> loneRows;
  {
    std::vector<Cell> row;
    int x = 0;
    for (auto& c : lone) {
      // A cell is as wide as the larger of picture and label, so a long name under a small sprite
      // does not run into the next one. The same formula is used for measuring and drawing below.
      const int cw = std::max(c.image.width(), textWidth(c.label)) + kGap;
      // With x = 1300 and cw = 136 the row would reach 1436, so a new one starts. The test for an
      // empty row lets a sprite wider than the limit have a row to itself instead of leaving a
      // blank one before it. The moved-from row is reset before it is used again.
      if (x + cw > kMaxWidth && !row.empty()) loneRows.push_back({"", std::move(row)}), row = {}, x = 0;
      x += cw;
      row.push_back(std::move(c));
    }
    if (!row.empty()) loneRows.push_back({"", std::move(row)});
    // Only the first wrapped row is titled; the others keep an empty title, which takes no height
    // in the layout.
    if (!loneRows.empty()) loneRows.front().first = name + ": sprites";
  }
  for (auto& r : loneRows) rows.push_back(std::move(r));

  // This pass only measures, because the image needs its size before anything is drawn. Its steps
  // must match those of the drawing pass: a titled row of 128 px cells takes 12 + 128 + 10 + 8 =
  // 158 px in both.
  int width = 200, height = kGap;
  for (auto& [title, cells] : rows) {
    int x = kGap, h = 0;
    for (auto& c : cells) x += std::max(c.image.width(), textWidth(c.label)) + kGap, h = std::max(h, c.image.height());
    width = std::max({width, x, textWidth(title) + 2 * kGap});
    height += (title.empty() ? 0 : kLabel + 2) + h + kLabel + kGap;
  }
  // Clip rows are not wrapped, so a long clip can ask for a very wide sheet; the cap limits the
  // image to 4096 px.
  Image sheet(std::min(width, 4096), height, hex(0x24242c));
  int y = kGap;
  for (auto& [title, cells] : rows) {
    if (!title.empty()) {
      drawText(sheet, kGap, y, title, hex(0xffe080));
      y += kLabel + 2;
    }
    int x = kGap, h = 0;
    for (auto& c : cells) {
      sheet.copy(c.image, x, y);
      drawText(sheet, x, y + c.image.height() + 2, c.label, hex(0xe0e0e8));
      h = std::max(h, c.image.height());
      x += std::max(c.image.width(), textWidth(c.label)) + kGap;
    }
    y += h + kLabel + kGap;
  }
  writePng(root / "contact_sheets" / (name + ".png"), sheet);
}

// A street scene of each city at game scale (10 x 5.6 units): sky, the parallax layers, the ground and
// the hero, to judge how the pieces read together.
void renderCityScene(const fs::path& root, const std::string& city) {
  auto load = [&](const std::string& atlas) {
    const auto desc = readJson(root / "art" / (atlas + ".json"));
    auto img = decodePng(readBytes(root / "art" / desc.at("image").get<std::string>()));
    if (!img) throw std::runtime_error(atlas + ".png: cannot decode");
    return std::pair{desc, *img};
  };
  const auto [cd, ci] = load(city);
  auto sprite = [&](const nlohmann::json& d, const Image& img, const std::string& n) {
    const auto& r = d.at("sprites").at(n).at("rect");
    return img.cropped(r[0], r[1], r[2], r[3]);
  };
  // At 64 pixels per unit, 10 units are 640 px and 5.6 units are 358 px after rounding down.
  Image scene(640, 358);
  scene.copy(sprite(cd, ci, "bg_sky"), 0, 0);
  const Image far = sprite(cd, ci, "bg_far"), mid = sprite(cd, ci, "bg_mid"), nearL = sprite(cd, ci, "bg_near");
  // The ground's top is at 358 - 64 = 294. Each layer's bottom edge is set a few pixels lower, and
  // the ground drawn later covers that overlap. The second copy of a layer sits 640 px to the
  // right of the first, so a layer of that width continues without a gap.
  scene.blit(far, -100, 358 - 64 - far.height() + 10);
  scene.blit(far, 540, 358 - 64 - far.height() + 10);
  scene.blit(mid, -220, 358 - 64 - mid.height() + 20);
  scene.blit(mid, 420, 358 - 64 - mid.height() + 20);
  scene.blit(nearL, -40, 358 - 64 - nearL.height() + 8);
  scene.blit(nearL, 600, 358 - 64 - nearL.height() + 8);
  const Image ground = sprite(cd, ci, "ground"), left = sprite(cd, ci, "ground_right"), pit = sprite(cd, ci, "pit");
  // Ten 64 px tiles fill the width: the seventh, at 384, is "ground_right", the eighth, at 448, is
  // the pit, and the rest are plain ground.
  for (int x = 0; x < 640; x += 64) scene.blit(x == 384 ? left : (x == 448 ? pit : ground), x, 358 - 64);
  const Image plat = sprite(cd, ci, "platform");
  scene.blit(plat, 448, 200);
  scene.blit(plat, 512, 200);
  if (d_hero_loaded) {
    // Positions are top-left corners, so 64 px above the ground's top makes a frame 64 px high
    // stand on it.
    scene.blit(sprite(heroDesc, heroImg, "idle_0"), 120, 358 - 64 - 64);
    scene.blit(sprite(heroDesc, heroImg, "run_2"), 220, 358 - 64 - 64);
  }
  writePng(root / "contact_sheets" / (city + "_scene.png"), scene.scaled(2));
}

Sound readWav(const fs::path& p) {
  const auto b = readBytes(p);
  // WAV numbers are little-endian. Each byte is widened to uint32_t before the shift, since a
  // plain byte would become a signed int and could overflow at 24 bits. The caller must make sure
  // that four bytes are left.
  auto u32 = [&](size_t i) {
    return uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 | uint32_t(b[i + 2]) << 16 | uint32_t(b[i + 3]) << 24;
  };
  // The size is tested first, so the two tags are compared only when their bytes exist.
  if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
    throw std::runtime_error(p.string() + ": not a WAV file");
  Sound s;
  size_t pos = 12;
  while (pos + 8 <= b.size()) {
    const std::string id(b.begin() + long(pos), b.begin() + long(pos) + 4);
    const uint32_t len = u32(pos + 4);
    // The loop condition guarantees 8 bytes from pos, so this subtraction cannot wrap, whereas
    // adding a huge len to pos might on a 32-bit size_t.
    if (len > b.size() - pos - 8) throw std::runtime_error(p.string() + ": chunk runs past the end");
    if (id == "fmt ") {
      // Offsets count from the chunk's start, 8 bytes before its contents: format code at 8 (1 is
      // PCM), channels at 10, sample rate at 12 and bits per sample at 22.
      if (b[pos + 8] != 1 || b[pos + 10] != 1 || b[pos + 22] != 16)
        throw std::runtime_error(p.string() + ": expected 16-bit PCM mono");
      s.rate = int(u32(pos + 12));
    } else if (id == "data") {
      for (size_t i = pos + 8; i + 1 < pos + 8 + len; i += 2)
        s.samples.push_back(float(int16_t(uint16_t(b[i] | b[i + 1] << 8))) / 32768.f);
    }
    // RIFF pads chunks to an even length without counting the pad byte, so a chunk of 5 bytes
    // moves pos by 8 + 5 + 1 = 14. Unknown chunks are stepped over in the same way.
    pos += 8 + len + (len & 1);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: contact_sheet GENERATED_DIR\n");
    return 2;
  }
  try {
    const fs::path root = argv[1];
    const auto manifest = readJson(root / "manifest.json");
    // The manifest has been read by now, so a wrong directory fails before anything is deleted.
    // Clearing the folder keeps sheets of atlases that no longer exist from lingering.
    fs::remove_all(root / "contact_sheets");
    fs::create_directories(root / "contact_sheets");
    for (auto& [name, _] : manifest.at("atlases").items()) renderSheet(root, name);
    if (manifest.at("atlases").contains("hero")) {
      heroDesc = readJson(root / "art" / "hero.json");
      heroImg = *decodePng(readBytes(root / "art" / "hero.png"));
      d_hero_loaded = true;
    }
    for (auto& [name, _] : manifest.at("atlases").items())
      if (name.rfind("city_", 0) == 0) renderCityScene(root, name);

    std::ofstream report(root / "audio_report.txt");
    report << "clip                                seconds   peak dBFS  loudness dBFS (gated RMS)\n";
    double total = 0;
    for (auto& [name, e] : manifest.at("audio").items()) {
      const Sound s = readWav(root / e.at("file").get<std::string>());
      const AudioStats st = analyze(s);
      total += st.seconds;
      char line[200];
      std::snprintf(line, sizeof line, "%-34s %8.3f %10.1f %12.1f\n", name.c_str(), st.seconds, st.peakDb,
                    st.loudnessDb);
      report << line;
    }
    char line[120];
    std::snprintf(line, sizeof line, "%zu clips, %.1f s in all\n", manifest.at("audio").size(), total);
    report << line;
    // A stream's error state persists, so this one test also catches a failed open or an earlier
    // failed write.
    if (!report) throw std::runtime_error("cannot write audio_report.txt");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "contact_sheet: %s\n", e.what());
    return 1;
  }
  return 0;
}
