#pragma once
// Helpers shared by the fuzz targets. Each target is one file of the game's outside input; it is
// built for libFuzzer (-DTARVOK_FUZZ=ON with clang) or, with any compiler, as a program that runs
// the inputs it is given once (replay_main.cpp). fuzz/README.md says how to run them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/host/log_sink.h"
#include "engine/host/runtime.h"
#include "engine/input/input_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace tarvok::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A folder of this process below the system's temporary folder, removed at exit. Set up once:
// it also points the user's configuration folder there, so no developer's own override is read.
const std::filesystem::path& scratch();
// Writes bytes to a file below scratch() and returns its path.
std::filesystem::path writeScratch(const std::string& name, std::string_view bytes);

// Prints why an input was refused when TARVOK_FUZZ_LOG=1 (looking into seeds and crashers).
void note(std::string_view what);

// Where the fuzz targets find the game's content and generated art.
std::filesystem::path gameContent();
std::filesystem::path generatedContent();

// Runs an input map for two frames: every key and gamepad control it names held, then let go,
// with a gamepad plugged in and pulled out.
void driveInputMap(const engine::InputMap& map);

// One input's world: a fresh runtime with the engine installed and the game's types registered,
// its log lines captured instead of printed, torn down as the game tears down at exit. Each
// input starts from nothing, so a crash replays from its file alone.
class Session {
 public:
  // content: the content root; the game's content and generated art are searched after it.
  // dataDir: empty keeps the settings store in memory.
  explicit Session(const std::filesystem::path& content = gameContent(), const std::filesystem::path& dataDir = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  engine::Runtime& runtime() { return *runtime_; }
  // Runs frames of 1/60 s without input.
  void frames(int count);

 private:
  engine::LogCapture log_;
  std::unique_ptr<engine::Runtime> runtime_;
};

}  // namespace tarvok::fuzz
