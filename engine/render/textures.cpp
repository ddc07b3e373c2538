#include "engine/render/textures.h"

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
    entries.push_back(std::move(white));
  }
};

Table& table() {
  static Table t;
  return t;
}

}  // namespace

int textureForFile(const std::filesystem::path& file, int width, int height) {
  Table& t = table();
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
  ++s.version;
}

const TextureSource* textureSource(int id) {
  Table& t = table();
  if (id < 0 || id >= static_cast<int>(t.entries.size())) return nullptr;
  return &t.entries[static_cast<std::size_t>(id)];
}

int textureCount() { return static_cast<int>(table().entries.size()); }

}  // namespace tarvok::engine
