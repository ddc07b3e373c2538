#pragma once
// The texture table: what the drawing side uploads. An entry is an image file (decoded by the
// device) or pixels made in memory (glyph atlases, generated pictures). Ids are small integers;
// id 0 is a 1x1 white texture for plain shapes. Main loop only.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvok::engine {

inline constexpr int kWhiteTexture = 0;

// A rectangle of pixels, x to the right and y down from the top-left corner.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  std::int64_t area() const { return empty() ? 0 : std::int64_t(width) * height; }
  // The smallest rectangle holding both (the other one when this one is empty).
  PixelRect joined(const PixelRect& o) const;
};

// A rectangle of an in-memory texture written in place, and the version that write made.
struct TextureChange {
  std::uint64_t version = 0;
  PixelRect rect;
};
inline constexpr std::size_t kMaxTextureChanges = 16;

struct TextureSource {
  std::filesystem::path file;  // empty for in-memory pixels
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // RGBA8, rows from the top, when made in memory
  std::uint64_t version = 1;         // bumped when the pixels change
  // The version at which the whole picture was last replaced. A device holding a copy of at
  // least this version brings it up to date by copying only the changes newer than its copy.
  std::uint64_t wholeSince = 1;
  std::vector<TextureChange> changes;  // since wholeSince, oldest first, at most kMaxTextureChanges
  std::uint64_t copied = 0;            // the newest version a device reported copying
};

// The same file always gets the same id.
int textureForFile(const std::filesystem::path& file, int width, int height);
int createTexture(int width, int height, std::vector<std::uint8_t> rgba);
void updateTexture(int id, int width, int height, std::vector<std::uint8_t> rgba);
// The pixels of an in-memory texture, to write in place (null for a file's texture or an unknown
// id); each write is then reported with textureChanged, which a device copies alone.
std::uint8_t* texturePixels(int id);
void textureChanged(int id, PixelRect written);
// A device reports the version it now holds: later writes no longer join what it has copied.
void textureCopied(int id, std::uint64_t version);

// What a holder of a copy at version `held` lacks: calls copy(rect) for each rectangle written
// since, and returns true; false (calling nothing) when it must take the whole picture again.
template <class Copy>
bool forEachChangeSince(const TextureSource& s, std::uint64_t held, Copy&& copy) {
  if (held < s.wholeSince || held > s.version) return false;
  for (const TextureChange& c : s.changes)
    if (c.version > held) copy(c.rect);
  return true;
}
// Null for an unknown id.
const TextureSource* textureSource(int id);
int textureCount();

}  // namespace tarvok::engine
