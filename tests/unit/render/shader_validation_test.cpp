// Every built-in shader, as the device hands it to the driver, passes the reference GLSL compiler
// (glslangValidator) both as desktop GLSL 3.30 core and as GLSL ES 3.00, so that a shader using
// something one of the two lacks fails here rather than on a player's phone.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/backend/sdl/gl_shaders.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

struct Validation {
  int exitCode = -1;
  std::string output;
};

Validation validate(const std::filesystem::path& file) {
  const std::string command = "glslangValidator '" + file.string() + "' 2>&1";
  Validation v;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return v;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) v.output += buffer;
  const int status = pclose(pipe);
  v.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return v;
}

TEST(ShaderValidation, EveryShaderCompilesAsDesktopGlslAndAsGlslEs) {
  ASSERT_EQ(std::system("command -v glslangValidator >/dev/null 2>&1"), 0)
      << "glslangValidator is not installed (glslang-tools, in tools/setup/packages.txt; ./check installs it)";
  TempDir dir;
  const auto& shaders = engine::gl::builtInShaders();
  std::vector<std::string> names;
  for (const auto& s : shaders) names.push_back(s.name);
  for (const char* needed : {"sprite", "flash", "mask", "tint/dialog", "tint/die", "tint/win", "tint/newlevel", "copy"})
    EXPECT_NE(std::find(names.begin(), names.end(), needed), names.end()) << needed;

  for (const auto& shader : shaders) {
    for (const bool es : {false, true}) {
      for (const bool fragment : {false, true}) {
        std::string stem = shader.name;
        for (char& c : stem) c = c == '/' ? '_' : c;
        // glslangValidator takes the stage from the file's extension.
        const auto file = dir.write(stem + (es ? "_es" : "_core") + (fragment ? ".frag" : ".vert"),
                                    engine::gl::withHeader(fragment ? shader.fragment : shader.vertex, es));
        const Validation v = validate(file);
        EXPECT_EQ(v.exitCode, 0) << shader.name << (es ? " as GLSL ES 3.00 " : " as GLSL 3.30 core ")
                                 << (fragment ? "fragment" : "vertex") << " shader:\n"
                                 << v.output;
      }
    }
  }
}

}  // namespace
}  // namespace tarvok::testing
