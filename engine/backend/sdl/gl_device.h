#pragma once
// The OpenGL drawing device: uploads a frame's draw list and draws it, one call per run, with
// the mask (stencil) states, the full-screen pass through an offscreen picture, and the 16:9
// letterbox inside whatever shape the window has.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/backend/sdl/gl_api.h"
#include "engine/render/render_device.h"

struct SDL_Surface;

namespace tarvok::engine {

// An owned GL name, deleted with its owner.
class GlName {
 public:
  using Deleter = void (*)(GLuint);
  GlName() = default;
  GlName(GLuint id, Deleter d) : id_(id), deleter_(d) {}
  GlName(GlName&& o) noexcept : id_(o.id_), deleter_(o.deleter_) { o.id_ = 0; }
  GlName& operator=(GlName&& o) noexcept {
    if (this != &o) {
      reset();
      id_ = o.id_;
      deleter_ = o.deleter_;
      o.id_ = 0;
    }
    return *this;
  }
  GlName(const GlName&) = delete;
  GlName& operator=(const GlName&) = delete;
  ~GlName() { reset(); }
  void reset() {
    if (id_ && deleter_) deleter_(id_);
    id_ = 0;
  }
  GLuint get() const { return id_; }
  explicit operator bool() const { return id_ != 0; }

 private:
  GLuint id_ = 0;
  Deleter deleter_ = nullptr;
};

struct Letterbox {
  int x = 0, y = 0, width = 1, height = 1;  // in drawable pixels, origin bottom left
};
// The largest 16:9 rectangle centred in a drawable of this size.
Letterbox letterbox(int drawableWidth, int drawableHeight);

// An image file as R, G, B, A bytes (SDL_PIXELFORMAT_ABGR8888): the art generators' kind of PNG
// through the fast reader (png_decoder.h), any other through SDL_image; null when unreadable.
SDL_Surface* readRgbaImage(const std::filesystem::path& file);

class GlDevice final : public RenderDevice {
 public:
  explicit GlDevice(bool es);
  ~GlDevice() override;
  // Compiles the shaders and makes the buffers; false with a reason when the context is unusable.
  bool init(std::string& error);
  void setDrawableSize(int width, int height);

  Vec2 pictureSize() const override;
  void render(const DrawList& list) override;
  bool shaderSupported(std::string_view shader) override;

  // Draws a list offscreen and reads it back: RGBA8 rows from the top, the picture's size.
  bool readPicture(const DrawList& list, std::vector<std::uint8_t>& rgba, int& width, int& height);
  std::size_t lastDrawCalls() const { return lastDrawCalls_; }

  // An image file already decoded (to ABGR8888) by someone who needed its pixels first: its
  // texture is made from these instead of decoding the file again. The device frees it.
  void adoptDecoded(const std::filesystem::path& file, SDL_Surface* rgba);

 private:
  struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const;
  };
  struct Program {
    GlName id;
    bool ok = false;
    bool fullScreen = false;
    GLint viewProjection = -1, mainTex = -1, color = -1;
    std::map<std::string, GLint, std::less<>> uniforms;
  };
  struct Texture {
    GlName id;
    std::uint64_t version = 0;
    int width = 0, height = 0;  // of in-memory pixels, whose changes are copied in place
  };
  struct Target {
    GlName fbo, color, depthStencil;
    int width = 0, height = 0;
    bool stencil = false;
  };

  // A built-in program, compiled on first use; null for a name that is not built in.
  Program* builtIn(std::string_view shader);
  Program* program(std::string_view shader);
  GLuint texture(int id);
  bool ensureTarget(Target& t, int width, int height, bool stencil);
  void drawTo(const DrawList& list, GLuint framebuffer, int x, int y, int width, int height, bool clearOutside);
  void drawPass(const DrawList& list, const DrawPass& pass);
  void applyMaterial(Program& p, const MaterialSnapshot& m);

  bool es_;
  int drawableWidth_ = 1280, drawableHeight_ = 720;
  std::map<std::string, Program, std::less<>> programs_;
  std::vector<Texture> textures_;
  GlName vao_, vbo_, ibo_;
  std::size_t indexQuads_ = 0;
  Target effect_, capture_;
  std::size_t lastDrawCalls_ = 0;
  std::vector<std::string> warned_;
  std::map<std::string, std::unique_ptr<SDL_Surface, SurfaceDeleter>, std::less<>> decoded_;  // by file, until uploaded
};

}  // namespace tarvok::engine
