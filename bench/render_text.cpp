// Frames in a real window that bring new glyphs: a dialogue line, a score popup or a language
// change puts characters on screen that the glyph atlas has not drawn yet, and they reach the GPU
// in that frame. Needs a display: run it under Xvfb with the software rasterizer, e.g.
//   xvfb-run -s "-screen 0 1280x720x24" env LIBGL_ALWAYS_SOFTWARE=1 build/bench/bench_render_text
//
//   BM_TextFrame/new:0   a label's text changes every frame among glyphs already in the atlas
//   BM_TextFrame/new:1   the same, but with six glyphs never drawn before each frame (150
//                        frames of them fit in the atlas without its starting afresh)
// (new:1 - new:0) is what a frame's new glyphs cost, the copy to the GPU included.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/backend/sdl/sdl_backend.h"
#include "engine/backend/sdl/sdl_fonts.h"
#include "engine/host/runtime.h"
#include "engine/setup.h"
#include "platform/text.h"

namespace fs = std::filesystem;
using namespace tarvok;

namespace {

fs::path contentDir() {
  static const fs::path d = [] {
    fs::path dir = fs::temp_directory_path() / ("tarvok-bench-render-text-" + std::to_string(getpid()));
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "build.json") << R"({"scenes": ["Empty"]})";
    std::ofstream(dir / "layers.json") << R"({"layers": ["Default"]})";
    std::ofstream(dir / "scenes/Empty.json") << R"({"objects": [{"name": "Camera", "tag": "MainCamera",
        "components": [{"type": "Camera"}]}]})";
    return dir;
  }();
  return d;
}

// Six CJK ideographs from the n-th group: every group is new to the atlas.
std::string ideographs(int n) {
  std::string out;
  for (int i = 0; i < 6; ++i) {
    const char32_t c = U'\u4e00' + static_cast<char32_t>((n * 6 + i) % 6000);
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
  return out;
}

void BM_TextFrame(benchmark::State& state) {
  const bool fresh = state.range(0) != 0;
  engine::SdlOptions options;
  options.vsync = false;
  options.capFrameRate = false;
  std::string error;
  auto backend = engine::makeSdlBackend(options, error);
  if (!backend) {
    state.SkipWithError(error.c_str());
    return;
  }
  engine::RuntimeConfig config;
  config.contentRoot = contentDir();
  auto rt = std::make_unique<engine::Runtime>(config);
  engine::installEngine(*rt);
  engine::useSdlFonts();
  backend->attach(*rt);
  if (auto e = rt->loadSceneNow("Empty")) {
    state.SkipWithError(e->c_str());
    return;
  }
  SceneObject& canvas = createObject("Canvas");
  canvas.addComponent<Canvas>();
  SceneObject& o = createObject("Text");
  o.transform().setParent(&canvas.transform(), false);
  o.addComponent<RectTransform>()->sizeDelta = {1200, 200};
  Label* label = o.addComponent<Label>();
  label->language = "Japanese";
  label->fontSize = 24;
  auto frame = [&] {
    rt->input().beginFrame();
    backend->poll(rt->input());
    rt->frame(1.0f / 60.0f);
    backend->present();
    glFinish();
  };
  // The known texts are drawn once first; the new ones start far from them.
  for (int i = 0; i < 2; ++i) {
    label->setText(ideographs(i));
    frame();
  }
  int n = 100;
  for (auto _ : state) {
    label->setText(ideographs(fresh ? n++ : n++ % 2));
    frame();
  }
}

}  // namespace

BENCHMARK(BM_TextFrame)->ArgName("new")->Arg(0)->Arg(1)->Iterations(150)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
