#include "engine/backend/sdl/sdl_backend.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "engine/backend/sdl/gl_device.h"
#include "engine/backend/sdl/sdl_audio.h"
#include "engine/backend/sdl/sdl_input.h"
#include "engine/host/runtime.h"
#include "engine/render/atlas.h"
#include "engine/render/render_system.h"
#include "platform/log.h"

namespace tarvok::engine {

namespace {

std::vector<SdlEventHandler>& eventHandlers() {
  static std::vector<SdlEventHandler> handlers;
  return handlers;
}

// The opaque part of each rectangle: the bounding box of its pixels with any alpha.
bool findOpaqueBounds(const std::filesystem::path& image, std::vector<glm::vec4>& rects) {
  SDL_Surface* loaded = IMG_Load(image.string().c_str());
  SDL_Surface* s = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0) : nullptr;
  if (loaded) SDL_FreeSurface(loaded);
  if (!s) return false;
  const auto* pixels = static_cast<const std::uint8_t*>(s->pixels);
  for (glm::vec4& r : rects) {
    const int x0 = std::max(0, int(r.x)), y0 = std::max(0, int(r.y));
    const int x1 = std::min(s->w, int(r.x + r.z)), y1 = std::min(s->h, int(r.y + r.w));
    int minX = x1, minY = y1, maxX = x0 - 1, maxY = y0 - 1;
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* row = pixels + y * s->pitch;
      for (int x = x0; x < x1; ++x) {
        if (row[x * 4 + 3] == 0) continue;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
    }
    r = maxX < minX ? glm::vec4(r.x, r.y, 0, 0) : glm::vec4(minX, minY, maxX - minX + 1, maxY - minY + 1);
  }
  SDL_FreeSurface(s);
  return true;
}

std::string keyName(SDL_Keycode key) {
  std::string name = SDL_GetKeyName(key);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::filesystem::path defaultDataDir() {
  if (const char* d = std::getenv("TARVOK_DATA_DIR"); d && *d) return d;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "tarvok";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".local/share/tarvok";
}

// SDL's own start-up and shutdown, once per backend.
struct SdlLibrary {
  bool video = false, image = false;
  ~SdlLibrary() {
    if (image) IMG_Quit();
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    // The last one out lets SDL release what it keeps for the process (its D-Bus link).
    if (video && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }
};

struct WindowDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct ContextDeleter {
  void operator()(void* c) const { SDL_GL_DeleteContext(static_cast<SDL_GLContext>(c)); }
};

class SdlBackend final : public Backend {
 public:
  bool open(const SdlOptions& options, std::string& error);
  ~SdlBackend() override;

  bool headless() const override { return false; }
  void attach(Runtime& runtime) override;
  bool poll(InputState& input) override;
  float frameTime() override;
  void present() override;
  bool screenshot(const char* pngPath) override;

 private:
  void toggleFullscreen();
  void updateDrawableSize();
  Vec2 toPicture(int windowX, int windowY) const;
  RenderSystem* renderSystem() const;

  SdlOptions options_;
  SdlLibrary library_;  // declared first: it goes last
  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  std::unique_ptr<void, ContextDeleter> context_;
  std::unique_ptr<GlDevice> device_;
  Runtime* runtime_ = nullptr;
  std::uint64_t lastCounter_ = 0;
  std::uint64_t presentCounter_ = 0;
  bool minimised_ = false;
  bool screenshotRequested_ = false;
};

bool SdlBackend::open(const SdlOptions& options, std::string& error) {
  options_ = options;
  if (const char* v = std::getenv("TARVOK_VSYNC"); v && std::string(v) == "0") options_.vsync = false;
  if (options_.dataDir.empty()) options_.dataDir = defaultDataDir();
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("cannot start the video system: ") + SDL_GetError();
    return false;
  }
  library_.video = true;
  library_.image = (IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) != 0;
  if (!library_.image) logWarning("render", "PNG support is missing: {}", IMG_GetError());

  const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                       (options_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  // OpenGL 3.3 core first; phones and some drivers give OpenGL ES 3.0 instead.
  struct Attempt {
    int profile, major, minor;
    bool es;
  };
  for (const Attempt a :
       {Attempt{SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, false}, Attempt{SDL_GL_CONTEXT_PROFILE_ES, 3, 0, true}}) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    window_.reset(SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   std::max(1, options_.width), std::max(1, options_.height), flags));
    if (!window_) {
      error = std::string("cannot open the window: ") + SDL_GetError();
      continue;
    }
    context_.reset(SDL_GL_CreateContext(window_.get()));
    if (!context_) {
      error = std::string("cannot make an OpenGL context: ") + SDL_GetError();
      window_.reset();
      continue;
    }
    device_ = std::make_unique<GlDevice>(a.es);
    if (!device_->init(error)) {
      device_.reset();
      context_.reset();
      window_.reset();
      continue;
    }
    break;
  }
  if (!device_) return false;
  setOpaqueBoundsFinder(findOpaqueBounds);
  initSdlInput();  // without gamepads the game still runs on keyboard and touch
  SDL_GL_SetSwapInterval(options_.vsync ? 1 : 0);
  updateDrawableSize();
  lastCounter_ = SDL_GetPerformanceCounter();
  return true;
}

SdlBackend::~SdlBackend() {
  setOpaqueBoundsFinder({});
  if (RenderSystem* rs = renderSystem(); rs && rs->device() == device_.get()) rs->setDevice(nullptr);
  device_.reset();  // GL names go while the context is still current
}

RenderSystem* SdlBackend::renderSystem() const {
  if (!runtime_ || !Runtime::exists() || &Runtime::current() != runtime_) return nullptr;
  return runtime_->system<RenderSystem>();
}

void SdlBackend::attach(Runtime& runtime) {
  runtime_ = &runtime;
  attachSdlAudio(runtime);
  // SDL starts the desktop's opener directly, without a shell.
  runtime.outside().urlOpener = [](const std::string& url) { return SDL_OpenURL(url.c_str()) == 0; };
  if (RenderSystem* rs = renderSystem()) {
    rs->setDevice(device_.get());
  } else {
    logWarning("render", "the drawing system is not installed; the window stays empty");
  }
}

void SdlBackend::updateDrawableSize() {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_.get(), &w, &h);
  device_->setDrawableSize(w, h);
}

Vec2 SdlBackend::toPicture(int windowX, int windowY) const {
  // Window points to drawable pixels (HiDPI), then into the letterboxed picture, top-left origin.
  int ww = 1, wh = 1, dw = 1, dh = 1;
  SDL_GetWindowSize(window_.get(), &ww, &wh);
  SDL_GL_GetDrawableSize(window_.get(), &dw, &dh);
  const float px = static_cast<float>(windowX) * static_cast<float>(dw) / static_cast<float>(std::max(1, ww));
  const float py = static_cast<float>(windowY) * static_cast<float>(dh) / static_cast<float>(std::max(1, wh));
  const Letterbox b = letterbox(dw, dh);
  const float top = static_cast<float>(dh - b.y - b.height);
  return {px - static_cast<float>(b.x), py - top};
}

void SdlBackend::toggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  if (SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
    logWarning("render", "cannot switch full screen: {}", SDL_GetError());
  updateDrawableSize();
}

bool SdlBackend::poll(InputState& input) {
  bool open = true;
  SDL_Event e;
  auto handle = [&](const SDL_Event& ev) {
    switch (ev.type) {
      case SDL_QUIT:
        open = false;
        break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_MINIMIZED) minimised_ = true;
        if (ev.window.event == SDL_WINDOWEVENT_MINIMIZED || ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
          input.focusLost = true;
        if (ev.window.event == SDL_WINDOWEVENT_RESTORED || ev.window.event == SDL_WINDOWEVENT_SHOWN) minimised_ = false;
        if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) updateDrawableSize();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const bool down = ev.type == SDL_KEYDOWN;
        if (down && !ev.key.repeat) {
          const SDL_Keycode k = ev.key.keysym.sym;
          if (k == SDLK_F11 || (k == SDLK_RETURN && (ev.key.keysym.mod & KMOD_ALT))) toggleFullscreen();
          if (k == SDLK_F12) screenshotRequested_ = true;
          if (k == SDLK_F3) {
            if (RenderSystem* rs = renderSystem()) rs->setDebugOverlay(!rs->debugOverlay());
          }
        }
        if (!ev.key.repeat) InputState::press(input.keys[keyName(ev.key.keysym.sym)], down);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (ev.button.button == SDL_BUTTON_LEFT) {
          const bool down = ev.type == SDL_MOUSEBUTTONDOWN;
          input.pointerPosition = toPicture(ev.button.x, ev.button.y);
          input.pointerHeld = down;
          input.pointerEvents.push_back(
              {down ? PointerEvent::Kind::Down : PointerEvent::Kind::Up, input.pointerPosition});
        }
        break;
      case SDL_MOUSEMOTION:
        input.pointerPosition = toPicture(ev.motion.x, ev.motion.y);
        input.pointerEvents.push_back({PointerEvent::Kind::Move, input.pointerPosition});
        break;
      default:
        break;
    }
    handleSdlInputEvent(ev, input);
    for (auto& h : eventHandlers()) h(ev, input);
  };
  while (SDL_PollEvent(&e)) handle(e);
  // Minimised: sleep on the event queue, and leave the time away out of the game's clock.
  while (open && minimised_) {
    if (SDL_WaitEventTimeout(&e, 250)) handle(e);
    lastCounter_ = SDL_GetPerformanceCounter();
  }
  return open;
}

float SdlBackend::frameTime() {
  const std::uint64_t now = SDL_GetPerformanceCounter();
  const double seconds = static_cast<double>(now - lastCounter_) / static_cast<double>(SDL_GetPerformanceFrequency());
  lastCounter_ = now;
  return static_cast<float>(seconds);
}

void SdlBackend::present() {
  SDL_GL_SwapWindow(window_.get());
  const std::uint64_t now = SDL_GetPerformanceCounter();
  if (presentCounter_ != 0) {
    if (RenderSystem* rs = renderSystem())
      rs->setFrameMilliseconds(static_cast<float>(1000.0 * static_cast<double>(now - presentCounter_) /
                                                  static_cast<double>(SDL_GetPerformanceFrequency())));
  }
  presentCounter_ = now;
  if (screenshotRequested_) {
    screenshotRequested_ = false;
    const std::time_t t = std::time(nullptr);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&t));
    const auto folder = options_.dataDir / "screenshots";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const auto file = folder / (std::string("tarvok-") + stamp + ".png");
    if (screenshot(file.string().c_str())) logInfo("render", "screenshot saved to {}", file.string());
  }
}

bool SdlBackend::screenshot(const char* pngPath) {
  RenderSystem* rs = renderSystem();
  if (!rs) {
    logWarning("render", "no picture to save: the drawing system is not running");
    return false;
  }
  std::vector<std::uint8_t> pixels;
  int w = 0, h = 0;
  if (!device_->readPicture(rs->lastDrawList(), pixels, w, h)) return false;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ABGR8888);
  if (!surface) {
    logError("render", "cannot save {}: {}", pngPath, SDL_GetError());
    return false;
  }
  const bool ok = IMG_SavePNG(surface, pngPath) == 0;
  if (!ok) logError("render", "cannot save {}: {}", pngPath, IMG_GetError());
  SDL_FreeSurface(surface);
  return ok;
}

}  // namespace

std::unique_ptr<Backend> makeSdlBackend(const SdlOptions& options, std::string& error) {
  auto backend = std::make_unique<SdlBackend>();
  if (!backend->open(options, error)) {
    logError("render", "{}", error);
    return nullptr;
  }
  return backend;
}

std::unique_ptr<Backend> makeSdlBackend(const SdlOptions& options) {
  std::string error;
  return makeSdlBackend(options, error);
}

void addSdlEventHandler(SdlEventHandler handler) { eventHandlers().push_back(std::move(handler)); }

}  // namespace tarvok::engine
