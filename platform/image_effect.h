#pragma once
// The full-screen pass: while a component of this kind is enabled on the main camera's object,
// the world picture of that camera is drawn to an offscreen picture first and then to the screen
// through passMaterial(). The UI is drawn on top afterwards, untouched.

#include <string_view>

#include "platform/host.h"
#include "platform/sprites.h"

namespace tarvok {

class ImageEffect : public Component {
 public:
  // The material of this frame's pass; null skips the pass for the frame. Its shader reads the
  // picture as its main texture.
  virtual const Material* passMaterial() const = 0;
};

// Whether a shader compiled and linked on this device (headless: whether it is a built-in one).
// Same answer as Material::shaderSupported().
bool shaderSupported(std::string_view shader);

}  // namespace tarvok
