#pragma once
// Sprite atlases: a PNG and a JSON description (art/<atlas>.json). The JSON gives each sprite's
// rectangle, pivot and borders and the atlas's clips; only the PNG's size is read here, the
// pixels are decoded by the drawing device.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sprites.h"

namespace tarvok::engine {

class ContentLoader;

struct Atlas {
  std::string name;             // "hero"
  std::filesystem::path image;  // the PNG
  int texture = 0;
  Vec2 size{0, 0};  // pixels
  float pixelsPerUnit = 64;
  std::map<std::string, Sprite, std::less<>> sprites;
  std::map<std::string, SpriteClip, std::less<>> clips;
};

// Width and height from a PNG's header; throws ContentError when the file is not a PNG.
Vec2 pngSize(const std::filesystem::path& file);

// What the pixels of one sprite's rectangle cover (x, y, w, h in image pixels, like Sprite::rect):
// `opaque` holds every pixel that is not fully transparent; `pieces` cover it in cells of
// kPieceCell pixels, fully transparent cells left out, runs of alike cells merged (see
// Sprite::pieces). A cell is solid or transparent only when the pixels a pixel around it are too.
struct SpriteCoverage {
  glm::vec4 rect{0, 0, 0, 0};
  glm::vec4 opaque{0, 0, 0, 0};
  std::vector<Sprite::Piece> pieces;
};
constexpr int kPieceCell = 16;
// Works out `opaque` and `pieces` of c.rect from RGBA8 pixels (rows from the top, `pitch` bytes
// apart).
void measureCoverage(const std::uint8_t* rgba, int width, int height, int pitch, SpriteCoverage& c);

// Finds the coverage of each rectangle of an image (the window backend can read pixels, the
// headless side cannot). Returns false when the image cannot be read. It runs on a worker thread,
// one per atlas, while loading goes on; what it leaves in `onMainLoop` runs on the main loop
// afterwards (handing the decoded pixels to the device).
using OpaqueBoundsFinder = std::function<bool(const std::filesystem::path& image, std::vector<SpriteCoverage>& rects,
                                              std::function<void()>& onMainLoop)>;
void setOpaqueBoundsFinder(OpaqueBoundsFinder finder);
// Waits for the atlas images still being read and completes them (their sprites' opaque parts,
// their pixels handed over). The drawing system calls it before it draws; main loop only.
void finishAtlasReads();

// Parses an atlas description. Throws ContentError (with a JSON pointer) on a bad file.
std::shared_ptr<const Atlas> loadAtlas(const std::filesystem::path& jsonFile, std::string name);

// Splits "hero/run_3" into ("hero", "run_3"); the atlas part may itself hold slashes.
bool splitResourcePath(std::string_view path, std::string_view& atlas, std::string_view& item);

// Registers the "sprite" and "spriteclip" resource kinds (atlases found as art/<atlas>.json).
void registerAtlasResources(ContentLoader& content);

}  // namespace tarvok::engine
