#pragma once
// What a frame draws, free of any graphics API: quads (four vertices each) grouped in runs that
// share texture, material and mask state, per pass. The device uploads the vertices once and
// issues one draw call per run.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/math.h"

namespace tarvok::engine {

struct Vertex {
  float x, y;          // world units (world pass) or picture pixels (UI and overlay passes)
  float u, v;          // texture coordinates, v = 0 at the image's top row
  std::uint32_t rgba;  // vertex colour, bytes r, g, b, a in memory order
};

inline std::uint32_t packColor(Color c) {
  auto b = [](float f) { return static_cast<std::uint32_t>(f <= 0 ? 0 : f >= 1 ? 255 : f * 255.f + 0.5f); };
  return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

// How a run uses the mask (stencil) buffer.
enum class MaskMode : std::uint8_t { None, Inside, Outside, Write };
// Opaque: drawn without blending, for pixels that are all fully opaque (the same picture, less work).
enum class BlendMode : std::uint8_t { Alpha, Additive, Opaque };

// The values a material had when the frame was built.
struct MaterialSnapshot {
  std::string shader = "sprite";
  Color color{1, 1, 1, 1};
  std::vector<std::pair<std::string, float>> floats;
};

struct DrawRun {
  int texture = 0;
  int material = 0;  // index into DrawList::materials; 0 is the default sprite material
  MaskMode mask = MaskMode::None;
  BlendMode blend = BlendMode::Alpha;
  std::uint32_t firstQuad = 0;
  std::uint32_t quadCount = 0;
};

struct DrawPass {
  glm::mat4 viewProjection{1};
  std::vector<DrawRun> runs;
};

struct DrawList {
  std::vector<Vertex> vertices;  // 4 per quad: bottom-left, bottom-right, top-right, top-left
  std::vector<MaterialSnapshot> materials{MaterialSnapshot{}};
  DrawPass world;
  DrawPass ui;
  DrawPass overlay;  // the debug overlay, above everything
  Color clearColor{0, 0, 0, 1};
  int imageEffect = -1;  // material of the full-screen pass, or -1 when it is off
  bool usesMask = false;
  std::uint32_t images = 0;  // pictures drawn (sprites, tiles, glyphs), each once however it is split

  void clear() {
    vertices.clear();
    materials.resize(1);
    world.runs.clear();
    ui.runs.clear();
    overlay.runs.clear();
    imageEffect = -1;
    usesMask = false;
    images = 0;
  }
  std::size_t drawCalls() const {
    return world.runs.size() + ui.runs.size() + overlay.runs.size() + (imageEffect >= 0 ? 1 : 0);
  }
};

}  // namespace tarvok::engine
