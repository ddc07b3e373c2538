// A full screen of text against the same number of sprites, headless, building the frame's draw
// list (what the GL device uploads) every iteration:
//  - Draw/Sprites2000: 2,000 sprite renderers.
//  - Draw/Text2000: one canvas label of 2,000 glyphs, drawn from its kept layout.
//  - Draw/Text2000Relaid: the same label with its text changed every frame, so it is laid out
//    (fonts, line breaks, fallback) and drawn each time.
// Compare Text2000Relaid / Sprites2000 (the target is at most 1.5) within one run.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/backend/sdl/sdl_fonts.h"
#include "engine/host/runtime.h"
#include "engine/render/render_system.h"
#include "engine/setup.h"
#include "engine/text/text_layout.h"
#include "platform/log.h"
#include "platform/sprites.h"
#include "platform/text.h"

namespace fs = std::filesystem;
using namespace tarvok;

namespace {

constexpr int kCount = 2000;

std::unique_ptr<engine::Runtime> makeRuntime() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tarvok-bench-text-" + std::to_string(getpid()));
    fs::create_directories(d / "scenes");
    std::ofstream(d / "build.json") << R"({"scenes": ["Empty"]})";
    std::ofstream(d / "layers.json") << R"({"layers": ["Default"]})";
    std::ofstream(d / "scenes/Empty.json") << R"({"objects": [{"name": "Camera", "tag": "MainCamera",
        "components": [{"type": "Camera"}]}]})";
    return d;
  }();
  engine::RuntimeConfig config;
  config.contentRoot = dir;
  auto rt = std::make_unique<engine::Runtime>(config);
  engine::installEngine(*rt);
  if (auto e = rt->loadSceneNow("Empty")) std::fprintf(stderr, "%s\n", e->c_str());
  return rt;
}

// 2,000 printable characters in lines of 80: a screen of words.
std::string screenText(char variant) {
  const std::string words = "The quick brown fox jumps over the lazy dog while the city sleeps. ";
  std::string out;
  int glyphs = 0;
  for (std::size_t i = 0; glyphs < kCount; ++i) {
    const char c = words[i % words.size()];
    out += c;
    glyphs += c != ' ';
  }
  out[0] = variant;
  return out;
}

void Draw_Sprites2000(benchmark::State& state) {
  auto rt = makeRuntime();
  auto sprite = std::make_shared<Sprite>();
  sprite->rect = {0, 0, 16, 16};
  sprite->textureSize = {256, 256};
  for (int i = 0; i < kCount; ++i) {
    SceneObject& o = createObject("S");
    o.transform().setPosition({(i % 80) * 0.2f - 8, (i / 80) * 0.18f - 4.5f, 0});
    o.addComponent<SpriteRenderer>()->setSprite(SpriteRef(sprite, "bench/square"));
  }
  rt->frame(1 / 60.f);
  auto* render = rt->system<engine::RenderSystem>();
  engine::DrawList list;
  for (auto _ : state) {
    render->buildDrawList(list);
    benchmark::DoNotOptimize(list.vertices.data());
  }
  state.counters["quads"] = static_cast<double>(list.vertices.size() / 4);
}

void drawText(benchmark::State& state, bool relayout) {
  auto rt = makeRuntime();
  SceneObject& canvas = createObject("Canvas");
  canvas.addComponent<Canvas>();
  SceneObject& o = createObject("Text");
  o.transform().setParent(&canvas.transform(), false);
  o.addComponent<RectTransform>()->sizeDelta = {1260, 700};
  Label* label = o.addComponent<Label>();
  label->fontSize = 18;
  const std::string a = screenText('T'), b = screenText('W');
  label->setText(a);
  rt->frame(1 / 60.f);
  auto* render = rt->system<engine::RenderSystem>();
  engine::DrawList list;
  render->buildDrawList(list);  // the glyph atlas fills once
  bool flip = false;
  for (auto _ : state) {
    if (relayout) label->setText((flip = !flip) ? b : a);
    render->buildDrawList(list);
    benchmark::DoNotOptimize(list.vertices.data());
  }
  state.counters["quads"] = static_cast<double>(list.vertices.size() / 4);
  state.counters["missing"] = label->layout().missingGlyphs;
}
void Draw_Text2000(benchmark::State& state) { drawText(state, false); }
void Draw_Text2000Relaid(benchmark::State& state) { drawText(state, true); }

}  // namespace

BENCHMARK(Draw_Sprites2000);
BENCHMARK(Draw_Text2000);
BENCHMARK(Draw_Text2000Relaid);

int main(int argc, char** argv) {
  engine::useSdlFonts();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
