#pragma once
// Sprite atlases: sprites and clips collected by a generator, packed into one PNG and described in
// JSON ({"image", "pixelsPerUnit", "sprites": {name: {rect, pivot, border}}, "clips": {...}}).
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "image.h"

namespace tarvok::gen {

inline constexpr int kPixelsPerUnit = 64;

struct Sprite {
  std::string name;
  Image image;
  // Fractions of the rect from its bottom-left corner; (0.5, 0) puts the pivot at the feet.
  float pivotX = 0.5f, pivotY = 0.f;
  // Nine-slice borders in pixels: left, bottom, right, top.
  std::optional<std::array<int, 4>> border;
};

struct Clip {
  std::vector<std::string> frames;
  float fps = 12;
  bool loop = true;
};

struct PackedSprite {
  const Sprite* sprite;
  int x, y;
};

class Atlas {
 public:
  explicit Atlas(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  // Throws std::logic_error on a duplicate or empty sprite.
  void add(Sprite sprite);
  void add(const std::string& name, Image image, float pivotX = 0.5f, float pivotY = 0.f);
  // Adds the frames as sprites "<clip>_<i>" and the clip "<clip>" that plays them in order.
  void addClip(const std::string& clip, const std::vector<Image>& frames, float fps, bool loop, float pivotX = 0.5f,
               float pivotY = 0.f);
  // A clip over sprites that already exist (frames may repeat).
  void addClip(const std::string& clip, Clip c);

  const std::vector<Sprite>& sprites() const { return sprites_; }
  const std::map<std::string, Clip>& clips() const { return clips_; }
  const Sprite* find(const std::string& name) const;

  // Shelf packing, tallest first. Each sprite's edge pixels are repeated 2 px around it, so that
  // filtered and scaled drawing at its edges never picks up a neighbour or empty atlas.
  struct Packed {
    Image image;
    std::vector<PackedSprite> placed;
  };
  Packed pack() const;
  // Writes <dir>/<name>.png and <dir>/<name>.json.
  void write(const std::filesystem::path& dir) const;

 private:
  std::string name_;
  std::vector<Sprite> sprites_;
  std::map<std::string, size_t> index_;
  std::map<std::string, Clip> clips_;
};

}  // namespace tarvok::gen
