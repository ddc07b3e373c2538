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

struct TextureSource {
  std::filesystem::path file;  // empty for in-memory pixels
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // RGBA8, rows from the top, when made in memory
  std::uint64_t version = 1;         // bumped when the pixels change
};

// The same file always gets the same id.
int textureForFile(const std::filesystem::path& file, int width, int height);
int createTexture(int width, int height, std::vector<std::uint8_t> rgba);
void updateTexture(int id, int width, int height, std::vector<std::uint8_t> rgba);
// Null for an unknown id.
const TextureSource* textureSource(int id);
int textureCount();

}  // namespace tarvok::engine
