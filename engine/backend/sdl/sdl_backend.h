#pragma once
// The window backend: an SDL2 window with an OpenGL 3.3 core (or OpenGL ES 3.0) context, the
// event pump, the GL drawing device and screenshots.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/backend/backend.h"

union SDL_Event;

namespace tarvok::engine {

// The OpenGL the device draws with: desktop OpenGL 3.3 core, or OpenGL ES 3.0 (what phones have).
enum class GlApi { Core, Es };
// "core" or "es"; nothing for anything else.
std::optional<GlApi> parseGlApi(std::string_view name);
const char* glApiName(GlApi api);  // "OpenGL 3.3 core", "OpenGL ES 3.0"

struct SdlOptions {
  bool fullscreen = false;
  // The context asked for first; unset: TARVOK_GL from the environment ("es" or "core"), else
  // core. When it cannot be made, the other one is tried.
  std::optional<GlApi> gl;
  int width = 1280;
  int height = 720;
  // Off when the environment sets TARVOK_VSYNC=0 (benchmarks).
  bool vsync = true;
  // Without vsync, or where the driver takes it and does not wait for the display, frames are held
  // to the display's refresh rate (60 Hz when it is unknown). TARVOK_FRAME_CAP=0 lifts the hold
  // (benchmarks).
  bool capFrameRate = true;
  std::string title = "Tarvok";
  // F12 saves screenshots into <dataDir>/screenshots (default: $XDG_DATA_HOME/tarvok).
  std::filesystem::path dataDir;
};

// The window backend, or null with the reason in `error` (and a log line).
std::unique_ptr<Backend> makeSdlBackend(const SdlOptions& options, std::string& error);
std::unique_ptr<Backend> makeSdlBackend(const SdlOptions& options);

// Other device modules (gamepads, touch) see every SDL event the window backend polls.
using SdlEventHandler = std::function<void(const SDL_Event& event, InputState& input)>;
void addSdlEventHandler(SdlEventHandler handler);

}  // namespace tarvok::engine
