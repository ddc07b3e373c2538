#pragma once
// Shader sources. Each is written once and compiles both as GLSL 3.30 core and GLSL ES 3.00:
// only the version line and the precision statement differ.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvok::engine::gl {

struct ShaderSource {
  std::string name;
  std::string_view vertex;
  std::string_view fragment;
  bool fullScreen = false;  // draws the offscreen picture over the whole target
  // A full-screen pass that gives back the picture unchanged while its "_Alpha" is 0 (the
  // uniform's value when the material does not set it).
  bool clearAtZeroAlpha = false;
};
// Whether a full-screen pass with this shader and these parameters changes nothing: then the
// world can be drawn straight to its target, without the offscreen picture and the pass.
bool passIsClear(std::string_view shader, const std::vector<std::pair<std::string, float>>& floats);

const std::vector<ShaderSource>& builtInShaders();
// The source as the driver gets it: the version line (GLSL 3.30 core, or GLSL ES 3.00 with its
// precision statements) before the body.
std::string withHeader(std::string_view body, bool es);

}  // namespace tarvok::engine::gl
