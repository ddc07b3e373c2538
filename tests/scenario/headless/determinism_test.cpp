// Determinism: the same content scene, script and seed give the same state hash at every dumped
// frame, run after run; another seed, or one more press, shows in it.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/run_tarvok.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

// The opening dialogue closed, the hero lands by frame 130; then he walks, jumps, crouches and turns.
const std::string kScript = std::string(kSkipOpening) + R"(130 axis "Move Horizontal" 1
170 button Jump down
174 button Jump up
200 axis "Move Horizontal" 0
205 axis "Move Vertical" -1
220 axis "Move Vertical" 0
225 key left down
300 key left up
)";

// frame -> hash of each JSON line of a run of the test street.
std::map<long, std::string> hashes(const TempDir& dir, const std::string& name, const std::string& script,
                                   const std::string& seed) {
  const auto dump = dir.path() / (name + ".jsonl");
  const RunResult r = runTarvok({"--headless", "--scene", "TestStreet", "--frames", "320", "--dump-every", "20",
                                 "--dump", dump.string(), "--input", dir.write(name + ".txt", script).string(),
                                 "--seed", seed, "--data-dir", (dir.path() / name).string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::map<long, std::string> out;
  std::ifstream in(dump);
  std::string line;
  while (std::getline(in, line)) {
    const auto j = nlohmann::json::parse(line);
    out[j["frame"].get<long>()] = j["hash"].get<std::string>();
  }
  EXPECT_EQ(out.size(), 16u);
  return out;
}

TEST(Determinism, TwoRunsOfOneScriptAndSeedAgreeFrameByFrame) {
  TempDir dir;
  const auto first = hashes(dir, "first", kScript, "7");
  EXPECT_EQ(hashes(dir, "second", kScript, "7"), first);

  const auto otherSeed = hashes(dir, "seed", kScript, "8");
  for (const auto& [frame, hash] : first) EXPECT_NE(otherSeed.at(frame), hash) << "frame " << frame;

  // One more jump at frame 260: the same state before it, another after it.
  const auto jumped = hashes(dir, "jump", kScript + "260 button Jump down\n264 button Jump up\n", "7");
  for (const auto& [frame, hash] : first) {
    if (frame < 260) {
      EXPECT_EQ(jumped.at(frame), hash) << "frame " << frame;
    } else if (frame > 260) {
      EXPECT_NE(jumped.at(frame), hash) << "frame " << frame;
    }
  }
}

}  // namespace
}  // namespace tarvok::testing
