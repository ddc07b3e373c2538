#include "engine/backend/sdl/sdl_backend.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <future>
#include <map>
#include <thread>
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

// What the pixels of each rectangle cover (engine/render/atlas.h), on a worker thread. The decoded
// image goes to the device afterwards, which makes the texture from it: each image is decoded once.
bool findOpaqueBounds(const std::filesystem::path& image, std::vector<SpriteCoverage>& rects, GlDevice* device,
                      std::function<void()>& onMainLoop) {
  SDL_Surface* s = readRgbaImage(image);
  if (!s) return false;
  for (SpriteCoverage& r : rects) measureCoverage(static_cast<const std::uint8_t*>(s->pixels), s->w, s->h, s->pitch, r);
  if (device) {
    onMainLoop = [device, image, s] { device->adoptDecoded(image, s); };
  } else {
    SDL_FreeSurface(s);
  }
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
  void injectFinger(const FingerEvent& event) override;
  float frameTime() override;
  void present() override;
  bool screenshot(const char* pngPath) override;

 private:
  // Opens the window with an OpenGL 3.3 core or OpenGL ES 3.0 context and its device.
  bool tryContext(bool es, Uint32 flags, std::string& error);
  void toggleFullscreen();
  void updateDrawableSize();
  Vec2 toPicture(float windowX, float windowY) const;
  void finger(const SDL_TouchFingerEvent& f, InputState& input);
  void releaseFingers(InputState& input);
  void readRefreshRate();
  void holdFrameRate();
  void hotkeys();
  RenderSystem* renderSystem() const;

  SdlOptions options_;
  SdlLibrary library_;  // declared first: it goes last
  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  std::unique_ptr<void, ContextDeleter> context_;
  std::unique_ptr<GlDevice> device_;
  std::future<std::unique_ptr<AudioDevice>> audio_;  // being opened until attach hands it over
  Runtime* runtime_ = nullptr;
  std::uint64_t lastCounter_ = 0;
  std::uint64_t presentCounter_ = 0;
  bool minimised_ = false;
  bool screenshotRequested_ = false;
  FingerIds fingers_;
  std::map<int, Vec2> fingerAt_;  // where each finger that is down was last seen (picture pixels)
  // Holding the frame rate: the display's refresh rate, whether the driver said yes to vsync,
  // whether frames are held (no vsync, or one that does not wait), and frames seen coming faster
  // than the display while vsync was believed.
  double refreshHz_ = 60;
  bool vsyncTaken_ = false;
  bool holding_ = false;
  int framesWatched_ = 0, fastFrames_ = 0;
  std::chrono::steady_clock::time_point lastPresent_{}, nextFrame_{};
};

// The touch device id of scripted fingers; SDL's own ids for real devices are never this.
constexpr SDL_TouchID kScriptedTouchDevice = 0x7461726b;

bool SdlBackend::open(const SdlOptions& options, std::string& error) {
  options_ = options;
  if (const char* v = std::getenv("TARVOK_VSYNC"); v && std::string(v) == "0") options_.vsync = false;
  if (const char* v = std::getenv("TARVOK_FRAME_CAP"); v && std::string(v) == "0") options_.capFrameRate = false;
  if (options_.dataDir.empty()) options_.dataDir = defaultDataDir();
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("cannot start the video system: ") + SDL_GetError();
    return false;
  }
  library_.video = true;
  library_.image = (IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) != 0;
  if (!library_.image) logWarning("render", "PNG support is missing: {}", IMG_GetError());
  initSdlInput();  // without gamepads the game still runs on keyboard and touch

  const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                       (options_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  GlApi asked = GlApi::Core;
  if (options_.gl) {
    asked = *options_.gl;
  } else if (const char* v = std::getenv("TARVOK_GL"); v && *v) {
    if (auto api = parseGlApi(v)) {
      asked = *api;
    } else {
      logWarning("render", "TARVOK_GL is \"{}\"; expected \"es\" or \"core\"; using core", v);
    }
  }
#ifdef __EMSCRIPTEN__
  asked = GlApi::Es;  // the browser's WebGL 2 is OpenGL ES 3.0, and there is no other
#endif
  // The asked context first, then the other one.
  std::string firstError;
  const GlApi other = asked == GlApi::Core ? GlApi::Es : GlApi::Core;
  for (const GlApi api : {asked, other}) {
#ifdef __EMSCRIPTEN__
    if (api != asked) {
      error = "cannot draw: the browser gives no WebGL 2 (" + error + ")";
      break;
    }
#endif
    if (!tryContext(api == GlApi::Es, flags, error)) {
      if (api == asked) {
        firstError = error;
      } else {
        error = std::string("cannot draw: ") + glApiName(asked) + ": " + firstError + "; " + glApiName(other) + ": " +
                error;
      }
      continue;
    }
    if (api != asked)
      logWarning("render", "asked for {} but could not make it ({}); found {} instead and use that", glApiName(asked),
                 firstError, glApiName(api));
    break;
  }
  if (!device_) return false;
  setOpaqueBoundsFinder([device = device_.get()](const std::filesystem::path& image, std::vector<SpriteCoverage>& rects,
                                                 std::function<void()>& onMainLoop) {
    return findOpaqueBounds(image, rects, device, onMainLoop);
  });
#ifdef __EMSCRIPTEN__
  // The browser's animation frame paces the main loop: one frame per display refresh.
  vsyncTaken_ = true;
  options_.capFrameRate = false;
#else
  vsyncTaken_ = options_.vsync && SDL_GL_SetSwapInterval(1) == 0;
  if (!vsyncTaken_) SDL_GL_SetSwapInterval(0);
#endif
  readRefreshRate();
  holding_ = options_.capFrameRate && !vsyncTaken_;
  if (holding_)
    logInfo("render", "{}; frames are held to {:g} Hz", options_.vsync ? "vsync is not available" : "vsync is off",
            refreshHz_);
  updateDrawableSize();
  // The sound device opens on a worker once the window and its GL driver are made: opening it
  // loads sound libraries and plugins, and the dynamic loader takes one load at a time, so beside
  // the window's creation it held up the GL driver's load. It now overlaps the scene's load.
  audio_ = openSdlAudioAsync();
  lastCounter_ = SDL_GetPerformanceCounter();
  return true;
}

bool SdlBackend::tryContext(bool es, Uint32 flags, std::string& error) {
  // On X11, ES contexts come through EGL; desktop ones through GLX as before.
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, es ? "1" : "0");
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);  // masks draw into an offscreen picture (GlDevice)
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  window_.reset(SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 std::max(1, options_.width), std::max(1, options_.height), flags));
  if (!window_) {
    error = std::string("cannot open the window: ") + SDL_GetError();
    return false;
  }
  context_.reset(SDL_GL_CreateContext(window_.get()));
  if (!context_) {
    error = std::string("cannot make an OpenGL context: ") + SDL_GetError();
    window_.reset();
    return false;
  }
#ifndef __EMSCRIPTEN__
  // Some drivers hand out another kind of context than asked for; libepoxy knows what it is.
  if (epoxy_is_desktop_gl() == es) {
    error = std::string("the driver made \"") + reinterpret_cast<const char*>(glGetString(GL_VERSION)) + "\"";
    context_.reset();
    window_.reset();
    return false;
  }
#endif
  auto device = std::make_unique<GlDevice>(es);
  if (!device->init(error)) {
    device.reset();  // its GL names go while the context is still current
    context_.reset();
    window_.reset();
    return false;
  }
  device_ = std::move(device);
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
  attachSdlAudio(runtime, std::move(audio_));
  // SDL starts the desktop's opener directly, without a shell.
  runtime.outside().urlOpener = [](const std::string& url) { return SDL_OpenURL(url.c_str()) == 0; };
  // ES version strings begin "OpenGL ES"; desktop ones with the number.
  const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  logInfo("render", "drawing with {}{} ({})", version.rfind("OpenGL", 0) == 0 ? "" : "OpenGL ", version,
          reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  if (RenderSystem* rs = renderSystem()) {
    rs->setDevice(device_.get());
  } else {
    logWarning("render", "the drawing system is not installed; the window stays empty");
  }
}

void SdlBackend::readRefreshRate() {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_.get());
  refreshHz_ = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
                   ? double(mode.refresh_rate)
                   : 60.0;
}

// Sleeps until a display refresh has passed since the last frame was shown. A frame that comes
// late is not made up for by later ones coming early.
void SdlBackend::holdFrameRate() {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / refreshHz_));
  const auto now = Clock::now();
  if (now < nextFrame_) {
    std::this_thread::sleep_until(nextFrame_);
    nextFrame_ += period;
  } else {
    nextFrame_ = now - nextFrame_ < period ? nextFrame_ + period : now + period;
  }
}

void SdlBackend::updateDrawableSize() {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_.get(), &w, &h);
  device_->setDrawableSize(w, h);
}

Vec2 SdlBackend::toPicture(float windowX, float windowY) const {
  // Window points to drawable pixels (HiDPI), then into the letterboxed picture, top-left origin.
  int ww = 1, wh = 1, dw = 1, dh = 1;
  SDL_GetWindowSize(window_.get(), &ww, &wh);
  SDL_GL_GetDrawableSize(window_.get(), &dw, &dh);
  const float px = windowX * static_cast<float>(dw) / static_cast<float>(std::max(1, ww));
  const float py = windowY * static_cast<float>(dh) / static_cast<float>(std::max(1, wh));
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
        // Fingers held while the window loses focus may never report going up.
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) releaseFingers(input);
        if (ev.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) readRefreshRate();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const bool down = ev.type == SDL_KEYDOWN;
        // F3, F11 and F12 are read from the keys after the frame (see present), so that an input
        // script presses them as the keyboard does.
        if (down && !ev.key.repeat && ev.key.keysym.sym == SDLK_RETURN && (ev.key.keysym.mod & KMOD_ALT))
          toggleFullscreen();
        if (!ev.key.repeat) InputState::press(input.keys[keyName(ev.key.keysym.sym)], down);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        // SDL's mouse copies of touches are left out: the fingers arrive as themselves.
        if (ev.button.button == SDL_BUTTON_LEFT && ev.button.which != SDL_TOUCH_MOUSEID) {
          const bool down = ev.type == SDL_MOUSEBUTTONDOWN;
          input.pointerPosition = toPicture(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
          input.pointerHeld = down;
          input.pointerEvents.push_back(
              {down ? PointerEvent::Kind::Down : PointerEvent::Kind::Up, input.pointerPosition, kMousePointer});
        }
        break;
      case SDL_MOUSEMOTION:
        if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
        input.pointerPosition = toPicture(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y));
        input.pointerEvents.push_back({PointerEvent::Kind::Move, input.pointerPosition, kMousePointer});
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP:
        if (ev.tfinger.touchId != SDL_MOUSE_TOUCHID) finger(ev.tfinger, input);  // not SDL's touch copy of the mouse
        break;
      default:
        break;
    }
    handleSdlInputEvent(ev, input);
    for (auto& h : eventHandlers()) h(ev, input);
  };
  while (SDL_PollEvent(&e)) handle(e);
  if (SDL_GetNumTouchDevices() > 0) input.touchScreen = true;
#ifndef __EMSCRIPTEN__  // a hidden tab gets no animation frames: the browser holds the loop
  // Minimised: sleep on the event queue, and leave the time away out of the game's clock.
  while (open && minimised_) {
    if (SDL_WaitEventTimeout(&e, 250)) handle(e);
    lastCounter_ = SDL_GetPerformanceCounter();
  }
#endif
  return open;
}

void SdlBackend::finger(const SDL_TouchFingerEvent& f, InputState& input) {
  input.touchScreen = true;
  // Finger positions are fractions of the window.
  int ww = 1, wh = 1;
  SDL_GetWindowSize(window_.get(), &ww, &wh);
  const Vec2 at = toPicture(f.x * static_cast<float>(ww), f.y * static_cast<float>(wh));
  PointerEvent e{PointerEvent::Kind::Move, at, -1};
  if (f.type == SDL_FINGERDOWN) {
    e.kind = PointerEvent::Kind::Down;
    e.pointerId = fingers_.down(f.touchId, f.fingerId);
  } else if (f.type == SDL_FINGERUP) {
    e.kind = PointerEvent::Kind::Up;
    e.pointerId = fingers_.up(f.touchId, f.fingerId);
  } else {
    e.pointerId = fingers_.find(f.touchId, f.fingerId);
  }
  if (e.pointerId < 0) return;  // a finger we never saw go down
  if (e.kind == PointerEvent::Kind::Up)
    fingerAt_.erase(e.pointerId);
  else
    fingerAt_[e.pointerId] = at;
  input.pointerEvents.push_back(e);
}

void SdlBackend::releaseFingers(InputState& input) {
  for (const auto& [id, at] : fingerAt_) input.pointerEvents.push_back({PointerEvent::Kind::Up, at, id});
  fingerAt_.clear();
  fingers_.clear();
}

void SdlBackend::injectFinger(const FingerEvent& event) {
  int ww = 1, wh = 1;
  SDL_GetWindowSize(window_.get(), &ww, &wh);
  SDL_Event e{};
  e.type = event.kind == PointerEvent::Kind::Down ? SDL_FINGERDOWN
           : event.kind == PointerEvent::Kind::Up ? SDL_FINGERUP
                                                  : SDL_FINGERMOTION;
  e.tfinger.timestamp = SDL_GetTicks();
  e.tfinger.touchId = kScriptedTouchDevice;
  e.tfinger.fingerId = event.finger;
  e.tfinger.x = event.position.x / static_cast<float>(std::max(1, ww));
  e.tfinger.y = event.position.y / static_cast<float>(std::max(1, wh));
  e.tfinger.pressure = event.kind == PointerEvent::Kind::Up ? 0.0f : 1.0f;
  e.tfinger.windowID = SDL_GetWindowID(window_.get());
  if (SDL_PushEvent(&e) < 0) logWarning("input", "a scripted touch was dropped: {}", SDL_GetError());
}

float SdlBackend::frameTime() {
  const std::uint64_t now = SDL_GetPerformanceCounter();
  const double seconds = static_cast<double>(now - lastCounter_) / static_cast<double>(SDL_GetPerformanceFrequency());
  lastCounter_ = now;
  return static_cast<float>(seconds);
}

void SdlBackend::hotkeys() {
  if (!runtime_) return;
  const auto& keys = runtime_->input().keys;
  auto pressed = [&](const char* name) {
    auto it = keys.find(name);
    return it != keys.end() && it->second.pressedThisFrame;
  };
  if (pressed("f12")) screenshotRequested_ = true;
  if (pressed("f11")) toggleFullscreen();
  if (pressed("f3"))
    if (RenderSystem* rs = renderSystem()) rs->setDebugOverlay(!rs->debugOverlay());
}

void SdlBackend::present() {
  hotkeys();
  SDL_GL_SwapWindow(window_.get());
  if (options_.capFrameRate && vsyncTaken_ && !holding_) {
    // A driver may take the swap interval and still not wait for the display (a virtual display,
    // some remote desktops): most of 60 frames coming in under half a refresh says so.
    const auto now = std::chrono::steady_clock::now();
    if (lastPresent_ != std::chrono::steady_clock::time_point{}) {
      ++framesWatched_;
      if (std::chrono::duration<double>(now - lastPresent_).count() < 0.5 / refreshHz_) ++fastFrames_;
      if (framesWatched_ == 60) {
        holding_ = fastFrames_ > 45;
        if (holding_) logInfo("render", "vsync does not wait for the display; frames are held to {:g} Hz", refreshHz_);
        framesWatched_ = fastFrames_ = 0;
      }
    }
    lastPresent_ = now;
  }
  if (holding_) holdFrameRate();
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

std::optional<GlApi> parseGlApi(std::string_view name) {
  if (name == "core") return GlApi::Core;
  if (name == "es") return GlApi::Es;
  return std::nullopt;
}

const char* glApiName(GlApi api) { return api == GlApi::Es ? "OpenGL ES 3.0" : "OpenGL 3.3 core"; }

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
