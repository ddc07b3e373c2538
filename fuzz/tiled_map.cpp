// Tiled maps (maps/*.tmj) with their tilesets: the fuzzed map is maps/fuzz, named by a scene as a
// level's scene names its map, then run for a few frames. The input is the map, optionally
// followed by a NUL byte and a tileset "fuzz.tsj" beside it; the game's generated tilesets are
// found by their names too.

#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvok::fuzz;
  static const auto root = [] {
    writeScratch("map_root/scenes/level.json", R"({"name": "Level", "map": "maps/fuzz", "objects": [
      {"id": "marker", "name": "Marker", "position": [2, 1]}]})");
    std::filesystem::copy_file(gameContent() / "layers.json", scratch() / "map_root/layers.json",
                               std::filesystem::copy_options::overwrite_existing);
    return scratch() / "map_root";
  }();
  const std::string_view input = text(data, size);
  const auto split = input.find('\0');
  writeScratch("map_root/maps/fuzz.tmj", input.substr(0, split));
  writeScratch("map_root/maps/fuzz.tsj",
               split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
  Session session(root);
  if (const auto error = session.runtime().loadSceneFileNow(root / "scenes/level.json")) {
    note(*error);
  } else {
    session.frames(3);
  }
  return 0;
}
