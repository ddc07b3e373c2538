#include "engine/backend/sdl/gl_shaders.h"

namespace tarvok::engine::gl {

namespace {

constexpr std::string_view kSpriteVertex = R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_viewProjection;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = u_viewProjection * vec4(a_position, 0.0, 1.0);
}
)";

constexpr std::string_view kSpriteFragment = R"(
uniform sampler2D _MainTex;
uniform vec4 _Color;
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
void main() {
  o_color = texture(_MainTex, v_uv) * v_color * _Color;
}
)";

// The same for runs whose vertices are all white: with nothing interpolated into the colour, the
// software rasterizer draws plain rectangles through its fast path.
constexpr std::string_view kUntintedFragment = R"(
uniform sampler2D _MainTex;
uniform vec4 _Color;
in vec2 v_uv;
out vec4 o_color;
void main() {
  o_color = texture(_MainTex, v_uv) * _Color;
}
)";

// And for those whose main colour is white too: the texture as it is, the least work a pixel
// can take.
constexpr std::string_view kTextureFragment = R"(
uniform sampler2D _MainTex;
in vec2 v_uv;
out vec4 o_color;
void main() {
  o_color = texture(_MainTex, v_uv);
}
)";

// "_FlashAmount" 0 leaves the sprite as it is, 1 turns every visible pixel white.
constexpr std::string_view kFlashFragment = R"(
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform float _FlashAmount;
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
void main() {
  vec4 c = texture(_MainTex, v_uv) * v_color * _Color;
  c.rgb = mix(c.rgb, vec3(1.0), clamp(_FlashAmount, 0.0, 1.0));
  o_color = c;
}
)";

// Writes the mask: only the sprite's opaque pixels count.
constexpr std::string_view kMaskFragment = R"(
uniform sampler2D _MainTex;
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
void main() {
  if (texture(_MainTex, v_uv).a < 0.5) discard;
  o_color = vec4(1.0);
}
)";

// One triangle over the whole target, without vertex data.
constexpr std::string_view kFullScreenVertex = R"(
out vec2 v_uv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  v_uv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The tints share this frame: "_Alpha" 0 gives back the picture unchanged.
#define TARVOK_TINT(body)                                                                   \
  "uniform sampler2D _MainTex;\n"                                                           \
  "uniform float _Alpha;\n"                                                                 \
  "in vec2 v_uv;\n"                                                                         \
  "out vec4 o_color;\n"                                                                     \
  "float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }\n"                      \
  "vec3 tint(vec3 c) {\n" body                                                              \
  "\n}\n"                                                                                   \
  "void main() {\n"                                                                         \
  "  vec3 src = texture(_MainTex, v_uv).rgb;\n"                                             \
  "  o_color = vec4(mix(src, clamp(tint(src), 0.0, 1.0), clamp(_Alpha, 0.0, 1.0)), 1.0);\n" \
  "}\n"

// Dialogue and pause: darker and a little less colourful, so the text stands out.
constexpr std::string_view kTintDialog = TARVOK_TINT("  return mix(c, vec3(luma(c)), 0.35) * 0.45;");
// Death: the colour drains away, leaving a red cast.
constexpr std::string_view kTintDie =
    TARVOK_TINT("  float l = luma(c);\n  return vec3(0.12 + l * 0.95, l * 0.35, l * 0.3);");
// Win: a warm golden glow.
constexpr std::string_view kTintWin = TARVOK_TINT("  return c * vec3(1.1, 0.95, 0.6) + vec3(0.25, 0.17, 0.0);");
// New level: bright and saturated.
constexpr std::string_view kTintNewLevel =
    TARVOK_TINT("  float l = luma(c);\n  return mix(vec3(l), c, 1.8) * 1.15 + vec3(0.15);");
// A plain copy of the offscreen picture.
constexpr std::string_view kCopy = TARVOK_TINT("  return c;");
#undef TARVOK_TINT

}  // namespace

const std::vector<ShaderSource>& builtInShaders() {
  static const std::vector<ShaderSource> shaders = {
      {"sprite", kSpriteVertex, kSpriteFragment, false},
      {"sprite/untinted", kSpriteVertex, kUntintedFragment, false},
      {"sprite/texture", kSpriteVertex, kTextureFragment, false},
      {"flash", kSpriteVertex, kFlashFragment, false},
      {"mask", kSpriteVertex, kMaskFragment, false},
      {"tint/dialog", kFullScreenVertex, kTintDialog, true, true},
      {"tint/die", kFullScreenVertex, kTintDie, true, true},
      {"tint/win", kFullScreenVertex, kTintWin, true, true},
      {"tint/newlevel", kFullScreenVertex, kTintNewLevel, true, true},
      {"copy", kFullScreenVertex, kCopy, true, true},
  };
  return shaders;
}

bool passIsClear(std::string_view shader, const std::vector<std::pair<std::string, float>>& floats) {
  for (const ShaderSource& src : builtInShaders()) {
    if (src.name != shader) continue;
    if (!src.clearAtZeroAlpha) return false;
    for (const auto& [name, value] : floats)
      if (name == "_Alpha") return value <= 0;
    return true;
  }
  return false;
}

std::string withHeader(std::string_view body, bool es) {
  std::string s = es ? "#version 300 es\n" : "#version 330 core\n";
  // Fragments too: texture coordinates in mediump land between the texels of a large atlas.
  if (es) s += "precision highp float;\nprecision highp int;\n";
  s += body;
  return s;
}

}  // namespace tarvok::engine::gl
