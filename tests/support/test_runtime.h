#pragma once
// Test fixtures: a temporary folder and a runtime over a small content tree written by the test.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/host/runtime.h"

namespace tarvok::testing {

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file below the folder, creating its parent folders.
  std::filesystem::path write(const std::string& relative, const std::string& text) const;

 private:
  std::filesystem::path path_;
};

// A runtime whose content root is a temporary folder holding the given files (relative path →
// text), with the engine installed and the game types registered. layers.json defaults to the
// game's own.
class TestRuntime {
 public:
  // `configure` may change the runtime's configuration before the runtime is made.
  explicit TestRuntime(const std::map<std::string, std::string>& files = {}, std::uint64_t seed = 1,
                       const std::vector<std::filesystem::path>& extraContentFolders = {},
                       const std::function<void(engine::RuntimeConfig&)>& configure = {});
  // Over the game's own content and generated art and sound, the given files taking precedence.
  static std::vector<std::filesystem::path> gameContent();
  // A runtime over the game's own content and generated art and sound; scenes written by the test
  // (loadScene) still name the shipped templates and assets.
  struct ShippedContent {};
  explicit TestRuntime(ShippedContent, std::uint64_t seed = 1);
  ~TestRuntime();

  engine::Runtime& runtime() { return *runtime_; }
  engine::Runtime* operator->() { return runtime_.get(); }
  const TempDir& dir() const { return dir_; }
  // Loads a scene file written as text; fails the test on an error.
  void loadScene(const std::string& sceneJson);
  // Loads a scene made of these objects (a JSON array).
  void loadObjects(const std::string& objectsJson) { loadScene(R"({"objects": )" + objectsJson + "}"); }
  // Runs frames of a fixed duration.
  void frames(int count, float frameTime = 1.0f / 60.0f);

 private:
  TempDir dir_;
  std::unique_ptr<engine::Runtime> runtime_;
};

}  // namespace tarvok::testing
