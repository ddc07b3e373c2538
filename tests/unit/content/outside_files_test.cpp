// Files from outside the program, as a hostile or careless hand leaves them: nested past reason,
// or not files at all. Each is refused with one short line naming it, and nothing hangs.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/content/content_loader.h"
#include "engine/host/log_sink.h"
#include "engine/input/input_map.h"
#include "engine/localization/translation_table.h"
#include "engine/render/atlas.h"
#include "platform/log.h"
#include "platform/parse.h"
#include "tests/support/recorder.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

namespace fs = std::filesystem;

std::string nested(int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(depth, ']'); }

// A fault would hang on a FIFO: the alarm ends the test program instead of the test timing out.
class OutsideFiles : public ::testing::Test {
 protected:
  void SetUp() override { ::alarm(120); }
  void TearDown() override { ::alarm(0); }
};

// How one kind of file is read: with `value` placed inside a file of that kind `wrapper` levels
// deep, the error line or "" when it was taken.
struct FileKind {
  const char* name;
  int wrapper;
  std::function<std::string(TestRuntime& rt, const std::string& value)> read;
};

std::string sceneError(TestRuntime& rt, const std::string& scene) {
  const auto error = rt->loadSceneFileNow(rt.dir().write("scenes/outside.json", scene));
  return error ? *error : "";
}

const FileKind kKinds[] = {
    {"scene", 2,
     [](TestRuntime& rt, const std::string& v) {
       return sceneError(rt, R"({"objects": [], "settings": {"x": )" + v + "}}");
     }},
    {"template", 4,
     [](TestRuntime& rt, const std::string& v) {
       rt.dir().write("templates/t.json",
                      R"({"name": "T", "components": [{"type": "Recorder", "fields": {"label": )" + v + "}}]}");
       return sceneError(rt, R"({"objects": [{"template": "templates/t"}]})");
     }},
    {"asset", 2,
     [](TestRuntime& rt, const std::string& v) {
       rt.dir().write("assets/n.json", R"({"type": "IntVariable", "fields": {"value": )" + v + "}}");
       return sceneError(rt, R"({"objects": [{"name": "a", "components": [{"type": "Recorder",
                               "fields": {"counter": "assets/n"}}]}]})");
     }},
    {"input map", 1,
     [](TestRuntime& rt, const std::string& v) {
       const auto file = rt.dir().write("config/input_map.json", R"({"comment": )" + v + "}");
       engine::LogCapture log;
       engine::loadInputMap(rt.dir().path() / "none.json", file);
       return log.lines().empty() ? std::string() : log.lines().back();
     }},
    {"translation table", 1,
     [](TestRuntime& rt, const std::string& v) {
       const auto file = rt.dir().write("terms.json", R"({"languages": ["English"], "terms": {}, "x": )" + v + "}");
       std::string error;
       return engine::loadTranslationTable(file, error) ? std::string() : error;
     }},
};

// Every file the game reads nests at most kMaxJsonDepth levels: past that it is refused before
// anything walks it (the error message itself overflowed the stack at 100,000 levels). The
// messages quote short excerpts, whatever the value.
TEST_F(OutsideFiles, JsonNestingAroundTheLimitInEveryKindOfFile) {
  registerRecorder();
  for (const FileKind& kind : kKinds) {
    for (const int depth : {kMaxJsonDepth, kMaxJsonDepth + 1, 100'000}) {
      SCOPED_TRACE(::testing::Message() << kind.name << " nested " << depth << " deep");
      TestRuntime rt;
      const std::string error = kind.read(rt, nested(depth - kind.wrapper));
      EXPECT_LT(error.size(), 400u) << "one short line";
      const bool refusedForDepth = error.find("deeper than 160 levels") != std::string::npos;
      EXPECT_EQ(refusedForDepth, depth > kMaxJsonDepth) << error;
    }
  }
  EXPECT_EQ(parseJson(nested(kMaxJsonDepth)).size(), 1u);
  EXPECT_THROW(parseJson(nested(kMaxJsonDepth + 1)), JsonTextError);
  // Brackets inside strings are text, not nesting.
  EXPECT_EQ(parseJson("[\"" + nested(1000) + "\"]").size(), 1u);
}

// Objects nest at most 64 deep, counting the objects that templates bring; 20,000 nested children
// crashed the loader, with memory growing as the square of the depth.
TEST_F(OutsideFiles, ObjectsNestAtMost64Deep) {
  auto chain = [](int depth, const std::string& leaf) {
    std::string o = leaf;
    for (int i = 0; i < depth - 1; ++i) o = R"({"name": "n", "children": [)" + o + "]}";
    return o;
  };
  TestRuntime rt;
  EXPECT_EQ(sceneError(rt, R"({"objects": [)" + chain(64, R"({"name": "leaf"})") + "]}"), "");
  EXPECT_NE(sceneError(rt, R"({"objects": [)" + chain(65, R"({"name": "leaf"})") + "]}").find("nested at most 64"),
            std::string::npos);
  // 40 in the template and 40 in the scene: each file is fine, together they are too deep.
  rt.dir().write("templates/deep.json", chain(40, R"({"name": "leaf"})"));
  EXPECT_EQ(sceneError(rt, R"({"objects": [)" + chain(20, R"({"template": "templates/deep"})") + "]}"), "");
  const std::string error = sceneError(rt, R"({"objects": [)" + chain(40, R"({"template": "templates/deep"})") + "]}");
  EXPECT_NE(error.find("nested at most 64 deep (with the objects of their templates)"), std::string::npos) << error;
  EXPECT_NE(error.find("deep.json"), std::string::npos) << error;
}

// The one warning or error logged (debug and info lines aside), or how many there were.
std::string warningsOf(const engine::LogCapture& log) {
  std::vector<std::string> lines;
  for (const auto& l : log.lines()) {
    if (l.rfind("[warning]", 0) == 0 || l.rfind("[error]", 0) == 0) lines.push_back(l);
  }
  return lines.size() == 1 ? lines[0] : std::to_string(lines.size()) + " lines";
}

enum class Special { Folder, Fifo, Device, Large };

const char* nameOf(Special s) {
  switch (s) {
    case Special::Folder:
      return "a folder";
    case Special::Fifo:
      return "a FIFO";
    case Special::Device:
      return "a link to a device";
    case Special::Large:
      return "a file too large";
  }
  return "";
}

void makeSpecial(const fs::path& p, Special s) {
  fs::create_directories(p.parent_path());
  fs::remove_all(p);
  switch (s) {
    case Special::Folder:
      fs::create_directory(p);
      break;
    case Special::Fifo:
      ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
      break;
    case Special::Device:
      fs::create_symlink("/dev/zero", p);
      break;  // endless bytes
    case Special::Large:
      std::ofstream(p) << "{}";
      fs::resize_file(p, 2 << 20);
      break;
  }
}

// What the game reads, with a special file in its place: the reason, in one line, and no hang
// (a FIFO waited for a writer for ever; a folder as the user's input map stopped the game).
TEST_F(OutsideFiles, SpecialFilesInPlaceOfEveryFileTheGameReads) {
  registerRecorder();
  struct Reader {
    const char* what;
    const char* path;  // below the content folder
    std::function<std::string(TestRuntime& rt, const fs::path& file)> read;
  };
  const Reader readers[] = {
      {"scene file", "scenes/s.json",
       [](TestRuntime& rt, const fs::path& f) {
         const auto e = rt->loadSceneFileNow(f);
         return e ? *e : "";
       }},
      {"build list", "build.json",
       [](TestRuntime&, const fs::path& f) {
         try {
           engine::ContentLoader(f.parent_path()).buildList();
         } catch (const std::exception& e) {
           return std::string(e.what());
         }
         return std::string();
       }},
      {"user input map", "config/input_map.json",
       [](TestRuntime&, const fs::path& f) {
         engine::LogCapture log;
         engine::loadInputMap(f.parent_path() / "none.json", f);
         return warningsOf(log);
       }},
      {"input map", "input_map.json",
       [](TestRuntime&, const fs::path& f) {
         engine::LogCapture log;
         engine::loadInputMap(f, std::nullopt);
         return warningsOf(log);
       }},
      {"translation table", "localization/terms.json",
       [](TestRuntime&, const fs::path& f) {
         std::string error;
         return engine::loadTranslationTable(f, error) ? std::string() : error;
       }},
      {"sound", "audio/sfx/a.wav",
       [](TestRuntime&, const fs::path& f) {
         try {
           engine::loadAudioClip(f);
         } catch (const ContentError& e) {
           return e.expected();
         }
         return std::string();
       }},
      {"atlas image", "art/a.png",
       [](TestRuntime& rt, const fs::path&) {
         const auto json = rt.dir().write("art/a.json", R"({"image": "a.png", "sprites": {}})");
         try {
           engine::loadAtlas(json, "a");
         } catch (const std::exception& e) {
           return std::string(e.what());
         }
         return std::string();
       }},
      {"log file", "state/tarvok.log",
       [](TestRuntime&, const fs::path& f) { return engine::openLogFile(f) ? std::string() : std::string("refused"); }},
  };
  for (const Reader& r : readers) {
    for (const Special s : {Special::Folder, Special::Fifo, Special::Device}) {
      SCOPED_TRACE(::testing::Message() << r.what << " as " << nameOf(s));
      TestRuntime rt;
      const fs::path file = rt.dir().path() / r.path;
      makeSpecial(file, s);
      const std::string error = r.read(rt, file);
      if (std::string(r.what) == "log file" && s == Special::Device) {
        EXPECT_EQ(error, "") << "the log may go to a device such as /dev/null";
        continue;
      }
      EXPECT_FALSE(error.empty());
      EXPECT_LT(error.size(), 400u) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << error;
      if (std::string(r.what) != "log file") {
        EXPECT_TRUE(error.find("is a folder, not a file") != std::string::npos ||
                    error.find("is not a regular file") != std::string::npos)
            << error;
      }
      EXPECT_TRUE(fs::exists(fs::symlink_status(file))) << "left where it was";
    }
  }
  // The user's input map is small: a large one is not read whole.
  TestRuntime rt;
  const fs::path big = rt.dir().path() / "config/input_map.json";
  makeSpecial(big, Special::Large);
  engine::LogCapture log;
  engine::loadInputMap(rt.dir().path() / "none.json", big);
  EXPECT_NE(warningsOf(log).find("is larger than 1 MB; using the default controls"), std::string::npos)
      << warningsOf(log);
}

// Whatever a message quotes, a log line stays one line of bounded length.
TEST_F(OutsideFiles, LogLinesStayOneShortLine) {
  engine::LogCapture log;
  logWarning("test", "a key {} and more", std::string(1 << 20, 'k') + "\nsecond line");
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_LE(log.lines()[0].size(), kMaxLogLineBytes + 3);
  EXPECT_EQ(log.lines()[0].find('\n'), std::string::npos);
  EXPECT_EQ(printable("\xEF\xBB\xBF"
                      "1\tx\x01\xFF",
                      60),
            "\\uFEFF1\\u0009x\\u0001\\xFF");
  EXPECT_EQ(printable(std::string(100, 'a'), 10), "aaaaaaaaaa...");
  EXPECT_EQ(jsonExcerpt(parseJson(nested(150))), "[[[[[[...]]]]]]");
  EXPECT_EQ(jsonExcerpt(Json::array({std::string(500, 'x')})), "[\"" + std::string(38, 'x') + "...");
}

}  // namespace
}  // namespace tarvok::testing
