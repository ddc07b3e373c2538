#pragma once
// What draws a frame's draw list: the GL device of the window backend. The headless backend has
// none, and the drawing system then only keeps animation and visibility going.

#include <string_view>

#include "engine/render/draw_list.h"

namespace tarvok::engine {

class RenderDevice {
 public:
  virtual ~RenderDevice() = default;
  // The letterboxed 16:9 picture in pixels.
  virtual Vec2 pictureSize() const = 0;
  virtual void render(const DrawList& list) = 0;
  // Whether the named shader compiled and linked on this device.
  virtual bool shaderSupported(std::string_view shader) = 0;
};

}  // namespace tarvok::engine
