#pragma once
// The window backend, when this build has one.

#include <memory>
#include <string>

#include "engine/backend/backend.h"

namespace tarvok::runner {

struct WindowRequest {
  bool fullscreen = false;
  std::string gl;  // "es", "core", or empty: TARVOK_GL, else core
};

// The window backend, or null with the reason in error.
std::unique_ptr<engine::Backend> makeWindowBackend(const WindowRequest& request, std::string& error);

}  // namespace tarvok::runner
