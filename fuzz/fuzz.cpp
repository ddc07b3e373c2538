#include "fuzz/fuzz.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "core/game_types.h"
#include "engine/backend/sdl/sdl_fonts.h"
#include "engine/input/input_system.h"
#include "engine/setup.h"
#include "platform/registry.h"

namespace tarvok::fuzz {

namespace fs = std::filesystem;

namespace {
bool showLog() {
  const char* show = std::getenv("TARVOK_FUZZ_LOG");
  return show && *show == '1';
}

struct ScratchFolder {
  fs::path path;
  ScratchFolder() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
      auto candidate = fs::temp_directory_path() / ("tarvok-fuzz-" + std::to_string(rd()));
      std::error_code ec;
      if (fs::create_directory(candidate, ec)) path = candidate;
    }
    if (path.empty()) std::abort();
    ::setenv("TARVOK_CONFIG_DIR", (path / "config").c_str(), 1);
    // Broken inputs make the game log; thousands of lines a second only slow the fuzzer down.
    // TARVOK_FUZZ_LOG=1 shows them when a crasher is looked into.
    engine::muteStderrLog(!showLog());
    // Text is laid out with the real fonts, as the game does; the engine is process-wide.
    engine::useSdlFonts();
    registerGameTypes(types());
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};
}  // namespace

const fs::path& scratch() {
  static ScratchFolder folder;
  return folder.path;
}

fs::path writeScratch(const std::string& name, std::string_view bytes) {
  const fs::path file = scratch() / name;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file;
}

void note(std::string_view what) {
  if (showLog()) std::fprintf(stderr, "fuzz: %.*s\n", static_cast<int>(what.size()), what.data());
}

fs::path gameContent() { return TARVOK_SOURCE_CONTENT; }
fs::path generatedContent() { return TARVOK_GENERATED_CONTENT; }

void driveInputMap(const engine::InputMap& map) {
  engine::InputSystem system(map);
  engine::InputState held;
  engine::GamepadInput& pad = held.gamepads[7];
  pad.name = "fuzz pad";
  for (const auto* section : {&map.actions, &map.touch}) {
    for (const auto& binding : *section) {
      for (const auto* keys : {&binding.keys, &binding.negativeKeys}) {
        for (const auto& k : *keys) engine::InputState::press(held.keys[k], true);
      }
      for (const auto* buttons : {&binding.buttons, &binding.negativeButtons}) {
        for (const auto& b : *buttons) engine::InputState::press(pad.buttons[b], true);
      }
      for (const auto& a : binding.axes) pad.axes[a.axis] = a.inverted ? -1.0f : 0.7f;
    }
  }
  system.update(held, 1.0f / 60.0f);
  (void)system.dump();
  engine::InputState released;
  system.update(released, 1.0f / 60.0f);
  (void)system.dump();
}

Session::Session(const fs::path& content, const fs::path& dataDir) {
  scratch();
  engine::RuntimeConfig config;
  config.contentRoot = content;
  if (content != gameContent()) config.extraContentFolders.push_back(gameContent());
  config.extraContentFolders.push_back(generatedContent());
  config.dataDir = dataDir;
  runtime_ = std::make_unique<engine::Runtime>(config);
  engine::installEngine(*runtime_);
}

Session::~Session() {
  runtime_->shutdown();
  runtime_.reset();
}

void Session::frames(int count) {
  for (int i = 0; i < count; ++i) {
    runtime_->input().beginFrame();
    runtime_->frame(1.0f / 60.0f);
  }
}

}  // namespace tarvok::fuzz

// Called once by libFuzzer (and by the replay program) before the first input: fonts and the
// scratch folder are set up outside any input, so their one-time allocations are not counted
// against it.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  tarvok::fuzz::scratch();
  return 0;
}
