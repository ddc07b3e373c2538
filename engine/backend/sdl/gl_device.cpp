/*
 * Draws a frame's list of textured quads with OpenGL, into the window or into an offscreen picture
 * that is read back. Both ways go through drawTo, which uploads the vertices, draws the world,
 * applies the full-screen effect if there is one, and lays the interface and overlay on top.
 * Programs, textures and offscreen targets are made on first need and kept, so a frame normally
 * only looks them up. init must succeed before anything is drawn: it makes the buffers and the
 * sprite program the other shaders fall back to. The GL context has to be current throughout,
 * including destruction.
 */
#include "engine/backend/sdl/gl_device.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstddef>

#include "engine/backend/sdl/gl_shaders.h"
#include "engine/backend/sdl/png_decoder.h"
#include "engine/host/read_file.h"
#include "engine/render/textures.h"
#include "platform/log.h"

namespace tarvok::engine {

namespace {

// GlName stores a plain function pointer that takes one name, while most GL delete calls want a
// count and an array, so each wrapper passes its name as an array of one.
void deleteProgram(GLuint id) { glDeleteProgram(id); }
void deleteBuffer(GLuint id) { glDeleteBuffers(1, &id); }
void deleteVertexArray(GLuint id) { glDeleteVertexArrays(1, &id); }
void deleteTexture(GLuint id) { glDeleteTextures(1, &id); }
void deleteFramebuffer(GLuint id) { glDeleteFramebuffers(1, &id); }
void deleteRenderbuffer(GLuint id) { glDeleteRenderbuffers(1, &id); }

GlName makeBuffer() {
  GLuint id = 0;
  glGenBuffers(1, &id);
  return {id, deleteBuffer};
}

// Leaves the new texture bound. Null pixels only reserve storage, which is how ensureTarget gets a
// picture to draw into. The row length is not touched here: a caller with padded rows sets it
// before and resets it after.
GlName makeTexture(int width, int height, const void* rgba, bool nearest) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
  // There are no mipmaps, so the minifying filter must be one that needs none; GL's default filter
  // would leave the texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return {id, deleteTexture};
}

// Returns 0 on failure, with the start of the driver's message in log; on success log is left
// alone and the caller owns the shader.
GLuint compile(GLenum kind, const std::string& source, std::string& log) {
  const GLuint s = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buffer[1024] = {};
    glGetShaderInfoLog(s, sizeof buffer, nullptr, buffer);
    log = buffer;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

Letterbox letterbox(int w, int h) {
  // A size of zero or less counts as 1, so the result is at least one pixel each way.
  w = std::max(1, w);
  h = std::max(1, h);
  Letterbox box;
  // 16:9 in whole pixels: as wide as fits, then as tall as that width allows.
  if (static_cast<long long>(w) * 9 > static_cast<long long>(h) * 16) {
    // Wider than 16:9: 2560x1080 compares 23040 with 17280, so the height stays 1080, the width
    // becomes 1920 and x is 320.
    box.height = h;
    box.width = std::max(1, h * 16 / 9);
  } else {
    // As wide as 16:9 or narrower: 1920x1200 compares 17280 with 19200, so the width stays 1920,
    // the height becomes 1080 and y is 60.
    box.width = w;
    box.height = std::max(1, w * 9 / 16);
  }
  box.x = (w - box.width) / 2;
  box.y = (h - box.height) / 2;
  return box;
}

GlDevice::GlDevice(bool es) : es_(es) {}
// The GlName members delete their GL objects here, and decoded images that were never uploaded are
// freed.
GlDevice::~GlDevice() = default;

// A program that fails to build is stored too, with ok false, so it is compiled and warned about
// only once; callers have to check ok as well as null. The pointers stay valid while other
// programs are added, because a std::map does not move its entries. drawPass relies on that.
GlDevice::Program* GlDevice::builtIn(std::string_view shader) {
  if (auto it = programs_.find(shader); it != programs_.end()) return &it->second;
  for (const gl::ShaderSource& src : gl::builtInShaders()) {
    if (src.name != shader) continue;
    Program p;
    p.fullScreen = src.fullScreen;
    std::string log;
    const GLuint vs = compile(GL_VERTEX_SHADER, gl::withHeader(src.vertex, es_), log);
    // Skipped when the vertex shader failed, which keeps that shader's message in log for the
    // warning below.
    const GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, gl::withHeader(src.fragment, es_), log) : 0;
    if (vs && fs) {
      const GLuint id = glCreateProgram();
      glAttachShader(id, vs);
      glAttachShader(id, fs);
      glLinkProgram(id);
      GLint ok = 0;
      glGetProgramiv(id, GL_LINK_STATUS, &ok);
      if (ok) {
        p.id = GlName(id, deleteProgram);
        p.ok = true;
        // A uniform the linked program does not use gets location -1, which the drawing code tests
        // before setting it.
        p.viewProjection = glGetUniformLocation(id, "u_viewProjection");
        p.mainTex = glGetUniformLocation(id, "_MainTex");
        p.color = glGetUniformLocation(id, "_Color");
      } else {
        char buffer[1024] = {};
        glGetProgramInfoLog(id, sizeof buffer, nullptr, buffer);
        log = buffer;
        glDeleteProgram(id);
      }
    }
    // The linked program keeps what it needs: GL holds a deleted shader until the program it is
    // attached to goes as well.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    if (!p.ok) logWarning("render", "shader \"{}\" is not supported here: {}", src.name, log);
    return &programs_.emplace(src.name, std::move(p)).first->second;
  }
  return nullptr;
}

bool GlDevice::init(std::string& error) {
  // The other built-in programs compile when first used or asked about: start-up compiles only
  // what every frame draws with.
  if (!builtIn("sprite")->ok) {
    error = "the sprite shader does not compile on this OpenGL";
    return false;
  }
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  vao_ = GlName(vao, deleteVertexArray);
  vbo_ = makeBuffer();
  ibo_ = makeBuffer();
  // The vertex array records the index buffer binding and, for each attribute, the vertex buffer
  // bound when its pointer is set. So the buffers are bound first, and drawTo can refill them
  // without describing the layout again.
  glBindVertexArray(vao_.get());
  glBindBuffer(GL_ARRAY_BUFFER, vbo_.get());
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_.get());
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
  glEnableVertexAttribArray(2);
  // Normalized: each colour byte reaches the shader as 0 to 1, so 255 becomes 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, rgba)));
  return true;
}

void GlDevice::setDrawableSize(int width, int height) {
  drawableWidth_ = std::max(1, width);
  drawableHeight_ = std::max(1, height);
}

// The size of the 16:9 picture, not of the drawable: 1920x1080 in a drawable of 1920x1200.
Vec2 GlDevice::pictureSize() const {
  const Letterbox b = letterbox(drawableWidth_, drawableHeight_);
  return {static_cast<float>(b.width), static_cast<float>(b.height)};
}

bool GlDevice::shaderSupported(std::string_view shader) {
  const Program* p = builtIn(shader);
  return p && p->ok;
}

// Never returns null once init has succeeded, since the sprite program is then in the map. Each
// bad name is logged once, not on every run that uses it.
GlDevice::Program* GlDevice::program(std::string_view shader) {
  if (Program* p = builtIn(shader); p && p->ok) return p;
  if (std::find(warned_.begin(), warned_.end(), shader) == warned_.end()) {
    warned_.emplace_back(shader);
    logWarning("render", "unknown or unsupported shader \"{}\"; drawing with \"sprite\"", shader);
  }
  return &programs_.find("sprite")->second;
}

void GlDevice::SurfaceDeleter::operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }

// Takes ownership of the surface; a second one for the same file frees the first. The key is the
// normalized path, as in texture(), so "a/./b.png" and "a/b.png" meet. Only the text is
// normalized: links on disk are not followed.
void GlDevice::adoptDecoded(const std::filesystem::path& file, SDL_Surface* rgba) {
  if (!rgba) return;
  decoded_[file.lexically_normal().string()].reset(rgba);
}

SDL_Surface* readRgbaImage(const std::filesystem::path& image) {
  std::string error;
  if (const auto bytes = readRegularFile(image, kMaxContentFileBytes, error)) {
    SDL_Surface* s = nullptr;
    // The surface is made inside the callback, once the decoder knows the size. If it cannot be
    // made, the decoder gets an empty target.
    const bool decoded = decodeRgbaPng(*bytes, [&s](int width, int height) {
      s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
      return s ? PngTarget{static_cast<std::uint8_t*>(s->pixels), static_cast<std::size_t>(s->pitch)} : PngTarget{};
    });
    if (decoded) return s;
    // Decoding can fail after the surface was made; it is freed before SDL_image gets its try.
    if (s) SDL_FreeSurface(s);
  }
  SDL_Surface* loaded = IMG_Load(image.string().c_str());
  SDL_Surface* s = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0) : nullptr;
  if (loaded) SDL_FreeSurface(loaded);
  return s;
}

// Brings the GL copy of a texture up to date and returns its name, or 0 when the id has no source.
// An unchanged version costs a comparison, in-memory pixels of the same size are patched, and
// anything else is uploaded anew. An upload or patch changes the texture binding, so the caller
// binds the result itself.
GLuint GlDevice::texture(int id) {
  if (id < 0) id = kWhiteTexture;
  if (static_cast<std::size_t>(id) >= textures_.size()) textures_.resize(static_cast<std::size_t>(id) + 1);
  // Taken after the resize, which may move the elements.
  Texture& t = textures_[static_cast<std::size_t>(id)];
  const TextureSource* src = textureSource(id);
  if (!src) return 0;
  if (t.id && t.version == src->version) return t.id.get();
  if (t.id && src->file.empty() && t.width == src->width && t.height == src->height && t.version >= src->wholeSince) {
    // Written in place since this copy was made (the glyph atlas): copy only what changed.
    glBindTexture(GL_TEXTURE_2D, t.id.get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The changed rectangle is read straight out of the full image, so GL must step a whole image
    // row between lines. In an image 256 wide, a rectangle at x 10, y 2 starts at byte (2 * 256 +
    // 10) * 4 = 2088.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, src->width);
    forEachChangeSince(*src, t.version, [&](const PixelRect& r) {
      const std::uint8_t* first = src->pixels.data() + (std::size_t(r.y) * src->width + r.x) * 4;
      glTexSubImage2D(GL_TEXTURE_2D, 0, r.x, r.y, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, first);
    });
    // The row length is context state: left set, it would skew the next upload, which expects
    // packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    t.version = src->version;
    textureCopied(id, t.version);
    return t.id.get();
  }
  // Noted before the image is read, so an unreadable file keeps its placeholder and is not tried
  // again each frame, only when its version changes.
  t.version = src->version;
  t.width = t.height = 0;
  if (!src->file.empty()) {
    SDL_Surface* rgba = nullptr;
    if (auto it = decoded_.find(src->file.lexically_normal().string()); it != decoded_.end()) {
      // The map gives up ownership here, so the surface is freed after the upload below like one
      // just read.
      rgba = it->second.release();  // decoded once, when the atlas was read
      decoded_.erase(it);
    } else {
      rgba = readRgbaImage(src->file);
    }
    if (!rgba) {
      logError("render", "cannot read the image {}: {}; drawing a placeholder", src->file.string(), IMG_GetError());
      static const std::uint8_t checker[16] = {255, 0, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 255, 255};
      t.id = makeTexture(2, 2, checker, true);
      return t.id.get();
    }
    // SDL may pad its rows. The pitch is in bytes and GL counts pixels, four bytes each.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rgba->pitch / 4);
    t.id = makeTexture(rgba->w, rgba->h, rgba->pixels, true);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    SDL_FreeSurface(rgba);
  } else {
    t.id = makeTexture(src->width, src->height, src->pixels.data(), false);
    t.width = src->width;
    t.height = src->height;
    textureCopied(id, t.version);
  }
  return t.id.get();
}

// Reuses the target when size and stencil both match, otherwise builds it anew. Leaves the
// target's framebuffer bound if it had to build one, so callers bind the one they want afterwards.
// On failure the target is empty and the next call tries again.
bool GlDevice::ensureTarget(Target& t, int width, int height, bool stencil) {
  if (t.fbo && t.width == width && t.height == height && t.stencil == stencil) return true;
  // Frees the old picture before the new one is made, so the two never take up memory together.
  t = Target{};
  GLuint fbo = 0;
  t.color = makeTexture(width, height, nullptr, true);
  glGenFramebuffers(1, &fbo);
  t.fbo = GlName(fbo, deleteFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color.get(), 0);
  // Only a picture with masks gets a stencil buffer: without one the software rasterizer drops
  // what an opaque sprite covers and draws plain rectangles on its fast path.
  if (stencil) {
    GLuint rb = 0;
    glGenRenderbuffers(1, &rb);
    t.depthStencil = GlName(rb, deleteRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    logError("render", "cannot make an offscreen picture of {}x{}", width, height);
    t = Target{};
    return false;
  }
  t.width = width;
  t.height = height;
  t.stencil = stencil;
  return true;
}

// The program must already be in use, as glUniform writes to the current one. Locations are cached
// by name, including -1 for a name the shader lacks, so GL is asked once per name and program.
void GlDevice::applyMaterial(Program& p, const MaterialSnapshot& m) {
  if (p.color >= 0) glUniform4f(p.color, m.color.r, m.color.g, m.color.b, m.color.a);
  for (const auto& [name, value] : m.floats) {
    auto it = p.uniforms.find(name);
    if (it == p.uniforms.end()) it = p.uniforms.emplace(name, glGetUniformLocation(p.id.get(), name.c_str())).first;
    if (it->second >= 0) glUniform1f(it->second, value);
  }
}

namespace {

// Whether every vertex of a run is white: its colour is the texture's times the material's.
bool untinted(const DrawList& list, const DrawRun& run) {
  // Four vertices a quad: a run of 3 quads from quad 2 covers vertices 8 to 19. The end is capped
  // at the list's size.
  const std::size_t end = std::min<std::size_t>(list.vertices.size(), std::size_t(run.firstQuad + run.quadCount) * 4);
  for (std::size_t i = std::size_t(run.firstQuad) * 4; i < end; ++i)
    if (list.vertices[i].rgba != 0xffffffffu) return false;
  return true;
}

}  // namespace

// Draws the runs in order, since later ones blend over earlier ones, and changes GL state only
// where a run differs from the one before. The local copies of mask, blend, program and material
// must therefore match what GL holds, which is why the pass first sets a known state.
void GlDevice::drawPass(const DrawList& list, const DrawPass& pass) {
  Program* const sprite = program("sprite");
  Program* current = nullptr;
  int currentMaterial = -1;
  MaskMode mask = MaskMode::None;
  glDisable(GL_STENCIL_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that an opaque picture stays opaque: 0.5 over 1 gives 0.5 + 1 *
  // 0.5 = 1, where the colour factors would give 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  BlendMode blend = BlendMode::Alpha;
  for (const DrawRun& run : pass.runs) {
    const MaterialSnapshot& m =
        list.materials[static_cast<std::size_t>(std::clamp<int>(run.material, 0, int(list.materials.size()) - 1))];
    Program* p = program(m.shader);
    if (p->fullScreen) p = program("sprite");  // a full-screen shader on a sprite draws it plain
    // White vertices, and then a white material too, multiply by 1, so the cheaper programs give
    // the same colours. If one does not build, the sprite program stays.
    if (p == sprite && untinted(list, run)) {
      const bool white = m.color == Color{1, 1, 1, 1};
      if (Program* u = builtIn(white ? "sprite/texture" : "sprite/untinted"); u && u->ok) p = u;
    }
    if (p != current) {
      glUseProgram(p->id.get());
      if (p->viewProjection >= 0) glUniformMatrix4fv(p->viewProjection, 1, GL_FALSE, &pass.viewProjection[0][0]);
      if (p->mainTex >= 0) glUniform1i(p->mainTex, 0);
      current = p;
      // Uniform values belong to a program, so the material is applied again after a switch even
      // if its index is the same.
      currentMaterial = -1;
    }
    if (run.material != currentMaterial) {
      applyMaterial(*p, m);
      currentMaterial = run.material;
    }
    if (run.mask != mask) {
      mask = run.mask;
      if (mask == MaskMode::None) {
        glDisable(GL_STENCIL_TEST);
      } else {
        glEnable(GL_STENCIL_TEST);
        glStencilMask(0xff);
      }
      // A run that writes the mask leaves no colour in the picture, only marks in the stencil
      // buffer.
      glColorMask(mask != MaskMode::Write, mask != MaskMode::Write, mask != MaskMode::Write, mask != MaskMode::Write);
      if (mask == MaskMode::Write) {
        // Every pixel that is not discarded sets the stencil to 1. Later runs draw where it is 1
        // (Inside) or where it is not.
        glStencilFunc(GL_ALWAYS, 1, 0xff);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
      } else if (mask != MaskMode::None) {
        glStencilFunc(mask == MaskMode::Inside ? GL_EQUAL : GL_NOTEQUAL, 1, 0xff);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
      }
    }
    if (run.blend != blend) {
      if (run.blend == BlendMode::Opaque) {
        glDisable(GL_BLEND);
      } else {
        if (blend == BlendMode::Opaque) glEnable(GL_BLEND);
        if (run.blend == BlendMode::Additive) {
          glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        } else {
          glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        }
      }
      blend = run.blend;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture(run.texture));
    // Six indices a quad, and the offset is in bytes: a run from quad 10 starts at 10 * 6 * 4 =
    // 240.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.quadCount * 6), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(static_cast<std::uintptr_t>(run.firstQuad) * 6 * sizeof(GLuint)));
    ++lastDrawCalls_;
  }
  // Clears obey the colour mask and the full-screen triangle obeys the stencil test, so a pass
  // that ends on a mask run must not leave either behind.
  glDisable(GL_STENCIL_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_BLEND);
}

// The rectangle is where the picture goes in the framebuffer, 0 being the window's. clearOutside
// also blackens the rest of the drawable.
void GlDevice::drawTo(const DrawList& list, GLuint framebuffer, int x, int y, int width, int height,
                      bool clearOutside) {
  lastDrawCalls_ = 0;
  glBindVertexArray(vao_.get());
  glBindBuffer(GL_ARRAY_BUFFER, vbo_.get());
  // Orphaning the buffer each frame keeps the driver from waiting on the previous frame.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.vertices.size() * sizeof(Vertex)), nullptr,
               GL_STREAM_DRAW);
  if (!list.vertices.empty())
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(list.vertices.size() * sizeof(Vertex)),
                    list.vertices.data());
  const std::size_t quads = list.vertices.size() / 4;
  // The indices depend only on the quad number, so the buffer is rewritten only when it is too
  // small, and at least doubles: with room for 100, a frame of 120 makes room for 200.
  if (quads > indexQuads_) {
    indexQuads_ = std::max<std::size_t>(quads, indexQuads_ * 2);
    std::vector<GLuint> indices(indexQuads_ * 6);
    for (std::size_t q = 0; q < indexQuads_; ++q) {
      const auto b = static_cast<GLuint>(q * 4);
      // Two triangles sharing a diagonal: quad 2 gives 8, 9, 10 and 10, 11, 8.
      const GLuint quad[6] = {b, b + 1, b + 2, b + 2, b + 3, b};
      std::copy(quad, quad + 6, indices.begin() + static_cast<std::ptrdiff_t>(q * 6));
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)), indices.data(),
                 GL_STATIC_DRAW);
  }
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);

  // The window has no stencil buffer: a picture with masks is drawn offscreen and copied, as is
  // one that goes through the full-screen pass. An offscreen target of our own has one when the
  // picture needs it.
  // A pass that changes nothing (a tint at "_Alpha" 0, as every tint starts and ends) is left
  // out: the picture is the same, for a full-screen copy less.
  const MaterialSnapshot* pass =
      list.imageEffect >= 0 ? &list.materials[static_cast<std::size_t>(list.imageEffect)] : nullptr;
  if (pass && gl::passIsClear(pass->shader, pass->floats)) pass = nullptr;
  const bool viaOffscreen = pass || (list.usesMask && framebuffer == 0);
  // If the offscreen picture cannot be made, the world is drawn straight into the framebuffer,
  // without the effect.
  const bool effect = viaOffscreen && ensureTarget(effect_, width, height, list.usesMask);
  // The bars beside a letterboxed picture; nothing to do when the picture fills the window.
  if (clearOutside && (x != 0 || y != 0 || width != drawableWidth_ || height != drawableHeight_)) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // A scissor left on would confine the clear to its rectangle.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, drawableWidth_, drawableHeight_);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // The world: into the offscreen picture when the full-screen pass runs, else straight in.
  glBindFramebuffer(GL_FRAMEBUFFER, effect ? effect_.fbo.get() : framebuffer);
  const int wx = effect ? 0 : x, wy = effect ? 0 : y;
  glViewport(wx, wy, width, height);
  // The viewport does not limit glClear but the scissor does: without it the scene's clear colour
  // would cover the bars too.
  glScissor(wx, wy, width, height);
  glEnable(GL_SCISSOR_TEST);
  glClearColor(list.clearColor.r, list.clearColor.g, list.clearColor.b, 1);
  // Clearing the stencil obeys its write mask, so the mask is opened first.
  glStencilMask(0xff);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | (list.usesMask ? GL_STENCIL_BUFFER_BIT : 0));
  drawPass(list, list.world);

  if (effect) {
    // The world is finished offscreen; from here on drawing goes to the real framebuffer, at the
    // picture's place in it. The interface and overlay come after the effect and are not tinted by
    // it.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(x, y, width, height);
    glScissor(x, y, width, height);
    static const MaterialSnapshot copy{"copy", {1, 1, 1, 1}, {}};
    const MaterialSnapshot& m = pass ? *pass : copy;
    Program* p = builtIn(m.shader);
    // An effect that is unknown, does not build or is not a full-screen shader becomes a plain
    // copy, so the world still shows.
    if (!p || !p->ok || !p->fullScreen) p = builtIn("copy");
    glDisable(GL_BLEND);
    glUseProgram(p->id.get());
    if (p->mainTex >= 0) glUniform1i(p->mainTex, 0);
    applyMaterial(*p, m);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, effect_.color.get());
    // Three vertices without attributes: the vertex shader makes the covering triangle from
    // gl_VertexID.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glEnable(GL_BLEND);
    ++lastDrawCalls_;
  }
  drawPass(list, list.ui);
  drawPass(list, list.overlay);
  glDisable(GL_SCISSOR_TEST);
}

void GlDevice::render(const DrawList& list) {
  const Letterbox b = letterbox(drawableWidth_, drawableHeight_);
  drawTo(list, 0, b.x, b.y, b.width, b.height, true);
}

// Draws the list again into a target of the picture's own size, so there are no bars to clear.
// With a stencil buffer there when masks are used, only a full-screen effect needs the second
// target. Returns false, leaving the outputs alone, when the target cannot be made.
bool GlDevice::readPicture(const DrawList& list, std::vector<std::uint8_t>& rgba, int& width, int& height) {
  const Letterbox b = letterbox(drawableWidth_, drawableHeight_);
  if (!ensureTarget(capture_, b.width, b.height, list.usesMask)) return false;
  drawTo(list, capture_.fbo.get(), 0, 0, b.width, b.height, false);
  glBindFramebuffer(GL_FRAMEBUFFER, capture_.fbo.get());
  width = b.width;
  height = b.height;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // GL reads bottom row first; images are stored top row first.
  rgba.resize(raw.size());
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  // With a height of 720, output row 0 comes from row 719 of what GL returned.
  for (int y = 0; y < height; ++y)
    std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(std::size_t(height - 1 - y) * row), row,
                rgba.begin() + static_cast<std::ptrdiff_t>(std::size_t(y) * row));
  return true;
}

}  // namespace tarvok::engine
