#pragma once
// Reads a level's street from a Tiled JSON map (orthogonal, 64 px tiles = 1 unit) and turns it into
// scene objects written as in a scene file, so that one builder makes scenes, templates and maps.
//
// - Tile layers become tiled sprites, one per horizontal run of the same tile, and, where the
//   tiles are solid, box colliders merged from those runs (a long street has a few bodies).
// - Object layers become template instances (or plain objects) whose custom properties set
//   component fields ("EnemySpawner.time"); object-reference properties become references.
// The format is described in docs/levels.md.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace tarvok::engine {

class ContentLoader;

struct MapObjects {
  Json objects = Json::array();  // scene objects, each with "id": "map:<object id>" where it has one
  // Where each object came from, for error lines: layer "Enemies", object 12 "walker".
  std::vector<std::string> origins;
};

// Throws FileError naming the map (or tileset), the layer, the object and what was expected.
MapObjects readTiledMap(const std::filesystem::path& mapFile, ContentLoader& content);

// Merges the solid cells of a grid (row 0 at the top, as in the map) into boxes: each row's runs,
// then runs of the same columns on the rows below. Boxes are {column, row, width, height}.
struct CellBox {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const CellBox&, const CellBox&) = default;
};
std::vector<CellBox> mergeSolidCells(const std::vector<bool>& solid, int width, int height);

}  // namespace tarvok::engine
