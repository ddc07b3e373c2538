#pragma once
// The window backend, when this build has one.

#include <filesystem>
#include <memory>
#include <string>

#include "engine/backend/backend.h"

namespace tarvok::runner {

struct WindowRequest {
  bool fullscreen = false;
  std::filesystem::path dataDir;  // F12 screenshots go to its screenshots/ folder
  std::string gl;                 // "es", "core", or empty: TARVOK_GL, else core
};

// The window backend, or null with the reason in error.
std::unique_ptr<engine::Backend> makeWindowBackend(const WindowRequest& request, std::string& error);

}  // namespace tarvok::runner
