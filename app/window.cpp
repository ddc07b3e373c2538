#include "app/window.h"

namespace tarvok::runner {

std::unique_ptr<engine::Backend> makeWindowBackend(const WindowRequest&, std::string& error) {
  error = "this build has no window backend yet; run with --headless";
  return nullptr;
}

}  // namespace tarvok::runner
