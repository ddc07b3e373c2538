// Streets read from Tiled maps: tiles into sprites and merged colliders, objects into instances.

#include "engine/content/tiled_map.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/host/runtime.h"
#include "platform/physics.h"
#include "platform/sprites.h"
#include "tests/support/recorder.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

using engine::CellBox;
using engine::mergeSolidCells;

// Checks how solid tiles are merged into boxes, then loads whole maps through a runtime and
// inspects the objects that result. The fixture supplies the art, tileset and template, and its
// load() writes a map plus a scene that points to it. One test reads a valid map and follows its
// tiles and objects into world positions. The other breaks the same map text in one place at a
// time and checks the wording of the error.
TEST(MergeSolidCells, RunsMergeAlongRowsThenDownColumns) {
  // 1 1 1 0 1
  // 1 1 1 0 0
  // 0 1 1 1 1
  const std::vector<bool> solid = {1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1};
  // Rows 0 and 1 both have a run over columns 0 to 2, so they become one box 3 wide and 2 high.
  // Row 2 runs over columns 1 to 4, a different span, so it stays a box of its own even though it
  // touches the one above.
  const std::vector<CellBox> boxes = mergeSolidCells(solid, 5, 3);
  // Each box is column, row, width and height in cells, with row 0 first in the input.
  const std::vector<CellBox> expected = {{0, 0, 3, 2}, {4, 0, 1, 1}, {1, 2, 4, 1}};
  EXPECT_EQ(boxes, expected);
  // A street of thousands of solid tiles is one body.
  EXPECT_EQ(mergeSolidCells(std::vector<bool>(4000 * 3, true), 4000, 3).size(), 1u);
  EXPECT_TRUE(mergeSolidCells(std::vector<bool>(12, false), 4, 3).empty());
}

// Binary mode keeps the PNG bytes unchanged. A file that can't be opened gives an empty string
// here, so the failure shows up later, when the art is used.
std::string fixtureBytes(const char* name) {
  std::ifstream in(std::filesystem::path(TARVOK_TEST_FIXTURES) / "art" / name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A 6 x 3 map: a ledge of arrows over a solid floor with a gap, a walker and a zone.
const char* kMap = R"({
  "orientation": "orthogonal", "infinite": false, "tilewidth": 64, "tileheight": 64,
  "width": 6, "height": 3,
  "tilesets": [{"firstgid": 1, "source": "street.tsj"}],
  "layers": [
    {"type": "tilelayer", "name": "Ground", "width": 6, "height": 3,
     "properties": [{"name": "sortingOrder", "type": "int", "value": 5}],
     "data": [0, 0, 0, 0, 0, 0,
              0, 0, 0, 2, 2, 0,
              1, 1, 1, 1, 0, 1]},
    {"type": "objectgroup", "name": "Things", "objects": [
      {"id": 1, "name": "walker", "type": "templates/walker", "x": 128, "y": 64, "point": true,
       "properties": [{"name": "Recorder.label", "type": "string", "value": "w1"},
                      {"name": "Recorder.target", "type": "object", "value": 3},
                      {"name": "Recorder.points", "type": "string", "value": "[[1, 2], [3, 4]]"},
                      {"name": "Recorder.enabled", "type": "bool", "value": false}]},
      {"id": 3, "name": "pit", "x": 256, "y": 128, "width": 64, "height": 64,
       "properties": [{"name": "layer", "type": "string", "value": "Die"},
                      {"name": "BoxCollider.isTrigger", "type": "bool", "value": true}]}
    ]}
  ]
})";

// Tile ids here are local to the tileset, and the map adds its firstgid of 1: a 1 in the map data
// is the solid red tile and a 2 is the arrow, which isn't solid. A 0 in the map is an empty cell.
const char* kTileset = R"({"tilewidth": 64, "tileheight": 64, "tiles": [
  {"id": 0, "properties": [{"name": "sprite", "type": "string", "value": "fixture/red"},
                           {"name": "solid", "type": "bool", "value": true}]},
  {"id": 1, "properties": [{"name": "sprite", "type": "string", "value": "fixture/arrow"}]}]})";

class TiledMaps : public ::testing::Test {
 protected:
  // Everything a map refers to is in place before load() is called, including the Recorder type
  // named by the walker template.
  TiledMaps()
      : rt_({{"art/fixture.json", fixtureBytes("fixture.json")},
             {"art/fixture.png", fixtureBytes("fixture.png")},
             {"maps/street.tsj", kTileset},
             {"templates/walker.json",
              R"({"name": "Walker", "components": [{"type": "Recorder"},
                  {"type": "BoxCollider", "fields": {"size": [1, 1]}}]})"}}) {
    registerRecorder();
  }
  // Writes the map under a fixed name, with a scene that has no objects of its own, so what a test
  // finds came from the map. Returns the loader's error, or nothing on success. Repeated calls
  // overwrite both files, which lets one test try many maps.
  std::optional<std::string> load(const std::string& map) {
    rt_.dir().write("maps/street.tmj", map);
    const auto scene = rt_.dir().write("scenes/Street.json", R"({"map": "maps/street", "objects": []})");
    return rt_->loadSceneFileNow(scene);
  }
  TestRuntime rt_;
};

TEST_F(TiledMaps, TilesBecomeSpriteRunsAndMergedCollidersObjectsBecomeInstances) {
  const auto error = load(kMap);
  ASSERT_FALSE(error) << *error;
  // Tiles: runs of one tile are one tiled sprite standing in its cells by its pivot (centre here).
  std::vector<SpriteRenderer*> sprites = findAllComponents<SpriteRenderer>();
  ASSERT_EQ(sprites.size(), 3u);  // two arrows, four reds, one red
  // Tiles are taken row by row from the top, so the arrows in the middle row come before the floor
  // sprites.
  SpriteRenderer* arrows = sprites[0];
  EXPECT_EQ(arrows->drawMode, SpriteDrawMode::Tiled);
  // The arrows fill columns 3 and 4, and 64 pixels make one unit: the sprite is 2 wide and centred
  // at x = (3 + 5) / 2 = 4. World y counts up from the bottom of the map, so the middle of three
  // rows is centred at 1.5.
  EXPECT_FLOAT_EQ(arrows->size.x, 2);
  EXPECT_FLOAT_EQ(arrows->transform().position().x, 4);
  EXPECT_FLOAT_EQ(arrows->transform().position().y, 1.5f);
  EXPECT_EQ(arrows->sortingOrder, 5);
  // Solid cells: the floor left of the gap and the one cell right of it, on "Floor".
  std::vector<BoxCollider*> solids;
  for (BoxCollider* c : findAllComponents<BoxCollider>()) {
    // The walker and the pit carry box colliders too, so the tile colliders are picked out by
    // their object's name.
    if (c->object().name() == "Solid") solids.push_back(c);
  }
  ASSERT_EQ(solids.size(), 2u);
  EXPECT_EQ(solids[0]->object().layer(), layerNamed("Floor"));
  // Columns 0 to 3 give a box 4 wide centred at x = 2, and the lone cell in column 5 is centred at
  // 5.5.
  EXPECT_FLOAT_EQ(solids[0]->size().x, 4);
  EXPECT_FLOAT_EQ(solids[0]->transform().position().x, 2);
  EXPECT_FLOAT_EQ(solids[0]->transform().position().y, 0.5f);
  EXPECT_FLOAT_EQ(solids[1]->transform().position().x, 5.5f);
  // Objects: a template instance at its point with its fields, a reference, and a plain zone.
  SceneObject* walker = findObject("walker");
  ASSERT_NE(walker, nullptr);
  // The point (128, 64) is in pixels with y going down. It becomes x = 128 / 64 = 2 and y = 3 - 64
  // / 64 = 2 in a map 3 rows high.
  EXPECT_FLOAT_EQ(walker->transform().position().x, 2);
  EXPECT_FLOAT_EQ(walker->transform().position().y, 2);
  auto* r = walker->getComponent<Recorder>();
  EXPECT_EQ(r->label, "w1");
  // The property is a string in the map, and its text is read as JSON to fill the list of points.
  ASSERT_EQ(r->points.size(), 2u);
  EXPECT_FLOAT_EQ(r->points[1].y, 4);
  EXPECT_FALSE(r->enabled()) << "Component.enabled switches the component itself";
  SceneObject* pit = findObject("pit");
  ASSERT_NE(pit, nullptr);
  // The value 3 is the pit's object id. The pit is listed after the walker, so a reference must
  // also work when it points forward.
  EXPECT_EQ(r->target.get(), pit);
  EXPECT_EQ(pit->layer(), layerNamed("Die"));
  auto* zone = pit->getComponent<BoxCollider>();
  ASSERT_NE(zone, nullptr);
  EXPECT_TRUE(zone->isTrigger());
  EXPECT_FLOAT_EQ(zone->size().x, 1);
  // A rectangle is placed by its top left corner in the map but by its centre in the world: x =
  // (256 + 32) / 64 = 4.5 and y = 3 - (128 + 32) / 64 = 0.5, right in the gap of the floor.
  EXPECT_FLOAT_EQ(pit->transform().position().x, 4.5f);
  EXPECT_FLOAT_EQ(pit->transform().position().y, 0.5f);
}

// One text replacement in the valid map. The result is still well-formed JSON, so the refusal
// comes from what the map says and not from parsing.
struct BrokenMap {
  const char* what;
  const char* from;  // replaced in kMap
  const char* to;
  const char* said;  // the error names this
};

TEST_F(TiledMaps, BrokenMapsAreRefusedNamingLayerObjectAndWhatWasExpected) {
  // In the case with tile 7, the tileset covers only tiles 1 and 2. The error counts from 0, so
  // the last cell of the last row is column 5, row 2.
  const BrokenMap cases[] = {
      {"unknown template", "templates/walker", "templates/nobody", R"(layer "Things", object 1 "walker")"},
      {"bad property type", R"("Recorder.label", "type": "string", "value": "w1")",
       R"("Recorder.label", "type": "int", "value": 3)", R"(object 1 "walker"]/components/0/fields/label)"},
      {"missing tileset", "street.tsj", "nowhere.tsj", "an existing tileset file"},
      {"reference to nothing", R"("type": "object", "value": 3)", R"("type": "object", "value": 99)",
       "an object of this map, not 99"},
      {"tile outside the tilesets", "1, 1, 1, 1, 0, 1", "1, 1, 1, 1, 0, 7", R"(layer "Ground", column 5, row 2)"},
      {"property of no component", "Recorder.label", "label", "a property named Component.field"},
      {"enabled not a boolean", R"("Recorder.enabled", "type": "bool", "value": false)",
       R"("Recorder.enabled", "type": "string", "value": "no")", R"(the property "Recorder.enabled" as a boolean)"},
      {"tileset outside the content folders", R"("source": "street.tsj")", R"("source": "../../elsewhere.tsj")",
       "an existing tileset file"},
      {"not orthogonal", R"("orientation": "orthogonal")", R"("orientation": "isometric")", "an orthogonal map"},
  };
  for (const BrokenMap& c : cases) {
    SCOPED_TRACE(c.what);
    std::string map = kMap;
    const auto at = map.find(c.from);
    // Catches a case whose text no longer occurs in the map, which would otherwise test nothing.
    ASSERT_NE(at, std::string::npos);
    map.replace(at, std::string(c.from).size(), c.to);
    const auto error = load(map);
    ASSERT_TRUE(error);
    // The prefix fits both street.tmj and street.tsj, so the error may name either file.
    EXPECT_NE(error->find("street.t"), std::string::npos) << *error;
    EXPECT_NE(error->find(c.said), std::string::npos) << *error;
    EXPECT_EQ(error->find('\n'), std::string::npos) << *error;
  }
}

}  // namespace
}  // namespace tarvok::testing
