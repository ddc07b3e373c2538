// Template files: the fuzzed file is templates/fuzz, named by a scene that places it twice (once
// at the root, once under a parent turned about y) and run for a few frames.

#include "fuzz/fuzz.h"

namespace {
constexpr std::string_view kScene = R"({"objects": [
  {"template": "templates/fuzz", "position": [1, 2]},
  {"name": "Parent", "rotation": [0, 180, 0], "children": [{"template": "templates/fuzz", "scale": 2}]}
]})";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvok::fuzz;
  static const auto root = [] {
    writeScratch("root/scenes/uses_template.json", kScene);
    std::filesystem::copy_file(gameContent() / "layers.json", scratch() / "root/layers.json",
                               std::filesystem::copy_options::overwrite_existing);
    return scratch() / "root";
  }();
  writeScratch("root/templates/fuzz.json", text(data, size));
  Session session(root);
  if (const auto error = session.runtime().loadSceneFileNow(root / "scenes/uses_template.json")) {
    note(*error);
  } else {
    session.frames(3);
  }
  return 0;
}
