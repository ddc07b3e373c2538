/*
 * Translates a Tiled JSON map into the object JSON of a scene file, so that the scene builder
 * needs no second way to build. The header and tilesets are read first, because the layers look
 * their tiles up there; each tile layer then becomes one object with sprites and colliders below
 * it, and each map object an entry with the id "map:<number>". References between objects are
 * collected on the way and checked last, since one may name an object in a later layer. Tiled
 * measures in pixels downwards from the top, the result in tiles upwards from the bottom.
 */
#include "engine/content/tiled_map.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "engine/content/content_loader.h"
#include "engine/content/template.h"
#include "platform/parse.h"
#include "platform/sprites.h"

namespace tarvok::engine {

namespace fs = std::filesystem;

namespace {

// Tiled keeps flip flags in the top four bits of a tile number and the tile's global id in the
// rest: 0x80000005 is tile 5, flipped horizontally.
constexpr std::uint32_t kFlipHorizontal = 0x80000000u;
constexpr std::uint32_t kFlipVertical = 0x40000000u;
constexpr std::uint32_t kFlipDiagonal = 0x20000000u;
constexpr std::uint32_t kRotateHex = 0x10000000u;
constexpr std::uint32_t kGidBits = 0x0FFFFFFFu;
// One tile is one world unit, so pixel positions and sizes are divided by this.
constexpr int kTilePixels = 64;

// An empty place leaves only "expected ..." after the file; otherwise the place comes first, as
// in: layer "Ground": expected ...
[[noreturn]] void refuse(const fs::path& file, const std::string& where, const std::string& expected) {
  throw FileError(file, (where.empty() ? "" : where + ": ") + "expected " + expected);
}

std::string shown(const Json& j) { return jsonExcerpt(j); }

// Tiled's custom properties: [{"name", "type", "value"}].
struct Property {
  std::string name;
  std::string type;
  // Points into the parsed map or tileset, so a property must not outlive that document.
  const Json* value;
};

std::vector<Property> propertiesOf(const Json& owner, const fs::path& file, const std::string& where) {
  std::vector<Property> out;
  if (!owner.contains("properties")) return out;
  const Json& list = owner["properties"];
  if (!list.is_array()) refuse(file, where, "\"properties\" as an array");
  for (const Json& p : list) {
    if (!p.is_object() || !p.contains("name") || !p["name"].is_string() || !p.contains("value"))
      refuse(file, where, "properties with a name and a value, got " + shown(p));
    // A property without a type is treated as text.
    std::string type = p.contains("type") && p["type"].is_string() ? p["type"].get<std::string>() : "string";
    out.push_back({p["name"].get<std::string>(), std::move(type), &p["value"]});
  }
  return out;
}

// The result points into props and is valid only while that list is unchanged; null means there is
// no such property.
const Property* findProperty(const std::vector<Property>& props, std::string_view name) {
  for (const auto& p : props) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// An integer that an int holds (get<int> would wrap 2147483648 round to -2147483648).
bool fitsInt(const Json& v) { return jsonInt(v).has_value(); }

// A missing key is an error unless a fallback of 0 or more is given; the default of -1 means
// "required". Negative values in the file are returned as they are, so callers check the range
// themselves.
int intAt(const Json& j, const char* key, const fs::path& file, const std::string& where, int fallback = -1) {
  if (!j.contains(key)) {
    if (fallback >= 0) return fallback;
    refuse(file, where, std::string("\"") + key + "\"");
  }
  const Json& v = j[key];
  if (!v.is_number_integer() || !fitsInt(v))
    refuse(file, where, std::string("\"") + key + "\" as a whole number, got " + shown(v));
  return v.get<int>();
}

// A missing key counts as 0, which is how a point without a size or an object without a rotation
// gets its values.
double numberAt(const Json& j, const char* key, const fs::path& file, const std::string& where) {
  if (!j.contains(key)) return 0;
  const Json& v = j[key];
  if (!v.is_number() || !std::isfinite(v.get<double>()))
    refuse(file, where, std::string("\"") + key + "\" as a number, got " + shown(v));
  return v.get<double>();
}

// A file named relative to a map, as a content path: inside the content root, no extension.
std::string contentPathOf(const fs::path& relative, const fs::path& mapFile, const fs::path& root, std::string& error) {
  // Purely textual, so the file need not exist. From content/maps/town.tmj,
  // "../templates/crate.json" becomes content/templates/crate.json and then "templates/crate".
  const fs::path full = (mapFile.parent_path() / relative).lexically_normal();
  const fs::path inside = full.lexically_relative(fs::path(root).lexically_normal());
  // A leading ".." means the file lies outside the root; an empty result means no relative path
  // leads there at all.
  if (inside.empty() || *inside.begin() == "..") {
    // Handed back instead of thrown, because the callers differ: a tileset outside the root is
    // still searched for by name, while a file property is refused. The text is not cleared on
    // success, so callers pass in an empty one.
    error = "a file inside the content folder, not \"" + relative.generic_string() + "\"";
    return {};
  }
  fs::path p = inside;
  p.replace_extension();
  return p.generic_string();
}

struct Tile {
  std::string sprite;  // "<atlas>/<name>"
  bool solid = false;
  Vec2 pivot{0.5f, 0.5f};
  Vec2 size{1, 1};  // in world units
};

struct Tileset {
  // A tile's global id is this number plus its local id.
  std::uint32_t firstGid = 0;
  // Leaving a tile out is no error in itself; only a map cell that uses it is refused.
  std::map<std::uint32_t, Tile> tiles;  // by local id; tiles without a sprite are left out
  // Named in errors: the tileset's own file, or the map when the tileset is embedded.
  fs::path file;
};

// Reads a tileset embedded in the map or kept in a file of its own. The first global id comes from
// the map's entry in both cases, as it depends on the map and not on the tileset.
Tileset readTileset(const Json& entry, std::size_t index, const fs::path& mapFile, ContentLoader& content) {
  const std::string where = fmt::format("tileset {}", index);
  if (!entry.is_object()) refuse(mapFile, where, "a tileset object");
  Tileset set;
  const int first = intAt(entry, "firstgid", mapFile, where);
  // Global id 0 marks an empty cell, so no tileset may start there.
  if (first < 1) refuse(mapFile, where, "\"firstgid\" of 1 or more");
  set.firstGid = static_cast<std::uint32_t>(first);
  set.file = mapFile;
  Json body = entry;
  if (entry.contains("source")) {
    if (!entry["source"].is_string()) refuse(mapFile, where, "\"source\" as a file name");
    const fs::path relative = entry["source"].get<std::string>();
    // The generated tilesets live in the build's generated folder, which a map names by a path
    // that holds in the source tree (../../build/generated/maps/x.tsj); elsewhere (an installed
    // game, another build folder) they are found by name in the content and generated folders.
    std::string error;
    // Called only for its verdict on whether the path lies inside the content root; the returned
    // path is not used.
    contentPathOf(relative, mapFile, content.root(), error);
    fs::path source = (mapFile.parent_path() / relative).lexically_normal();
    // A path that leaves the content root goes to the search even if a file exists there. For
    // "../../build/generated/maps/x.tsj" the search asks for "maps/x" with the extension ".tsj".
    if (!error.empty() || !fs::is_regular_file(source)) {
      const auto found = content.findFile("maps/" + relative.stem().string(), {relative.extension().string()});
      if (!found) {
        // A bare file name can only lie outside when the map itself does, so the message about the
        // content folder helps more than the one about search places.
        if (!error.empty() && relative.filename() == relative) refuse(mapFile, where, error);
        refuse(mapFile, where,
               "an existing tileset file \"" + relative.generic_string() + "\" (or maps/" +
                   relative.filename().string() + " in the content or generated folders)");
      }
      source = *found;
    }
    body = ContentLoader::readJson(source);
    set.file = source;
    if (!body.is_object()) refuse(source, "", "a tileset object");
  }
  // Faults in a separate file are reported under its own name, where the tileset's index in the
  // map would mean nothing.
  const std::string tsWhere = set.file == mapFile ? where : "";
  // The tile size is checked only when the tileset states a width; a height must then be given as
  // well.
  if (body.contains("tilewidth") && (intAt(body, "tilewidth", set.file, tsWhere) != kTilePixels ||
                                     intAt(body, "tileheight", set.file, tsWhere) != kTilePixels))
    refuse(set.file, tsWhere, "tiles of 64 x 64 pixels");
  if (!body.contains("tiles")) return set;
  if (!body["tiles"].is_array()) refuse(set.file, tsWhere, "\"tiles\" as an array");
  for (const Json& t : body["tiles"]) {
    const std::string tileWhere = (tsWhere.empty() ? "" : tsWhere + ", ") +
                                  fmt::format("tile {}", t.is_object() && t.contains("id") ? shown(t["id"]) : "?");
    const int id = intAt(t, "id", set.file, tileWhere);
    if (id < 0) refuse(set.file, tileWhere, "a tile id of 0 or more");
    const auto props = propertiesOf(t, set.file, tileWhere);
    const Property* sprite = findProperty(props, "sprite");
    if (!sprite) continue;
    if (!sprite->value->is_string()) refuse(set.file, tileWhere, "the property \"sprite\" as a sprite name");
    Tile tile;
    tile.sprite = sprite->value->get<std::string>();
    if (const Property* solid = findProperty(props, "solid")) {
      if (!solid->value->is_boolean()) refuse(set.file, tileWhere, "the property \"solid\" as a boolean");
      tile.solid = solid->value->get<bool>();
    }
    std::shared_ptr<const Sprite> s;
    try {
      s = std::static_pointer_cast<const Sprite>(content.resource("sprite", tile.sprite));
    } catch (const std::exception& e) {
      // Whatever the sprite loader throws is reworded to name the tileset and tile, keeping the
      // original text in brackets.
      refuse(set.file, tileWhere, "an existing sprite \"" + tile.sprite + "\" (" + e.what() + ")");
    }
    // Pivot and size are copied now, so that laying out the tiles needs no further look at the
    // sprite.
    tile.pivot = s->pivot;
    tile.size = s->size();
    set.tiles[static_cast<std::uint32_t>(id)] = std::move(tile);
  }
  return set;
}

// Holds the state of one map while it is read. It serves for a single read, which moves the result
// out.
class MapReader {
 public:
  MapReader(const fs::path& file, ContentLoader& content) : file_(file), content_(content) {}

  MapObjects read() {
    const Json doc = ContentLoader::readJson(file_);
    if (!doc.is_object()) refuse(file_, "", "a Tiled map object");
    if (doc.value("orientation", "") != "orthogonal") refuse(file_, "", "an orthogonal map");
    if (doc.value("infinite", false)) refuse(file_, "", "a map of fixed size (not infinite)");
    if (intAt(doc, "tilewidth", file_, "") != kTilePixels || intAt(doc, "tileheight", file_, "") != kTilePixels)
      refuse(file_, "", "tiles of 64 x 64 pixels");
    width_ = intAt(doc, "width", file_, "");
    height_ = intAt(doc, "height", file_, "");
    // The total has a limit of its own: 100000 by 40 is exactly 4,000,000 tiles and passes, while
    // 10000 by 10000 is refused although each side is within its bound. Later cell counts and
    // indices depend on these limits.
    if (width_ < 1 || height_ < 1 || width_ > 100000 || height_ > 10000 ||
        static_cast<long long>(width_) * height_ > 4'000'000)
      refuse(file_, "", "a width and height between 1 and 100000 by 10000 tiles");
    if (doc.contains("tilesets")) {
      if (!doc["tilesets"].is_array()) refuse(file_, "", "\"tilesets\" as an array");
      for (std::size_t i = 0; i < doc["tilesets"].size(); ++i)
        tilesets_.push_back(readTileset(doc["tilesets"][i], i, file_, content_));
    }
    if (!doc.contains("layers") || !doc["layers"].is_array()) refuse(file_, "", "\"layers\" as an array");
    layers(doc["layers"], "");
    checkReferences();
    return std::move(out_);
  }

 private:
  // Group layers recurse and their contents are added in file order, as if they stood at the top
  // level. The group's name serves only for messages: a layer "Walls" in the group "Street" is
  // reported as "Street/Walls".
  void layers(const Json& list, const std::string& group) {
    for (const Json& layer : list) {
      if (!layer.is_object() || !layer.contains("type") || !layer["type"].is_string())
        refuse(file_, group, "layers with a \"type\"");
      const std::string name =
          layer.contains("name") && layer["name"].is_string() ? layer["name"].get<std::string>() : "";
      const std::string where = fmt::format("layer \"{}\"", group.empty() ? name : group + "/" + name);
      const std::string type = layer["type"].get<std::string>();
      if (type == "tilelayer")
        tileLayer(layer, name, where);
      else if (type == "objectgroup")
        objectLayer(layer, where);
      else if (type == "group")
        layers(layer.value("layers", Json::array()), group.empty() ? name : group + "/" + name);
      else if (type == "imagelayer")
        refuse(file_, where, "a tile, object or group layer (image layers are not read)");
      else
        refuse(file_, where, "a tile, object or group layer, not \"" + type + "\"");
    }
  }

  // Picks the tileset with the highest first id that is not above gid, whatever order the map
  // lists them in. With first ids 1 and 101, tile 105 belongs to the second set and is its local
  // tile 4.
  const Tile& tileOf(std::uint32_t gid, const std::string& where) {
    const Tileset* set = nullptr;
    for (const auto& s : tilesets_) {
      if (s.firstGid <= gid && (!set || s.firstGid > set->firstGid)) set = &s;
    }
    if (!set) refuse(file_, where, fmt::format("a tile of one of the map's tilesets, not {}", gid));
    auto it = set->tiles.find(gid - set->firstGid);
    if (it == set->tiles.end())
      refuse(file_, where,
             fmt::format("tile {} of \"{}\" to have the property \"sprite\"", gid - set->firstGid,
                         set->file.filename().string()));
    return it->second;
  }

  void tileLayer(const Json& layer, const std::string& name, const std::string& where) {
    if (layer.contains("chunks")) refuse(file_, where, "tile data without chunks (a map of fixed size)");
    // A layer without an "encoding" already holds a plain array of numbers, the same as "csv".
    if (layer.contains("encoding") && layer["encoding"] != "csv")
      refuse(file_, where, "tile data as CSV (set the map's tile layer format to CSV)");
    if (intAt(layer, "width", file_, where) != width_ || intAt(layer, "height", file_, where) != height_)
      refuse(file_, where, "a layer as large as the map");
    // Missing data becomes a null value, which the test below refuses along with data of the wrong
    // type or length.
    const Json& data = layer.contains("data") ? layer["data"] : Json();
    // The exact length keeps each row * width + column below within the array.
    if (!data.is_array() || data.size() != static_cast<std::size_t>(width_) * height_)
      refuse(file_, where, fmt::format("\"data\" with {} tiles", static_cast<long long>(width_) * height_));
    const auto props = propertiesOf(layer, file_, where);
    std::string sortingLayer, collisionLayer = "Floor";
    int sortingOrder = 0;
    // A known property with a value of the wrong type also ends in the last branch, so it is
    // refused and not ignored.
    for (const auto& p : props) {
      if (p.name == "sortingLayer" && p.value->is_string())
        sortingLayer = p.value->get<std::string>();
      else if (p.name == "sortingOrder" && p.value->is_number_integer() && fitsInt(*p.value))
        sortingOrder = p.value->get<int>();
      else if (p.name == "collisionLayer" && p.value->is_string())
        collisionLayer = p.value->get<std::string>();
      else
        refuse(file_, where,
               "the layer properties sortingLayer (text), sortingOrder (whole number) or "
               "collisionLayer (text), not \"" +
                   p.name + "\"");
    }

    Json root = {{"name", name.empty() ? "Tiles" : name}, {"children", Json::array()}};
    Json& children = root["children"];
    // One flag for each cell, row by row from the top. It is filled while the sprites are made and
    // turned into colliders afterwards, so colliders may span different tiles.
    std::vector<bool> solid(data.size(), false);
    for (int row = 0; row < height_; ++row) {
      // The column advances in the body: by one over an empty cell, by the whole run after a tile.
      for (int col = 0; col < width_;) {
        const Json& cell = data[static_cast<std::size_t>(row) * width_ + col];
        // The flip flags can lift the number beyond an int, so it is checked and read as an
        // unsigned 32-bit value.
        if (!cell.is_number_unsigned() || cell.get<std::uint64_t>() > 0xFFFFFFFFull)
          refuse(file_, where, "tile ids as whole numbers, got " + shown(cell));
        const auto raw = cell.get<std::uint32_t>();
        const std::uint32_t gid = raw & kGidBits;
        if (gid == 0) {
          ++col;
          continue;
        }
        const std::string cellWhere = fmt::format("{}, column {}, row {}", where, col, row);
        // Tiled stores a quarter turn with the diagonal bit, so such tiles are refused. A half
        // turn is both plain flips together and passes.
        if (raw & (kFlipDiagonal | kRotateHex))
          refuse(file_, cellWhere, "tiles flipped only horizontally or vertically");
        const Tile& tile = tileOf(gid, cellWhere);
        // Equal neighbours in a row share one renderer. Whole cells are compared, flags included,
        // so a flipped tile starts a new run.
        int run = 1;
        while (col + run < width_ && data[static_cast<std::size_t>(row) * width_ + col + run] == cell) ++run;
        for (int k = 0; k < run; ++k) solid[static_cast<std::size_t>(row) * width_ + col + k] = tile.solid;
        // The sprite sits in its cells as its pivot says: a top pivot at the cells' top, and so on.
        const float bottom = static_cast<float>(height_ - 1 - row);
        const float w = tile.size.x * run;
        // Tiled drawing repeats the sprite over the given size. The sorting and flip fields are
        // written only when set, which leaves the renderer's defaults in place otherwise.
        Json fields = {{"sprite", tile.sprite}, {"drawMode", "Tiled"}, {"size", {w, tile.size.y}}};
        if (!sortingLayer.empty()) fields["sortingLayer"] = sortingLayer;
        if (sortingOrder) fields["sortingOrder"] = sortingOrder;
        if (raw & kFlipHorizontal) fields["flipX"] = true;
        if (raw & kFlipVertical) fields["flipY"] = true;
        // The position is the pivot's. A run of three 1-unit tiles from column 4 with a centred
        // pivot lies at 4 + 0.5 * 3 = 5.5. Vertically the pivot is measured within one cell, so a
        // tall sprite with its pivot at the bottom stands on the cell's lower edge and reaches
        // above it.
        children.push_back({{"name", tile.sprite.substr(tile.sprite.find('/') + 1)},
                            {"position", {col + tile.pivot.x * w, bottom + tile.pivot.y}},
                            {"components", {{{"type", "SpriteRenderer"}, {"fields", fields}}}}});
        col += run;
      }
    }
    for (const CellBox& b : mergeSolidCells(solid, width_, height_)) {
      const float cx = b.x + b.w / 2.0f;
      // The box's first row is its top. On a map 10 high, a box from row 2 that is 3 rows high
      // spans 5 to 8 and has its centre at 8 - 1.5 = 6.5.
      const float cy = static_cast<float>(height_ - b.y) - b.h / 2.0f;
      children.push_back({{"name", "Solid"},
                          {"layer", collisionLayer},
                          {"position", {cx, cy}},
                          {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {b.w, b.h}}}}}}}});
    }
    // The root has no position of its own, so the children's positions are map positions. Objects
    // and origins are added in step, as the scene builder pairs them by index.
    out_.objects.push_back(std::move(root));
    out_.origins.push_back("[" + where + "]");
  }

  // Turns a property into the JSON value that a component field expects. The declared type
  // decides, as object, file and colour values need rewriting.
  Json propertyValue(const Property& p, const std::string& where) {
    const Json& v = *p.value;
    if (p.type == "object") {
      if (!v.is_number_integer()) refuse(file_, where, "an object id in \"" + p.name + "\"");
      // Tiled writes 0 for an object property that is not set.
      if (v.get<long long>() == 0) return nullptr;
      references_.push_back({v.get<long long>(), where + ", property \"" + p.name + "\""});
      // The same form as the ids given in object(), so the field resolves like any other id in the
      // scene.
      return "map:" + std::to_string(v.get<long long>());
    }
    if (p.type == "file") {
      if (!v.is_string()) refuse(file_, where, "a file name in \"" + p.name + "\", got " + shown(v));
      std::string error;
      const std::string path = contentPathOf(v.get<std::string>(), file_, content_.root(), error);
      if (!error.empty()) refuse(file_, where + ", property \"" + p.name + "\"", error);
      return path;
    }
    if (p.type == "color") {
      // Tiled writes #AARRGGBB (or #RRGGBB); content colours are #RRGGBBAA.
      const std::string c = v.is_string() ? v.get<std::string>() : "";
      // The alpha pair moves from front to back: "#80FF0000" becomes "#FF000080".
      if (c.size() == 9 && c[0] == '#') return "#" + c.substr(3) + c.substr(1, 2);
      if (c.size() == 7 && c[0] == '#') return c;
      refuse(file_, where, "a colour in \"" + p.name + "\", got " + shown(v));
    }
    if (p.type == "class") refuse(file_, where, "a property of a plain type in \"" + p.name + "\"");
    if (p.type == "string" && v.is_string()) {
      // Vectors and lists are written as JSON text: "[2, 1]".
      const std::string s = v.get<std::string>();
      // Only text that begins with "[" is parsed, so "[2, 1]" becomes an array of two numbers;
      // other text stays text. Text that begins so but is no valid JSON is refused.
      if (!s.empty() && s.front() == '[') {
        try {
          return parseJson(s);
        } catch (const JsonTextError&) {
          refuse(file_, where, "a JSON list in \"" + p.name + "\", got " + shown(v));
        }
      }
    }
    return v;
  }

  // The template's root collider, which a rectangle's size sets.
  bool templateHasBox(const std::string& path, const std::string& where) {
    TemplateRef t;
    try {
      t = content_.templ(path);
    } catch (const ContentError& e) {
      // The loader's error is turned into one that names the map and the object using the
      // template.
      refuse(file_, where, std::string(e.what()));
    }
    // Only the components written at the root are looked at, not those of its children.
    for (const Json& c : t.get()->root.value("components", Json::array())) {
      if (c.is_object() && c.value("type", "") == "BoxCollider") return true;
    }
    return false;
  }

  void objectLayer(const Json& layer, const std::string& where) {
    if (!layer.contains("objects") || !layer["objects"].is_array()) refuse(file_, where, "\"objects\" as an array");
    const auto layerProps = propertiesOf(layer, file_, where);
    for (const Json& o : layer["objects"]) {
      if (!o.is_object()) refuse(file_, where, "objects");
      // A missing or unusable id becomes 0, which the test below refuses together with repeated
      // ids.
      const long long id = o.contains("id") && o["id"].is_number_integer() ? o["id"].get<long long>() : 0;
      const std::string name = o.contains("name") && o["name"].is_string() ? o["name"].get<std::string>() : "";
      const std::string at = fmt::format("{}, object {}{}", where, id, name.empty() ? "" : " \"" + name + "\"");
      // The set covers the whole map and not just this layer, because ids and references carry no
      // layer.
      if (id <= 0 || !ids_.insert(id).second) refuse(file_, at, "an object id used once");
      if (o.contains("template")) refuse(file_, at, "the property \"template\" instead of a Tiled object template");
      if (o.contains("polygon") || o.contains("polyline") || o.contains("text"))
        refuse(file_, at, "a rectangle, point or tile object");
      object(o, id, name, at, layerProps);
    }
  }

  void object(const Json& o, long long id, const std::string& name, const std::string& at,
              const std::vector<Property>& layerProps) {
    const double x = numberAt(o, "x", file_, at), y = numberAt(o, "y", file_, at);
    const double w = numberAt(o, "width", file_, at), h = numberAt(o, "height", file_, at);
    const double rotation = numberAt(o, "rotation", file_, at);
    // In pixels, to turn Tiled's downward y into an upward one.
    const double mapHeight = static_cast<double>(height_) * kTilePixels;
    const bool isPoint = o.value("point", false);
    std::uint32_t gid = 0;
    if (o.contains("gid")) {
      if (!o["gid"].is_number_unsigned() || o["gid"].get<std::uint64_t>() > 0xFFFFFFFFull)
        refuse(file_, at, "\"gid\" as a tile id");
      // Kept with its flags, since the horizontal flip is still needed for the rotation.
      gid = o["gid"].get<std::uint32_t>();
    }
    // A rectangle without width or height is placed like a point and gets no collider.
    const bool isArea = !isPoint && !gid && w > 0 && h > 0;

    Json entry = {{"id", "map:" + std::to_string(id)}};
    // Tiles stand on their bottom centre, areas on their centre, points where they are.
    double px = x, py = y;
    // Tiled anchors a tile object at its bottom left and a rectangle at its top left, so a tile
    // needs only half its width added, a rectangle half its height too.
    if (gid)
      px = x + w / 2;
    else if (isArea)
      px = x + w / 2, py = y + h / 2;
    // On a map 10 tiles (640 pixels) high, a 64 by 128 rectangle at (128, 64) has its centre at
    // pixel (160, 128) and so lands at (2.5, 8).
    entry["position"] = {px / kTilePixels, (mapHeight - py) / kTilePixels};
    // A horizontal flip becomes a half turn about y. Tiled turns clockwise, hence the minus sign.
    Vec3 euler{0, (gid & kFlipHorizontal) ? 180.0f : 0.0f, static_cast<float>(-rotation)};
    // Written only when there is a turn, so an unturned instance keeps the rotation of its
    // template.
    if (euler.y != 0 || euler.z != 0) entry["rotation"] = {euler.x, euler.y, euler.z};

    std::string templ;
    // The template may be named under either key; "class" wins if both are filled, and a
    // "template" property overrides both.
    for (const char* key : {"type", "class"}) {
      if (o.contains(key) && o[key].is_string() && !o[key].get<std::string>().empty())
        templ = o[key].get<std::string>();
    }
    Json components = Json::array();
    std::map<std::string, std::size_t> componentIndex;
    // Gives the fields of the entry for a component type, adding it on first use, so that
    // properties of one component gather in one entry. The reference is used at once, as a later
    // call may grow the array and move its elements.
    auto component = [&](const std::string& type) -> Json& {
      auto it = componentIndex.find(type);
      if (it == componentIndex.end()) {
        it = componentIndex.emplace(type, components.size()).first;
        components.push_back({{"type", type}, {"fields", Json::object()}});
      }
      return components[it->second]["fields"];
    };
    // The layer's properties apply to each of its objects; an object's own override them.
    std::vector<Property> props = layerProps;
    for (const auto& p : propertiesOf(o, file_, at)) {
      // Removing the layer's property first leaves one value for each name, so the order of the
      // list cannot decide which one counts.
      std::erase_if(props, [&](const Property& q) { return q.name == p.name; });
      props.push_back(p);
    }
    // The template is settled in a loop of its own, because whether the rectangle sets a collider
    // depends on it, wherever the property stands in the list.
    for (const auto& p : props) {
      if (p.name == "template") {
        if (!p.value->is_string()) refuse(file_, at, "the property \"template\" as a template path");
        templ = p.type == "file" ? propertyValue(p, at).get<std::string>() : p.value->get<std::string>();
      }
    }
    // A template without a root box is left alone, since the entry would add a collider to it
    // instead of resizing one. The size is set before the properties are applied, so an explicit
    // "BoxCollider.size" replaces it.
    if (isArea && (templ.empty() || templateHasBox(templ, at)))
      component("BoxCollider")["size"] = {w / kTilePixels, h / kTilePixels};
    for (const auto& p : props) {
      if (p.name == "template") continue;
      if (p.name == "layer" || p.name == "tag") {
        if (!p.value->is_string()) refuse(file_, at, "the property \"" + p.name + "\" as text");
        entry[p.name] = *p.value;
        continue;
      }
      if (p.name == "active") {
        if (!p.value->is_boolean()) refuse(file_, at, "the property \"active\" as a boolean");
        entry["active"] = *p.value;
        continue;
      }
      // The first dot divides component from field, and both parts must have text.
      const auto dot = p.name.find('.');
      if (dot == std::string::npos || dot == 0 || dot + 1 == p.name.size())
        refuse(file_, at,
               "a property named Component.field, or template, layer, tag or active, not \"" + p.name + "\"");
      if (p.name.substr(dot + 1) == "enabled") {
        // Component.enabled switches the component itself, as "enabled" beside its fields in a scene.
        if (!p.value->is_boolean()) refuse(file_, at, "the property \"" + p.name + "\" as a boolean");
        // Called to make sure the entry exists. The flag is then set through the index, as it
        // belongs beside "fields" and not inside.
        component(p.name.substr(0, dot));
        components[componentIndex[p.name.substr(0, dot)]]["enabled"] = *p.value;
        continue;
      }
      // Neither the component type nor the field is checked here; the scene builder does that and
      // reports faults with this object's origin.
      component(p.name.substr(0, dot))[p.name.substr(dot + 1)] = propertyValue(p, at);
    }
    if (!templ.empty()) {
      entry["template"] = templ;
      templateHasBox(templ, at);  // a template that is not there is refused here, naming the object
      // An unnamed object keeps the template's name; without a template it is called by its
      // number, such as "Object 12".
      if (!name.empty()) entry["name"] = name;
    } else {
      entry["name"] = name.empty() ? "Object " + std::to_string(id) : name;
    }
    if (!components.empty()) entry["components"] = std::move(components);
    out_.objects.push_back(std::move(entry));
    out_.origins.push_back("[" + at + "]");
  }

  // Runs after the last layer, when ids_ is complete, so the order of objects in the map does not
  // matter.
  void checkReferences() {
    for (const auto& [id, where] : references_) {
      if (!ids_.contains(id)) refuse(file_, where, fmt::format("an object of this map, not {}", id));
    }
  }

  fs::path file_;
  ContentLoader& content_;
  int width_ = 0, height_ = 0;
  std::vector<Tileset> tilesets_;
  std::set<long long> ids_;
  // The wanted id and the place that names it, kept for the message.
  std::vector<std::pair<long long, std::string>> references_;
  MapObjects out_;
};

}  // namespace

// Covers the solid cells with few boxes without overlap: runs are found row by row, and a run with
// the same left edge and width as a box ending just above extends that box. The rows 110, 110, 111
// give a 2 by 2 box and below it one of 3 by 1. The flags must number width times height.
std::vector<CellBox> mergeSolidCells(const std::vector<bool>& solid, int width, int height) {
  std::vector<CellBox> done, open;  // open: boxes that may still grow down onto the next row
  for (int row = 0; row < height; ++row) {
    std::vector<CellBox> runs;
    for (int col = 0; col < width;) {
      if (!solid[static_cast<std::size_t>(row) * width + col]) {
        ++col;
        continue;
      }
      int end = col;
      while (end < width && solid[static_cast<std::size_t>(row) * width + end]) ++end;
      runs.push_back({col, row, end - col, 1});
      col = end;
    }
    std::vector<CellBox> next;
    for (CellBox& run : runs) {
      // At most one open box can match, since the runs of a row do not overlap.
      auto grown =
          std::find_if(open.begin(), open.end(), [&](const CellBox& b) { return b.x == run.x && b.w == run.w; });
      if (grown != open.end()) {
        ++grown->h;
        // The grown box is copied before it is erased from the open list. What is left there after
        // the row found no continuation and is finished.
        next.push_back(*grown);
        open.erase(grown);
      } else {
        next.push_back(run);
      }
    }
    for (const CellBox& b : open) done.push_back(b);
    open = std::move(next);
  }
  // Boxes that reach the last row have no further row to close them.
  for (const CellBox& b : open) done.push_back(b);
  // Boxes are finished in order of their lower ends; sorting by top row and then column gives a
  // fixed order that is easy to follow.
  std::sort(done.begin(), done.end(),
            [](const CellBox& a, const CellBox& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  return done;
}

MapObjects readTiledMap(const fs::path& mapFile, ContentLoader& content) { return MapReader(mapFile, content).read(); }

}  // namespace tarvok::engine
