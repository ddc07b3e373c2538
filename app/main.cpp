// tarvok: runs the game in a window, or headless for tests, bots and tooling.

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/autopilot.h"
#include "app/data_root.h"
#include "app/input_script.h"
#include "app/window.h"
#include "core/game_types.h"
#include "engine/backend/headless/headless_backend.h"
#include "engine/backend/sdl/sdl_fonts.h"
#include "engine/content/content_loader.h"
#include "engine/host/log_sink.h"
#include "engine/host/runtime.h"
#include "engine/services/scores_client.h"
#include "engine/setup.h"
#include "engine/text/font_engine.h"
#include "platform/log.h"
#include "platform/parse.h"
#include "platform/registry.h"

// Sanitizer builds quit the long way (see the end of main).
#if defined(__SANITIZE_ADDRESS__)
#define TARVOK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVOK_SANITIZED 1
#endif
#endif

namespace fs = std::filesystem;
using namespace tarvok;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Counts of frames go up to a billion (six months at 60 frames a second).
constexpr std::uint64_t kMaxFrames = 1'000'000'000;

struct CommandLine {
  bool headless = false;
  std::string scene;
  std::string sceneFile;
  long frames = -1;
  float frameTime = 1.0f / 60.0f;
  std::string input;
  std::string dump;
  long dumpEvery = 0;
  std::vector<std::string> dumpObjects;
  std::uint64_t seed = 1;
  std::string dataDir;
  std::string screenshot;
  std::vector<long> screenshotFrames;  // increasing; empty: frame 1
  bool fullscreen = false;
  bool windowed = false;
  bool autopilot = false;
  std::string autopilotStyle = "fight";
  std::string record;
  std::string gl;
  std::optional<std::string> scoresService;
  // Numbers as written; read by readNumbers.
  std::string framesText, frameTimeText, dumpEveryText, seedText, screenshotFrameText;
};

int say(int code, const std::string& line) {
  std::fprintf(stderr, "tarvok: %s\n", oneLine(line).c_str());
  return code;
}

// A whole decimal number in [lo, hi] ("010" is ten: nothing here is octal).
std::optional<std::uint64_t> wholeNumber(const std::string& text, std::uint64_t lo, std::uint64_t hi) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

std::string quote(const std::string& text) { return "\"" + printable(text, 40) + "\""; }

// The numeric options, read as decimal text with their ranges. An error line, or nothing.
std::optional<std::string> readNumbers(CommandLine& cl) {
  auto count = [](const char* option, const std::string& text, long& out) -> std::optional<std::string> {
    if (text.empty()) return std::nullopt;
    const auto v = wholeNumber(text, 1, kMaxFrames);
    if (!v) return fmt::format("{}: expected a whole number from 1 to {}, got {}", option, kMaxFrames, quote(text));
    out = static_cast<long>(*v);
    return std::nullopt;
  };
  if (auto e = count("--frames", cl.framesText, cl.frames)) return e;
  if (auto e = count("--dump-every", cl.dumpEveryText, cl.dumpEvery)) return e;
  if (!cl.screenshotFrameText.empty()) {
    // One frame, or several in increasing order ("300,900,5000").
    std::string_view rest = cl.screenshotFrameText;
    while (true) {
      const std::size_t comma = rest.find(',');
      long frame = 0;
      if (auto e = count("--screenshot-frame", std::string(rest.substr(0, comma)), frame)) return e;
      if (!cl.screenshotFrames.empty() && frame <= cl.screenshotFrames.back())
        return "--screenshot-frame: expected frames in increasing order, got " + quote(cl.screenshotFrameText);
      cl.screenshotFrames.push_back(frame);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    if (cl.screenshotFrames.size() > 1 && cl.screenshot.find("{frame}") == std::string::npos)
      return "--screenshot: with several frames the file name needs {frame}, got " + quote(cl.screenshot);
  }
  if (!cl.seedText.empty()) {
    const auto v = wholeNumber(cl.seedText, 0, std::numeric_limits<std::uint64_t>::max());
    if (!v) return "--seed: expected a whole number from 0 to 18446744073709551615, got " + quote(cl.seedText);
    cl.seed = *v;
  }
  if (!cl.frameTimeText.empty()) {
    const auto v = parseDecimal(cl.frameTimeText);
    if (!v || !(*v >= 0.0001 && *v <= 1))
      return "--frame-time: expected seconds from 0.0001 to 1, got " + quote(cl.frameTimeText);
    cl.frameTime = static_cast<float>(*v);
  }
  return std::nullopt;
}

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

fs::path userFolder(const char* xdgVariable, const char* homeSuffix) {
  if (const char* xdg = std::getenv(xdgVariable); xdg && *xdg) return fs::path(xdg) / "tarvok";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : ".") / homeSuffix / "tarvok";
}

// The actions of an input map file, sorted; none when it is missing or cannot be read (the
// game then says why when it loads the map).
std::vector<std::string> actionNames(const fs::path& inputMap) {
  std::vector<std::string> names;
  std::ifstream in(inputMap, std::ios::binary);
  if (!in) return names;
  const Json j = Json::parse(in, nullptr, false);
  if (!j.is_object() || !j.contains("actions") || !j["actions"].is_object()) return names;
  for (const auto& [name, value] : j["actions"].items()) names.push_back(name);
  return names;
}

// Where the dump goes. A regular file (or a path where nothing is yet) is written beside the
// target as FILE.partial and renamed over it only when everything was written, so a failed run
// keeps the old dump; anything else (a device, a FIFO, a link) is written to directly, and the
// standard streams by their descriptors, so `--dump /dev/stdout` prints the dump.
class DumpWriter {
 public:
  explicit DumpWriter(std::string what = "dump file") : what_(std::move(what)) {}
  DumpWriter(const DumpWriter&) = delete;
  DumpWriter& operator=(const DumpWriter&) = delete;
  ~DumpWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (viaTemp_ && fd_ >= 0) ::unlink(temp_.c_str());
  }

  bool open(const std::string& target, std::string& error) {
    if (target.empty()) return true;
    target_ = target;
    struct stat st {};
    const bool absent = ::lstat(target.c_str(), &st) != 0 && errno == ENOENT;
    viaTemp_ = absent || S_ISREG(st.st_mode);
    temp_ = viaTemp_ ? target + ".partial" : target;
    if (const int stream = viaTemp_ ? -1 : standardStream(target); stream >= 0) {
      fd_ = ::fcntl(stream, F_DUPFD_CLOEXEC, 3);
    } else {
      fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | (viaTemp_ ? O_NOFOLLOW : 0),
                   0666);
    }
    if (fd_ < 0) return fail(error);
    return true;
  }
  bool active() const { return fd_ >= 0; }

  // One JSON text and a line end.
  bool write(const Json& j, std::string& error) {
    std::string text = j.dump();
    text += '\n';
    return writeText(text, error);
  }
  bool writeText(const std::string& text, std::string& error) {
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail(error);
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Closes the file and, for a regular file, puts it in place of the target.
  bool commit(std::string& error) {
    if (fd_ < 0) return true;
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
      if (viaTemp_) ::unlink(temp_.c_str());
      return fail(error);
    }
    if (viaTemp_ && ::rename(temp_.c_str(), target_.c_str()) != 0) {
      const int saved = errno;
      ::unlink(temp_.c_str());
      errno = saved;
      return fail(error);
    }
    return true;
  }

 private:
  // 1 or 2 when the path leads to our own standard output or error (/dev/stdout, or a link to
  // it): that descriptor is written to as it stands, so a redirection that appends keeps what it
  // held. Else -1.
  static int standardStream(const std::string& path) {
    struct stat target {
    }, stream{};
    if (::stat(path.c_str(), &target) != 0) return -1;
    for (const int fd : {1, 2}) {
      if (::fstat(fd, &stream) == 0 && stream.st_dev == target.st_dev && stream.st_ino == target.st_ino) return fd;
    }
    return -1;
  }
  bool fail(std::string& error) const {
    error = "cannot write the " + what_ + " " + target_ + ": " + std::strerror(errno);
    return false;
  }

  std::string what_, target_, temp_;
  int fd_ = -1;
  bool viaTemp_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  const auto msSince = [](std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
  };
  // Past a file size limit (ulimit -f) a write then fails and is reported, instead of the signal
  // killing the game.
  std::signal(SIGXFSZ, SIG_IGN);
  CommandLine cl;
  CLI::App cli("Tarvok: a 2D side-scrolling action game.\nWithout options it opens the game in a window.", "tarvok");
  cli.set_version_flag("--version", std::string("tarvok ") + TARVOK_VERSION);
  cli.add_flag("--headless", cl.headless, "Run without a window, sound device or real clock");
  cli.add_option("--scene", cl.scene, "Start in the scene with this name from content/build.json");
  cli.add_option("--scene-file", cl.sceneFile,
                 "Start in this scene file (anywhere); its templates and assets come from content/")
      ->check(CLI::ExistingFile);
  cli.add_option("--frames", cl.framesText, "Run this many frames and stop");
  auto* frameTimeOption =
      cli.add_option("--frame-time", cl.frameTimeText,
                     "Seconds per headless frame (0.0001 to 1, default 1/60); with a window, a "
                     "fixed frame time instead of the clock, so a screenshot matches a headless run");
  cli.add_option("--input", cl.input, "Play this input script (docs/input-script.md)")->check(CLI::ExistingFile);
  cli.add_option("--dump", cl.dump, "Write the scene's state as JSON to this file at the end (docs/dump-format.md)");
  cli.add_option("--dump-every", cl.dumpEveryText, "With --dump: write one JSON line every K frames instead");
  cli.add_option("--dump-objects", cl.dumpObjects,
                 "With --dump: only the objects whose path begins with one of these comma-separated texts "
                 "(the rest of the state stays whole; the state hash is left out)")
      ->delimiter(',');
  cli.add_option("--seed", cl.seedText, "Seed of the shared random generator (default 1)");
  cli.add_option("--data-dir", cl.dataDir, "Folder of the settings and scores (default $XDG_DATA_HOME/tarvok)");
  cli.add_option("--scores-service", cl.scoresService,
                 "Report best scores to this score service for this run (\"\" for none); by default the one "
                 "game_services.json names");
  cli.add_option("--screenshot", cl.screenshot,
                 "Save frame --screenshot-frame as this PNG file and exit ({frame} in the name: the frame's number); "
                 "only the saved frames are drawn");
  cli.add_option("--screenshot-frame", cl.screenshotFrameText,
                 "Frame to save with --screenshot (default 1), or several in increasing order: 300,900,5000");
  auto* pilot = cli.add_flag("--autopilot", cl.autopilot,
                             "A bot plays through the player's inputs: into the focused level, to its win or lose "
                             "screen (docs/autopilot.md)");
  cli.add_option("--autopilot-style", cl.autopilotStyle,
                 "How the bot plays a level: fight (everything it meets, the default) or run (straight to the "
                 "boss, past everything else)")
      ->check(CLI::IsMember({"fight", "run"}))
      ->needs(pilot);
  cli.add_option("--record", cl.record, "With --autopilot: write the bot's inputs to this file as an input script");
  auto* full = cli.add_flag("--fullscreen", cl.fullscreen, "Open the window full screen");
  auto* windowed = cli.add_flag("--windowed", cl.windowed, "Open the game in a window (the default)");
  full->excludes(windowed);
  cli.add_option("--gl", cl.gl,
                 "OpenGL to draw with: core (desktop OpenGL 3.3, the default) or es (OpenGL ES 3.0, as on "
                 "phones); the environment's TARVOK_GL sets it too. When it cannot be made, the other is used")
      ->check(CLI::IsMember({"core", "es"}));
  cli.get_option("--scene")->excludes(cli.get_option("--scene-file"));
  pilot->excludes(cli.get_option("--input"));
  cli.get_option("--record")->needs(pilot);
  cli.get_option("--dump-every")->needs(cli.get_option("--dump"));
  cli.get_option("--dump-objects")->needs(cli.get_option("--dump"));
  cli.get_option("--screenshot-frame")->needs(cli.get_option("--screenshot"));

  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForVersion&) {
    std::printf("tarvok %s\n", TARVOK_VERSION);
    return 0;
  } catch (const CLI::Success&) {
    std::printf("%s", cli.help().c_str());
    return 0;
  } catch (const CLI::ParseError& e) {
    std::string message = e.what();
    for (char& c : message) {
      if (c == '\n') c = ' ';
    }
    return say(kExitUsage, message + " (see tarvok --help)");
  }
  if (auto error = readNumbers(cl)) return say(kExitUsage, *error + " (see tarvok --help)");
  if (cl.headless && !cl.screenshot.empty()) return say(kExitUsage, "--screenshot needs the window; drop --headless");

  std::string dataError;
  const auto data = runner::findDataFolders({runner::executablePath(argc > 0 ? argv[0] : nullptr),
                                             envOr("TARVOK_DATA_ROOT", ""), TARVOK_BUILD_DIR, TARVOK_SOURCE_CONTENT},
                                            dataError);
  if (!data) return say(kExitFailure, dataError);
  // TARVOK_CONTENT_DIR replaces the content alone (tests run the game on their own scenes).
  const fs::path contentDir = envOr("TARVOK_CONTENT_DIR", data->content.string());

  std::optional<runner::InputScript> script;
  if (!cl.input.empty()) {
    std::string error;
    script = runner::InputScript::load(cl.input, error);
    if (!script) return say(kExitUsage, error);
    // Action names are the game's input map's; content without one names its actions freely.
    const std::vector<std::string> actions = actionNames(contentDir / "input_map.json");
    std::string list;
    for (const auto& a : actions) list += (list.empty() ? "" : ", ") + a;
    const auto isAction = [&](std::string_view name) {
      return std::find(actions.begin(), actions.end(), name) != actions.end();
    };
    if (!script->checkNames(actions.empty() ? std::function<bool(std::string_view)>() : isAction, list, error))
      return say(kExitUsage, error);
  }

  const fs::path dataDir =
      !cl.dataDir.empty() ? fs::path(cl.dataDir)
                          : fs::path(envOr("TARVOK_DATA_DIR", userFolder("XDG_DATA_HOME", ".local/share").string()));
  {
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (ec) return say(kExitFailure, "cannot create the data folder " + dataDir.string() + ": " + ec.message());
  }

  // Reading fontconfig's set-up takes a while and needs nothing else: it runs while the window opens.
  std::future<void> fontFiles = std::async(std::launch::async, engine::prepareFontFiles);
  std::unique_ptr<engine::Backend> backend;
  if (cl.headless) {
    backend = std::make_unique<engine::HeadlessBackend>(cl.frameTime);
  } else {
    if (envOr("DISPLAY", "").empty() && envOr("WAYLAND_DISPLAY", "").empty())
      return say(kExitFailure, "no display found (DISPLAY is not set); run with --headless to play without a window");
    std::string error;
    backend = runner::makeWindowBackend({cl.fullscreen, dataDir, cl.gl}, error);
    if (!backend) return say(kExitFailure, error);
  }
  const double windowMs = msSince(started);
  const fs::path logFile = userFolder("XDG_STATE_HOME", ".local/state") / "tarvok.log";
  const bool logged = engine::openLogFile(logFile);
  engine::setStderrLogLevel(cl.headless ? LogLevel::Warning : LogLevel::Info);
  if (!logged)
    logWarning("host", "cannot write the log file {} (not a regular file we may write); logging to stderr only",
               logFile.string());

  std::optional<runner::Autopilot> autopilot;
  if (cl.autopilot)
    autopilot.emplace(cl.seed,
                      cl.autopilotStyle == "run" ? runner::Autopilot::Style::Run : runner::Autopilot::Style::Fight);
  DumpWriter dump, record("record file");
  try {
    engine::RuntimeConfig config;
    config.contentRoot = contentDir;
    config.extraContentFolders.push_back(data->generated);
    config.dataDir = dataDir;
    config.seed = cl.seed;
    config.scoresService = cl.scoresService
                               ? *cl.scoresService
                               : engine::readScoresServiceAddress(config.contentRoot / "game_services.json",
                                                                  engine::userGameServicesFile());
    registerGameTypes(types());
    engine::Runtime runtime(config);
    engine::installEngine(runtime);
    engine::useSdlFonts();        // fonts need no window: headless text lays out as in the game
    engine::prefetchFonts(true);  // labels start opening their faces as the scene loads
    backend->attach(runtime);

    std::optional<std::string> error;
    if (!cl.sceneFile.empty()) {
      error = runtime.loadSceneFileNow(cl.sceneFile);
    } else if (!cl.scene.empty()) {
      error = runtime.loadSceneNow(cl.scene);
    } else if (!runtime.content().buildList().empty()) {
      error = runtime.loadSceneNow(runtime.content().buildList().front());
    } else {
      error = "no scene to start: content/build.json lists none";
    }
    if (error) return say(kExitUsage, *error);
    const double loadedMs = msSince(started);
    std::string dumpError;
    if (!dump.open(cl.dump, dumpError)) return say(kExitUsage, dumpError);
    const auto dumpedState = [&] { return runtime.dump(cl.dumpObjects); };
    if (!record.open(cl.record, dumpError)) return say(kExitUsage, dumpError);
    if (record.active() &&
        !record.writeText(fmt::format("# tarvok --autopilot --seed {}{}: replay it with --input, the same seed and "
                                      "scene\n",
                                      cl.seed, cl.scene.empty() ? "" : " --scene " + cl.scene),
                          dumpError))
      return say(kExitUsage, dumpError);

    const bool fixedWindowClock = !cl.headless && frameTimeOption->count() > 0;
    // The pictures to save; the frames between them run without being drawn.
    std::vector<long> shots = cl.screenshotFrames;
    if (!cl.screenshot.empty() && shots.empty()) shots.push_back(1);
    std::size_t nextShot = 0;
    for (long frame = 1; cl.frames < 0 || frame <= cl.frames; ++frame) {
      runtime.input().beginFrame();
      if (script) script->deliverFingers(frame, *backend);
      if (!backend->poll(runtime.input())) break;
      std::optional<float> timeScale;
      const bool scriptQuits = script && script->apply(frame, runtime.input(), timeScale);
      bool pilotQuits = false;
      if (autopilot) {
        std::string lines;
        for (const runner::PilotInput& in : autopilot->decide(frame, runtime)) {
          in.apply(runtime.input());
          lines += in.scriptLine() + '\n';
        }
        pilotQuits = autopilot->finished() || frame == cl.frames;
        if (pilotQuits) lines += fmt::format("{} quit\n", frame);
        if (record.active() && !lines.empty() && !record.writeText(lines, dumpError)) return say(kExitUsage, dumpError);
      }
      if (timeScale) runtime.app().setTimeScale(*timeScale);
      const float clockTime = backend->frameTime();
      const bool shotFrame = nextShot < shots.size() && frame == shots[nextShot];
      runtime.frame(fixedWindowClock ? cl.frameTime : clockTime, shots.empty() || shotFrame);
      backend->present();
      if (frame == 1)
        logInfo("host",
                "start-up: {} ready after {:.0f} ms, the scene loaded after {:.0f} ms, the first frame shown after "
                "{:.0f} ms",
                cl.headless ? "the runner" : "the window", windowMs, loadedMs, msSince(started));
      if (dump.active() && cl.dumpEvery > 0 && frame % cl.dumpEvery == 0 && !dump.write(dumpedState(), dumpError))
        return say(kExitUsage, dumpError);
      if (shotFrame) {
        std::string file = cl.screenshot;
        if (const std::size_t at = file.find("{frame}"); at != std::string::npos)
          file.replace(at, 7, std::to_string(frame));
        if (!backend->screenshot(file.c_str())) return say(kExitFailure, "cannot save " + file);
        if (++nextShot == shots.size()) break;
      }
      if (scriptQuits || pilotQuits || runtime.app().quitting()) break;
    }
    if (dump.active() && cl.dumpEvery == 0 && !dump.write(dumpedState(), dumpError)) return say(kExitUsage, dumpError);
    if (autopilot) logInfo("autopilot", "{}", autopilot->doing());
    runtime.shutdown();
    if (!dump.commit(dumpError)) return say(kExitUsage, dumpError);
    if (!record.commit(dumpError)) return say(kExitUsage, dumpError);
    fontFiles.wait();
#if !defined(TARVOK_SANITIZED)
    // Everything the run keeps is written and closed by now (the dump, the log, which is flushed
    // line by line), but for the settings and leaderboards, which close here. Taking apart the
    // runtime, the window, the GL context, the sound device (which may still be opening) and the
    // heap piece by piece would only make quitting slower: the system takes them back at once.
    // Sanitizer builds take the long way, so that their leak check sees the whole teardown.
    runtime.closeFiles();
    std::fflush(nullptr);
    std::_Exit(0);
#endif
  } catch (const engine::FileError& e) {
    return say(kExitUsage, e.what());
  } catch (const ContentError& e) {
    return say(kExitUsage,
               e.pointer().empty() ? "expected " + e.expected() : e.pointer() + ": expected " + e.expected());
  } catch (const std::exception& e) {
    return say(kExitFailure, std::string("stopped by an internal error: ") + e.what());
  }
  return 0;
}
