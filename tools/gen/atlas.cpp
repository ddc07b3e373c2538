/*
 * Collects named sprites and clips in memory, lays the sprites out on one image, and writes that
 * image with a JSON description. Sprites go in first, because a clip is accepted only if each of
 * its frames is already known. Packing is const and works through pointers into the sprite list,
 * so its result holds only until another sprite is added. Writing packs afresh, so the rects in
 * the JSON come from the same layout as the pixels in the PNG.
 */
#include "atlas.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "png.h"

namespace tarvok::gen {

namespace {
// Every sprite's edge pixels are repeated this far around it (extruded), so that sampling at its
// edge, filtered and scaled, never reaches a neighbour or the empty atlas: tiles join without a seam.
constexpr int kPad = 2;

// (x0, y0) is where the sprite itself starts; the border goes outside it. The loops run past the
// sprite on each side and clamp the source: for a width of 64, x goes from -2 to 65 and reads
// columns 0 to 63. Clamping needs at least one pixel, which Atlas::add ensures by refusing empty
// images.
void copyExtruded(Image& atlas, const Image& sprite, int x0, int y0) {
  const int w = sprite.width(), h = sprite.height();
  for (int y = -kPad; y < h + kPad; ++y)
    for (int x = -kPad; x < w + kPad; ++x)
      atlas.set(x0 + x, y0 + y, sprite.get(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)));
}
}  // namespace

void Atlas::add(Sprite sprite) {
  if (sprite.image.empty()) throw std::logic_error(name_ + ": empty sprite " + sprite.name);
  if (index_.count(sprite.name)) throw std::logic_error(name_ + ": duplicate sprite " + sprite.name);
  // The size before the push is the new sprite's position. Positions stay valid when the vector
  // grows, which pointers would not.
  index_[sprite.name] = sprites_.size();
  sprites_.push_back(std::move(sprite));
}

void Atlas::add(const std::string& name, Image image, float pivotX, float pivotY) {
  add(Sprite{name, std::move(image), pivotX, pivotY, std::nullopt});
}

void Atlas::addClip(const std::string& clip, const std::vector<Image>& frames, float fps, bool loop, float pivotX,
                    float pivotY) {
  Clip c{{}, fps, loop};
  for (size_t i = 0; i < frames.size(); ++i) {
    const std::string name = clip + "_" + std::to_string(i);
    add(name, frames[i], pivotX, pivotY);
    c.frames.push_back(name);
  }
  addClip(clip, std::move(c));
}

void Atlas::addClip(const std::string& clip, Clip c) {
  if (clips_.count(clip)) throw std::logic_error(name_ + ": duplicate clip " + clip);
  if (c.frames.empty()) throw std::logic_error(name_ + ": clip without frames " + clip);
  // All checks come before the store, so a refused clip leaves clips_ unchanged.
  for (auto& f : c.frames)
    if (!index_.count(f)) throw std::logic_error(name_ + ": clip " + clip + " names a missing sprite " + f);
  clips_[clip] = std::move(c);
}

const Sprite* Atlas::find(const std::string& name) const {
  auto it = index_.find(name);
  // The pointer leads into sprites_, and a later add may move the elements and leave it dangling.
  return it == index_.end() ? nullptr : &sprites_[it->second];
}

Atlas::Packed Atlas::pack() const {
  std::vector<const Sprite*> order;
  long area = 0;
  int widest = 0;
  for (auto& s : sprites_) {
    order.push_back(&s);
    area += long(s.image.width() + 2 * kPad) * long(s.image.height() + 2 * kPad);
    widest = std::max(widest, s.image.width() + 2 * kPad);
  }
  // Names are unique, so breaking height ties by name gives one fixed order, and the layout does
  // not depend on the order of adding.
  std::stable_sort(order.begin(), order.end(), [](const Sprite* a, const Sprite* b) {
    if (a->image.height() != b->image.height()) return a->image.height() > b->image.height();
    return a->name < b->name;
  });
  int width = 256;
  while (width < widest || long(width) * long(width) < area * 5 / 4) width *= 2;

  Packed out;
  int x = kPad, y = kPad, shelf = 0;
  for (const Sprite* s : order) {
    // x is the sprite's own left edge, past its padding. With width 256 and 64 px sprites, x takes
    // 2, 70 and 138; at 206 the sprite would end at 272 with padding, so a new shelf starts.
    if (x + s->image.width() + kPad > width) {
      x = kPad;
      y += shelf + 2 * kPad;
      shelf = 0;
    }
    out.placed.push_back({s, x, y});
    x += s->image.width() + 2 * kPad;
    shelf = std::max(shelf, s->image.height());
  }
  // Adding 3 before the division rounds up to a multiple of 4: a single 65 px shelf needs 2 + 65 +
  // 2 = 69 and gets 72. Pixels are copied only afterwards, since the height is not known until the
  // last sprite is placed.
  const int height = (y + shelf + kPad + 3) / 4 * 4;
  out.image = Image(width, height);
  for (auto& p : out.placed) copyExtruded(out.image, p.sprite->image, p.x, p.y);
  return out;
}

void Atlas::write(const std::filesystem::path& dir) const {
  const Packed packed = pack();
  writePng(dir / (name_ + ".png"), packed.image);

  nlohmann::json j;
  j["image"] = name_ + ".png";
  j["pixelsPerUnit"] = kPixelsPerUnit;
  // Starting from an explicit object makes an atlas without sprites write {} here, so readers that
  // look up the key still find it.
  j["sprites"] = nlohmann::json::object();
  // Fractions are rounded to 1/10000 so that the text never depends on float printing details.
  auto frac = [](float v) { return std::round(double(v) * 10000.0) / 10000.0; };
  for (auto& p : packed.placed) {
    nlohmann::json s;
    // The rect leaves out the extruded border, so a reader cuts out just the original pixels.
    s["rect"] = {p.x, p.y, p.sprite->image.width(), p.sprite->image.height()};
    s["pivot"] = {frac(p.sprite->pivotX), frac(p.sprite->pivotY)};
    if (p.sprite->border) s["border"] = *p.sprite->border;
    j["sprites"][p.sprite->name] = s;
  }
  j["clips"] = nlohmann::json::object();
  for (auto& [name, c] : clips_) j["clips"][name] = {{"frames", c.frames}, {"fps", frac(c.fps)}, {"loop", c.loop}};
  std::ofstream f(dir / (name_ + ".json"));
  f << j.dump(1) << "\n";
  if (!f) throw std::runtime_error("cannot write " + (dir / (name_ + ".json")).string());
}

}  // namespace tarvok::gen
