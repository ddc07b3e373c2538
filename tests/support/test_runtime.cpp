/*
 * Provides the temporary folder and the engine runtime that tests run against. Both TestRuntime
 * constructors follow the same order: register the game types, fill the configuration, make the
 * runtime, then install the engine into it. They differ in the content root, which is either the
 * temporary folder with the test's files or the source content itself. The data folder defaults to
 * the temporary folder in both, and loadScene writes its scene there before loading it.
 */
#include "tests/support/test_runtime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "core/game_types.h"
#include "engine/host/log_sink.h"
#include "engine/setup.h"
#include "platform/registry.h"

namespace tarvok::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = fs::temp_directory_path() / ("tarvok-test-" + std::to_string(rd()));
    std::error_code ec;
    // create_directory returns false for a folder that already exists, so another test's folder is
    // not adopted; a new random name is tried instead, up to 100 times.
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failed removal without a filesystem_error, which must
  // not leave a destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

fs::path TempDir::write(const std::string& relative, const std::string& text) const {
  const fs::path file = path_ / relative;
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

std::vector<fs::path> TestRuntime::gameContent() { return {TARVOK_SOURCE_CONTENT, TARVOK_GENERATED_CONTENT}; }

TestRuntime::TestRuntime(const std::map<std::string, std::string>& files, std::uint64_t seed,
                         const std::vector<fs::path>& extraContentFolders,
                         const std::function<void(engine::RuntimeConfig&)>& configure) {
  if (!files.contains("layers.json")) {
    std::ifstream in(fs::path(TARVOK_SOURCE_CONTENT) / "layers.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dir_.write("layers.json", text);
  }
  // Written before the runtime is made, so the content root is complete by then.
  for (const auto& [path, text] : files) dir_.write(path, text);
  engine::setStderrLogLevel(LogLevel::Warning);
  registerGameTypes(types());
  engine::RuntimeConfig config;
  config.contentRoot = dir_.path();
  config.dataDir = dir_.path() / "data";
  config.seed = seed;
  config.extraContentFolders = extraContentFolders;
  // Runs after the defaults are set, so the callback can override each of them, the seed and
  // folders included.
  if (configure) configure(config);
  runtime_ = std::make_unique<engine::Runtime>(config);
  // A delayed call to a method nobody registered is a fault of the code under test.
  runtime_->onUnknownMethod = [](const std::string& message) { ADD_FAILURE() << message; };
  engine::installEngine(*runtime_);
}

TestRuntime::TestRuntime(ShippedContent, std::uint64_t seed) {
  engine::setStderrLogLevel(LogLevel::Warning);
  registerGameTypes(types());
  engine::RuntimeConfig config;
  config.contentRoot = TARVOK_SOURCE_CONTENT;
  config.extraContentFolders.push_back(TARVOK_GENERATED_CONTENT);
  config.dataDir = dir_.path() / "data";
  config.seed = seed;
  runtime_ = std::make_unique<engine::Runtime>(config);
  runtime_->onUnknownMethod = [](const std::string& message) { ADD_FAILURE() << message; };
  engine::installEngine(*runtime_);
}

// The runtime goes before dir_, which holds its data folder.
TestRuntime::~TestRuntime() { runtime_.reset(); }

void TestRuntime::loadScene(const std::string& sceneJson) {
  const auto file = dir_.write("scenes/_test.json", sceneJson);
  const auto error = runtime_->loadSceneFileNow(file);
  // A fatal assertion returns only from this function; the calling test goes on unless it checks
  // for the failure itself.
  ASSERT_FALSE(error) << *error;
}

void TestRuntime::frames(int count, float frameTime) {
  for (int i = 0; i < count; ++i) {
    // Input is advanced once before each frame. With the default frame time, 60 frames make one
    // second.
    runtime_->input().beginFrame();
    runtime_->frame(frameTime);
  }
}

}  // namespace tarvok::testing
