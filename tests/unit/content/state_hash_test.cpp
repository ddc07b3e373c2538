// The dump's state hash: fixed for a given state, moved by every part of the state it covers,
// blind to the engine's systems.

#include "engine/host/state_hash.h"

#include <gtest/gtest.h>

#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

// Hashes a small fixed dump, then changed copies of it, and compares the results to see which
// parts of the state count. The last test does the same with a dump from a live runtime, where the
// hash is stored inside the dump it describes. The fixed dump has one entry for each part, with
// the systems included to show that they are left out.
const Json kDump = Json::parse(R"({
  "frame": 2, "time": 0.5, "unscaledTime": 0.5, "timeScale": 1.0, "scene": "S",
  "random": {"state": "00000000000000ab", "stream": "0000000000000003"},
  "objects": [{"path": "A", "position": [1, 2, 0]}], "assets": {},
  "systems": {"store": {"volume": 1.0}}})");

TEST(StateHash, IsFnv1aOfTheStateAndTheSameEverywhere) {
  // Worked out by hand from the documented text: "key=" + compact JSON + "\n" for each part.
  EXPECT_EQ(engine::stateHash(kDump), "80caca059e63f5ad");
  EXPECT_EQ(engine::fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(engine::fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
}

TEST(StateHash, EveryPartOfTheStateMovesItAndTheSystemsDoNot) {
  struct Change {
    const char* what;
    const char* pointer;
    Json value;
    bool moves;
  } changes[] = {
      {"a frame later", "/frame", 3, true},
      {"scaled time", "/time", 0.5000001, true},
      {"unscaled time", "/unscaledTime", 0.6, true},
      {"the time scale", "/timeScale", 0.0, true},
      {"the scene", "/scene", "T", true},
      {"the random generator", "/random/state", "00000000000000ac", true},
      {"a transform", "/objects/0/position/0", 1.0000001, true},
      {"a component field", "/objects/0/components", Json{{"Body", {{"velocity", {0, 1}}}}}, true},
      {"a shared asset", "/assets/assets~1score", Json{{"value", 10}}, true},
      {"a system's state", "/systems/store/volume", 0.5, false},
      {"a system added", "/systems/audio", Json::object(), false},
  };
  const std::string base = engine::stateHash(kDump);
  for (const auto& c : changes) {
    Json changed = kDump;
    // A JSON pointer creates a member that is not there yet, which is how "/objects/0/components"
    // and "/systems/audio" add to the dump instead of replacing a value. In
    // "/assets/assets~1score" the ~1 is an escaped slash, so the key is "assets/score".
    changed[Json::json_pointer(c.pointer)] = c.value;
    EXPECT_EQ(engine::stateHash(changed) != base, c.moves) << c.what;
  }
}

TEST(StateHash, TheDumpCarriesItWithTheRandomGeneratorsState) {
  TestRuntime rt(std::map<std::string, std::string>{}, 42);
  rt.loadObjects(R"([{"name": "A", "position": [1, 2]}])");
  rt.frames(2);
  const Json first = rt->dump();
  // The dump already holds its "hash" member when it is hashed again, so equality requires
  // stateHash to leave that member out.
  EXPECT_EQ(first["hash"], engine::stateHash(first));
  EXPECT_EQ(first["random"]["state"].get<std::string>().size(), 16u);
  (void)app().random().nextU32();
  // No frame runs between the two dumps, so the number drawn accounts for the new hash.
  const Json drawn = rt->dump();
  EXPECT_NE(drawn["random"]["state"], first["random"]["state"]);
  EXPECT_NE(drawn["hash"], first["hash"]) << "one number drawn changes the state";
}

}  // namespace
}  // namespace tarvok::testing
