#pragma once
// Shader sources. Each is written once and compiles both as GLSL 3.30 core and GLSL ES 3.00:
// only the version line and the precision statement differ.

#include <string>
#include <string_view>
#include <vector>

namespace tarvok::engine::gl {

struct ShaderSource {
  std::string name;
  std::string_view vertex;
  std::string_view fragment;
  bool fullScreen = false;  // draws the offscreen picture over the whole target
};

const std::vector<ShaderSource>& builtInShaders();
// The source as the driver gets it: the version line (GLSL 3.30 core, or GLSL ES 3.00 with its
// precision statements) before the body.
std::string withHeader(std::string_view body, bool es);

}  // namespace tarvok::engine::gl
