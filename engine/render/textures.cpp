/*
 * Keeps one process-wide table of pictures with a version for each, so a drawing device can tell
 * how stale its copy is. Ids are positions in the table and entries are never removed, so an id
 * stays good for the whole run. Writes to in-memory pixels are logged as rectangles; a device
 * reads that log through forEachChangeSince and reports back with textureCopied, which in turn
 * decides whether the next write may join the last one.
 */
#include "engine/render/textures.h"

#include <algorithm>
#include <map>

namespace tarvok::engine {
namespace {

struct Table {
  std::vector<TextureSource> entries;
  std::map<std::string, int> byFile;
  Table() {
    TextureSource white;
    white.width = white.height = 1;
    white.pixels = {255, 255, 255, 255};
    // Being first is what gives the white pixel id 0, the value of kWhiteTexture.
    entries.push_back(std::move(white));
  }
};

Table& table() {
  static Table t;
  return t;
}

}  // namespace

// An empty side is skipped, so its position cannot stretch the result. {0,0,4,4} and {6,0,2,4}
// give {0,0,8,4}, gap included.
PixelRect PixelRect::joined(const PixelRect& o) const {
  if (empty()) return o;
  if (o.empty()) return *this;
  const int x0 = std::min(x, o.x), y0 = std::min(y, o.y);
  const int x1 = std::max(x + width, o.x + o.width), y1 = std::max(y + height, o.y + o.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

int textureForFile(const std::filesystem::path& file, int width, int height) {
  Table& t = table();
  // Normalised as text, without asking the disk: "a/./b.png" and "a/b.png" share an id.
  const std::string key = file.lexically_normal().string();
  if (auto it = t.byFile.find(key); it != t.byFile.end()) return it->second;
  TextureSource s;
  s.file = file;
  s.width = width;
  s.height = height;
  t.entries.push_back(std::move(s));
  const int id = static_cast<int>(t.entries.size()) - 1;
  t.byFile[key] = id;
  return id;
}

int createTexture(int width, int height, std::vector<std::uint8_t> rgba) {
  TextureSource s;
  s.width = width;
  s.height = height;
  s.pixels = std::move(rgba);
  table().entries.push_back(std::move(s));
  return static_cast<int>(table().entries.size()) - 1;
}

void updateTexture(int id, int width, int height, std::vector<std::uint8_t> rgba) {
  Table& t = table();
  if (id <= kWhiteTexture || id >= static_cast<int>(t.entries.size())) return;
  TextureSource& s = t.entries[static_cast<std::size_t>(id)];
  s.width = width;
  s.height = height;
  s.pixels = std::move(rgba);
  // Copies older than this fail the wholeSince test in forEachChangeSince and are taken anew, so
  // the logged rectangles can go.
  s.wholeSince = ++s.version;
  s.changes.clear();
}

std::uint8_t* texturePixels(int id) {
  Table& t = table();
  if (id <= kWhiteTexture || id >= static_cast<int>(t.entries.size())) return nullptr;
  TextureSource& s = t.entries[static_cast<std::size_t>(id)];
  return s.file.empty() && !s.pixels.empty() ? s.pixels.data() : nullptr;
}

void textureChanged(int id, PixelRect r) {
  Table& t = table();
  if (id <= kWhiteTexture || id >= static_cast<int>(t.entries.size())) return;
  TextureSource& s = t.entries[static_cast<std::size_t>(id)];
  const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  // Clips to the picture: x -2 with width 5 becomes x 0 with width 3.
  r = {x0, y0, std::min(r.x + r.width, s.width) - x0, std::min(r.y + r.height, s.height) - y0};
  if (r.empty()) return;
  const std::uint64_t version = ++s.version;
  // A change next to the last one not yet copied (the glyphs of one frame, side by side on a
  // shelf) joins it; joining is always safe, as a device copies the joined rectangle when it
  // lacks either part.
  if (!s.changes.empty() && s.changes.back().version > s.copied) {
    TextureChange& last = s.changes.back();
    const PixelRect both = last.rect.joined(r);
    // Two 10x10 glyphs side by side join (200 <= 400); at opposite corners of 100x100 they would
    // not (10000 > 400).
    if (both.area() <= 2 * (last.rect.area() + r.area())) {
      last = {version, both};
      return;
    }
  }
  if (s.changes.size() == kMaxTextureChanges) {
    // The two oldest become one, under the newer version.
    s.changes[1].rect = s.changes[0].rect.joined(s.changes[1].rect);
    // A device whose copy lies between the two versions copies more than it lacks, never less.
    s.changes.erase(s.changes.begin());
  }
  if (s.changes.capacity() < kMaxTextureChanges) s.changes.reserve(kMaxTextureChanges);
  s.changes.push_back({version, r});
}

void textureCopied(int id, std::uint64_t version) {
  Table& t = table();
  if (id <= kWhiteTexture || id >= static_cast<int>(t.entries.size())) return;
  TextureSource& s = t.entries[static_cast<std::size_t>(id)];
  s.copied = std::max(s.copied, version);
}

const TextureSource* textureSource(int id) {
  Table& t = table();
  if (id < 0 || id >= static_cast<int>(t.entries.size())) return nullptr;
  // Points into the vector, so adding a texture can leave it dangling.
  return &t.entries[static_cast<std::size_t>(id)];
}

int textureCount() { return static_cast<int>(table().entries.size()); }

}  // namespace tarvok::engine
