// The executable run headless on a fixture scene with an input script, checked through its dump.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/run_tarvok.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

using Json = nlohmann::json;
const std::string kFixture = std::string(TARVOK_TEST_FIXTURES) + "/street";
// Must stay below kFixture, since objects in one source file are initialised in order of
// definition. Passed as an environment entry, it puts a run on the fixture content; the runs of
// TestStreet leave it out.
const std::string kContentEnv = "TARVOK_CONTENT_DIR=" + kFixture + "/content";

// Reads in binary so that two dumps can be compared byte for byte. A file that cannot be opened
// gives an empty string, on which Json::parse then throws, so the exit code is checked first.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The result points into the dump, so the dump has to outlive it. Paths are compared whole, the
// first match wins, and nullptr means the dump has no such object.
const Json* objectAt(const Json& dump, const std::string& path) {
  for (const auto& o : dump["objects"]) {
    if (o["path"] == path) return &o;
  }
  return nullptr;
}

TEST(Headless, RunsTheSceneWithAScriptAndDumpsItsState) {
  TempDir dir;
  const auto dumpFile = dir.path() / "dump.json";
  // The limit of 100 frames lies well above the 30 at which the script quits, so the frame number
  // below shows that the script ended the run.
  const RunResult r =
      runTarvok({"--headless", "--scene", "Street", "--frames", "100", "--input", kFixture + "/input.txt", "--dump",
                 dumpFile.string(), "--data-dir", (dir.path() / "data").string()},
                {kContentEnv});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json dump = Json::parse(slurp(dumpFile));
  EXPECT_EQ(dump["frame"], 30) << "the script quits after frame 30";
  EXPECT_NEAR(dump["time"].get<double>(), 0.5, 1e-4);
  EXPECT_EQ(dump["timeScale"], 1.0);
  EXPECT_EQ(dump["scene"], "Street");
  const Json* right = objectAt(dump, "Ground/Right");
  ASSERT_NE(right, nullptr);
  EXPECT_EQ((*right)["position"], Json::array({2.0, -1.0, 0.0})) << "world position";
  EXPECT_EQ((*right)["tag"], "NoEnemy");
  EXPECT_EQ((*objectAt(dump, "Ground"))["layer"], "Floor");
  EXPECT_EQ((*objectAt(dump, "Hidden"))["active"], false);
  const Json* bulb = objectAt(dump, "Lamp/Bulb");
  ASSERT_NE(bulb, nullptr) << "the template instance with its child";
  // A half turn about the y axis negates a child's x offset, so the bulb ends up on the other side
  // of the lamp from where its template puts it.
  EXPECT_NEAR((*bulb)["position"][0].get<double>(), 4.5, 1e-5) << "mirrored by the lamp's turn";
  EXPECT_NEAR((*objectAt(dump, "Lamp"))["rotation"][1].get<double>(), 180, 1e-3);
  EXPECT_EQ((*objectAt(dump, "Lamp"))["layer"], "Props");
  EXPECT_TRUE(dump["assets"].is_object());
}

TEST(Headless, DumpEveryWritesJsonLinesAndRunsAreReproducible) {
  TempDir dir;
  // Reports a bad exit with EXPECT because gtest's ASSERT macros return without a value and so do
  // not compile in a function that returns one. Both runs share one data directory.
  auto run = [&](const std::string& name) {
    const auto file = dir.path() / name;
    const RunResult r =
        runTarvok({"--headless", "--scene", "Street", "--frames", "30", "--dump-every", "10", "--dump", file.string(),
                   "--seed", "5", "--frame-time", "0.02", "--data-dir", (dir.path() / "data").string()},
                  {kContentEnv});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return slurp(file);
  };
  const std::string first = run("a.jsonl");
  std::istringstream lines(first);
  std::string line;
  std::vector<long> frames;
  while (std::getline(lines, line)) frames.push_back(Json::parse(line)["frame"].get<long>());
  // With 30 frames and a dump every 10 there are three lines, the first at frame 10 and not at the
  // start. The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(frames, (std::vector<long>{10, 20, 30}));
  EXPECT_EQ(run("b.jsonl"), first) << "same scene, seed, frame time and input: same dump";
}

TEST(Headless, DumpObjectsKeepsTheObjectsUnderTheGivenPaths) {
  TempDir dir;
  auto run = [&](const std::string& name, std::vector<std::string> extra) {
    const auto file = dir.path() / name;
    std::vector<std::string> args{"--headless",  "--scene",    "Street",
                                  "--frames",    "5",          "--dump",
                                  file.string(), "--data-dir", (dir.path() / "data").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult r = runTarvok(args, {kContentEnv});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return Json::parse(slurp(file));
  };
  const Json whole = run("whole.json", {});
  // The list is separated by commas. Nowhere matches no object, and that must neither fail the run
  // nor add anything to the dump.
  const Json some = run("some.json", {"--dump-objects", "Lamp,Nowhere"});
  // Expected paths are picked from the whole dump, not written out, so new children of the lamp in
  // the fixture need no change here. Comparing vectors also holds the filtered dump to the same
  // order.
  std::vector<std::string> expected, kept;
  for (const Json& o : whole["objects"])
    if (o["path"].get<std::string>().starts_with("Lamp")) expected.push_back(o["path"]);
  for (const Json& o : some["objects"]) kept.push_back(o["path"]);
  // Two empty lists would compare equal, so the lamp has to be there; the next check makes sure
  // the filter had something to leave out.
  ASSERT_FALSE(expected.empty());
  EXPECT_LT(expected.size(), whole["objects"].size());
  EXPECT_EQ(kept, expected) << "the lamp and what is below it, nothing else";
  EXPECT_FALSE(some.contains("hash")) << "a part of the state has no state hash";
  EXPECT_EQ(some["assets"], whole["assets"]);
}

// One faulty command line for BadRuns. The arguments may contain the words SCRIPT, BROKEN, LONGKEY
// or FIFO, which the test body swaps for paths, because its temporary directory does not exist yet
// when the cases are built.
struct BadRun {
  // Becomes the end of the test's name, so gtest needs it unique within its suite and made of
  // letters, digits or underscores.
  const char* name;
  std::vector<std::string> args;
  std::string scriptText;  // written to script.txt when not empty
  std::string message;     // a part of the one line on stderr
};

// A run with these arguments after --headless.
BadRun badArgs(const char* name, std::vector<std::string> args, std::string message) {
  args.insert(args.begin(), "--headless");
  return {name, std::move(args), "", std::move(message)};
}
// A run of the fixture street with this input script.
BadRun badScript(const char* name, std::string script, std::string message) {
  return {name, {"--headless", "--scene", "Street", "--input", "SCRIPT"}, std::move(script), std::move(message)};
}

class BadRuns : public ::testing::TestWithParam<BadRun> {};

TEST_P(BadRuns, ExitWithStatusTwoAndOneLineAndNoDump) {
  TempDir dir;
  std::vector<std::string> args = GetParam().args;
  for (auto& a : args) {
    if (a == "SCRIPT") a = dir.write("script.txt", GetParam().scriptText).string();
    // Valid JSON of the wrong shape: the name is a number, so the run gets past parsing and the
    // message has to give the place in the document, /objects/0/name.
    if (a == "BROKEN") a = dir.write("broken.json", R"({"objects": [{"name": 3}]})").string();
    // The key is 1 << 20 = 1,048,576 letters long and turns up in the path that the message
    // reports, which is why the size limit further down matters.
    if (a == "LONGKEY")
      a = dir.write("long.json", R"({"objects": [{")" + std::string(1 << 20, 'k') + R"(": 1}]})").string();
    if (a == "FIFO") {
      // Opening a FIFO for reading blocks until a writer comes, and none does here. The run has to
      // refuse it by its file type, or the test would hang.
      a = (dir.path() / "fifo").string();
      ASSERT_EQ(::mkfifo(a.c_str(), 0644), 0);
    }
  }
  const auto dumpFile = dir.path() / "dump.json";
  args.insert(args.end(), {"--dump", dumpFile.string(), "--data-dir", (dir.path() / "data").string()});
  const RunResult r = runTarvok(args, {kContentEnv});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  // Counting newlines holds the message to a single line whatever the faulty input contained.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_LT(r.err.size(), 1100u) << "one line of bounded length";
  EXPECT_FALSE(std::filesystem::exists(dumpFile));
  EXPECT_FALSE(std::filesystem::exists(dumpFile.string() + ".partial"));
}

INSTANTIATE_TEST_SUITE_P(
    Headless, BadRuns,
    ::testing::Values(badArgs("UnknownFlag", {"--bogus"}, "--bogus"),
                      badArgs("UnknownGl", {"--gl", "metal"}, "--gl: metal not in {core,es}"),
                      badArgs("UnknownScene", {"--scene", "Nowhere"}, "no scene named \"Nowhere\""),
                      badArgs("MissingSceneFile", {"--scene-file", "/no/such/file.json"}, "/no/such/file.json"),
                      badArgs("BrokenSceneFile", {"--scene-file", "BROKEN"},
                              "broken.json at /objects/0/name: expected a name string"),
                      badScript("BadScriptKind", "1 quit\n# fine\n3 jump\n",
                                "script.txt:3: unknown event kind \"jump\""),
                      badScript("BadScriptValue", "2 axis \"Move Horizontal\" 3\n",
                                "script.txt:1: expected an axis value from -1 to 1"),
                      badScript("BadScriptFrame", "0 quit\n", "script.txt:1: expected a frame number (1 or more)"),
                      badScript("UnclosedQuote", "4 button \"Jump down\n", "script.txt:1: a closing \" is missing")),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Headless, ScriptLinesNamingAnUnknownKeyOrActionStopTheRun) {
  // The game's own content: its input map names the actions.
  struct Case {
    std::string script;
    std::string message;
  };
  // The second message stops where the list of known actions begins, so adding an action to the
  // input map does not break the case.
  const Case cases[] = {
      {"1 key space down\n2 key spacebar down\n", "script.txt:2: unknown key \"spacebar\""},
      {"1 button Jump down\n5 button Jmup down\n", "script.txt:2: unknown action \"Jmup\" (the input map has "},
      {"1 axis \"Move Sideways\" 1\n", "script.txt:1: unknown action \"Move Sideways\""},
      {"9 key nope up\n3 button Nope down\n", "script.txt:1: unknown key \"nope\""},  // the first line, not frame
      {"1 time-scale -1\n", "script.txt:1: expected a time scale from 0 to 10"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const RunResult r =
        runTarvok({"--headless", "--scene", "TestStreet", "--frames", "5", "--input",
                   dir.write("script.txt", c.script).string(), "--data-dir", (dir.path() / "data").string()});
    EXPECT_EQ(r.exitCode, 2) << c.script;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // Known names run; touch names are the touch controls' own and pass unchecked.
  TempDir dir;
  const RunResult ok = runTarvok({"--headless", "--scene", "TestStreet", "--input",
                                  dir.write("script.txt",
                                            "1 key space down\n1 button Jump down\n1 axis \"Move Horizontal\" 1\n"
                                            "2 touch-button Anything down\n3 key f12 down\n4 quit\n")
                                      .string(),
                                  "--data-dir", (dir.path() / "data").string()});
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
}

TEST(Headless, ATimeScaleEventSetsTheTimeScale) {
  TempDir dir;
  const auto dumpFile = dir.path() / "dump.jsonl";
  // The axis is held from frame 1 so that there is something to move the world if time ran. Scale
  // 0 covers frames 1 to 20 and with them the first two dumps; 0.5 covers frames 21 to 30 and the
  // third.
  const RunResult r = runTarvok({"--headless", "--scene", "Street", "--frames", "30", "--dump-every", "10", "--dump",
                                 dumpFile.string(), "--input",
                                 dir.write("script.txt",
                                           "1 axis \"Move Horizontal\" 1\n1 time-scale 0\n"
                                           "21 time-scale 0.5\n")
                                     .string(),
                                 "--data-dir", (dir.path() / "data").string()},
                                {kContentEnv});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream lines(slurp(dumpFile));
  std::vector<Json> dumps;
  for (std::string line; std::getline(lines, line);) dumps.push_back(Json::parse(line));
  ASSERT_EQ(dumps.size(), 3u);
  EXPECT_EQ(dumps[0]["timeScale"], 0.0);
  EXPECT_EQ(dumps[0]["time"], 0.0) << "nothing moves at time scale 0";
  EXPECT_EQ(dumps[1]["objects"], dumps[0]["objects"]) << "the world stands still";
  EXPECT_EQ(dumps[2]["timeScale"], 0.5);
  // Only the last ten frames add time, each half of 1/60 s: 10 * 0.5 / 60 = 0.0833 s.
  EXPECT_NEAR(dumps[2]["time"].get<double>(), 10 * 0.5 / 60, 1e-4);
}

// Numbers on the command line are decimal and within their ranges; script values take what a
// number may be written as, and messages show what was wrong without invisible characters or
// megabytes of it.
const std::string kLong(100'000, '9');
INSTANTIATE_TEST_SUITE_P(
    WrongInput, BadRuns,
    ::testing::Values(
        badArgs("FrameTimeNan", {"--frame-time", "nan"},
                "--frame-time: expected seconds from 0.0001 to 1, got \"nan\""),
        badArgs("FrameTimeInfinite", {"--frame-time", "inf"}, "expected seconds from 0.0001 to 1"),
        badArgs("FrameTimeHuge", {"--frame-time", "1e309"}, "got \"1e309\""),
        badArgs("FrameTimeZero", {"--frame-time", "0"}, "expected seconds from 0.0001 to 1"),
        badArgs("FrameTimeHex", {"--frame-time", "0x1p-4"}, "expected seconds from 0.0001 to 1"),
        badArgs("FramesZero", {"--frames", "0"}, "--frames: expected a whole number from 1 to 1000000000, got \"0\""),
        badArgs("FramesHuge", {"--frames", "1000000001"}, "expected a whole number from 1 to 1000000000"),
        badArgs("FramesPastLong", {"--frames", "99999999999999999999999"}, "got \"99999999999999999999999\""),
        badArgs("FramesFraction", {"--frames", "1e3"}, "expected a whole number"),
        badArgs("FramesNegative", {"--frames=-5"}, "expected a whole number"),
        badArgs("FramesMegabyte", {"--frames", kLong}, "--frames: expected a whole number"),
        badArgs("DumpEveryZero", {"--dump-every", "0"}, "--dump-every: expected a whole number"),
        badArgs("SeedNegative", {"--seed=-1"}, "--seed: expected a whole number from 0 to"),
        badScript("ScriptNan", "1 axis \"Move Horizontal\" nan\n",
                  "script.txt:1: expected an axis value from -1 to 1, got \"nan\""),
        badScript("ScriptHex", "1 touch-axis T 0x1\n", "got \"0x1\""),
        badScript("ScriptTooFar", "1 axis A 1.0000001\n", "got \"1.0000001\""),
        badScript("ScriptByteOrderMarkThenFault", "\xEF\xBB\xBFx quit\n",
                  "script.txt:1: expected a frame number (1 or more) first, got \"x\""),
        badScript("ScriptInvisibleCharacter",
                  "1 axis A \xEF\xBB\xBF"
                  "1\n",
                  "got \"\\uFEFF1\""),
        badScript("ScriptMegabyteValue", "1 axis A " + kLong + "\n",
                  "script.txt:1: expected an axis value from -1 to 1, got \"9999"),
        badArgs("ScriptIsAFifo", {"--scene", "Street", "--input", "FIFO"}, "fifo: is not a regular file"),
        badArgs("ContentKeyMegabyte", {"--scene-file", "LONGKEY"}, "long.json at /objects/0/kkkk")),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Headless, WithoutADisplayTheWindowSaysSo) {
  const RunResult r = runTarvok({"--scene", "Street"}, {kContentEnv});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
}

TEST(Headless, HelpDocumentsEveryFlag) {
  const RunResult r = runTarvok({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  // Help goes to standard output, unlike the errors above. The list is written by hand, so a new
  // flag is checked only once it is added here.
  for (const char* flag : {"--headless", "--scene", "--scene-file", "--frames", "--frame-time", "--input", "--dump",
                           "--dump-every", "--dump-objects", "--seed", "--data-dir", "--screenshot",
                           "--screenshot-frame", "--fullscreen", "--windowed", "--gl", "--help", "--version"})
    EXPECT_NE(r.out.find(flag), std::string::npos) << flag;
}

}  // namespace
}  // namespace tarvok::testing
