// The floor under a frame of the city levels on the software rasterizer: what a 1280x720 window
// costs a frame when it only clears and presents, and when it also covers the screen with
// textured quads the cheapest way (a plain texture() shader, nearest filtering, no blending),
// once or several times, whole or in 16-pixel cells. bench/render_floor.sh runs it beside
// testsprite2.
//
//   bench_render_floor CASE [FRAMES]
//     clear              clear and present
//     opaque             one opaque quad over the screen (a 640x360 texture drawn twice its size)
//     opaque+blended:N   that, and N blended quads over the screen
//     cells              the opaque screen as 16x16-pixel quads
//   Prints "CASE ms_per_frame".

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

GLuint compile(GLenum kind, const char* source) {
  const GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    std::fprintf(stderr, "render_floor: %s\n", log);
    std::exit(1);
  }
  return s;
}

struct Vertex {
  float x, y, u, v;
};

// Quads of `cell` pixels (0: one) over the 1280x720 screen, texture coordinates over [0, 1].
void screenQuads(int cell, std::vector<Vertex>& vertices, std::vector<GLuint>& indices) {
  const int cw = cell ? cell : 1280, ch = cell ? cell : 720;
  for (int y = 0; y < 720; y += ch) {
    for (int x = 0; x < 1280; x += cw) {
      const int x1 = std::min(1280, x + cw), y1 = std::min(720, y + ch);
      const auto b = static_cast<GLuint>(vertices.size());
      const auto corner = [](int px, int py) {
        return Vertex{px / 640.f - 1, py / 360.f - 1, px / 1280.f, 1 - py / 720.f};
      };
      vertices.push_back(corner(x, y));
      vertices.push_back(corner(x1, y));
      vertices.push_back(corner(x1, y1));
      vertices.push_back(corner(x, y1));
      for (GLuint k : {b, b + 1, b + 2, b + 2, b + 3, b}) indices.push_back(k);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "clear";
  const int frames = argc > 2 ? std::atoi(argv[2]) : 300;
  const bool opaque = what != "clear";
  const int blended = what.rfind("opaque+blended:", 0) == 0 ? std::atoi(what.c_str() + 15) : 0;
  const int cell = what == "cells" ? 16 : 0;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_Window* window =
      SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720, SDL_WINDOW_OPENGL);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) {
    std::fprintf(stderr, "render_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetSwapInterval(0);

  const GLuint program = glCreateProgram();
  glAttachShader(program, compile(GL_VERTEX_SHADER, R"(#version 330 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
out vec2 v_uv;
void main() { v_uv = a_uv; gl_Position = vec4(a_position, 0.0, 1.0); })"));
  glAttachShader(program, compile(GL_FRAGMENT_SHADER, R"(#version 330 core
uniform sampler2D _MainTex;
in vec2 v_uv;
out vec4 o_color;
void main() { o_color = texture(_MainTex, v_uv); })"));
  glLinkProgram(program);
  glUseProgram(program);

  // A picture with some variety, alpha 1 (the blended quads blend it over itself).
  std::vector<unsigned char> pixels(640 * 360 * 4);
  for (int i = 0; i < 640 * 360; ++i) {
    pixels[std::size_t(i) * 4] = static_cast<unsigned char>(i);
    pixels[std::size_t(i) * 4 + 1] = static_cast<unsigned char>(i / 640);
    pixels[std::size_t(i) * 4 + 2] = 128;
    pixels[std::size_t(i) * 4 + 3] = 255;
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 640, 360, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  std::vector<Vertex> vertices;
  std::vector<GLuint> indices;
  screenQuads(cell, vertices, indices);
  GLuint vao = 0, buffers[2] = {};
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(2, buffers);
  glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(GLuint)), indices.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(2 * sizeof(float)));
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

  const auto frame = [&] {
    glClearColor(0.16f, 0.1f, 0.24f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const auto count = static_cast<GLsizei>(indices.size());
    if (opaque) {
      glDisable(GL_BLEND);
      glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
    }
    glEnable(GL_BLEND);
    for (int i = 0; i < blended; ++i) glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
    SDL_GL_SwapWindow(window);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
  };
  for (int i = 0; i < 30; ++i) frame();  // programs made, the rasterizer's threads running
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / frames;
  std::printf("%s %.3f\n", what.c_str(), ms);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
