#pragma once
// The drawing system: keeps the live renderers, cameras, animators, clip players and particle
// emitters; advances animation on the animate stage, works out visibility at the end of the
// frame (headless too) and builds the frame's draw list for the device on the draw stage.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/host/runtime.h"
#include "engine/render/batcher.h"
#include "engine/render/draw_list.h"
#include "engine/render/render_device.h"
#include "platform/sprites.h"

namespace tarvok::engine {

// Quads for the UI pass, in picture pixels with the origin at the bottom left. Submission order
// is drawing order unless `order` says otherwise.
class UiDraw {
 public:
  UiDraw(Batcher& batcher, std::function<int(const Material*)> materialIndex)
      : batcher_(batcher), materialIndex_(std::move(materialIndex)) {}
  // Corners bottom-left, bottom-right, top-right, top-left; uv of the same corners.
  void quad(int texture, const Material* material, const Vec2 (&corners)[4], const Vec2 (&uv)[4], Color color,
            int order = 0, MaskMode mask = MaskMode::None);
  // A sprite stretched over a rectangle.
  void sprite(const Sprite& sprite, Vec2 min, Vec2 max, Color color, const Material* material = nullptr, int order = 0);
  // A nine-slice sprite: its borders (pixels, times borderScale) keep their size, the middle
  // stretches. Borders that do not fit shrink together.
  void slicedSprite(const Sprite& sprite, Vec2 min, Vec2 max, Color color, float borderScale = 1,
                    const Material* material = nullptr, int order = 0);

 private:
  Batcher& batcher_;
  std::function<int(const Material*)> materialIndex_;
};

// Lines for the debug overlay, in world units.
class DebugDraw {
 public:
  virtual ~DebugDraw() = default;
  virtual void line(Vec2 a, Vec2 b, Color color) = 0;
  void rect(Vec2 min, Vec2 max, Color color);
  void circle(Vec2 center, float radius, Color color, int segments = 24);
};

class RenderSystem : public System {
 public:
  RenderSystem();
  ~RenderSystem() override;

  void animate(float deltaTime, float unscaledDeltaTime) override;
  void endOfFrame() override;
  void draw() override;
  const char* dumpName() const override { return "render"; }
  Json dump() const override;

  void setDevice(RenderDevice* device) { device_ = device; }
  RenderDevice* device() const { return device_; }

  // Sorting layers, back to front. An unknown name sorts as the first layer.
  void setSortingLayers(std::vector<std::string> names) { sortingLayers_ = std::move(names); }
  int sortingLayerIndex(std::string_view name) const;

  // The frame's draw list (built on the draw stage, or on demand by tests and benchmarks).
  void buildDrawList(DrawList& out);
  const DrawList& lastDrawList() const { return list_; }

  // The UI system adds its drawing here; it runs on every drawn frame after the world.
  using UiDrawer = std::function<void(UiDraw&)>;
  void addUiDrawer(UiDrawer drawer) { uiDrawers_.push_back(std::move(drawer)); }
  // Collider outlines and the like for the debug overlay (F3).
  using DebugDrawer = std::function<void(DebugDraw&)>;
  void addDebugDrawer(DebugDrawer drawer) { debugDrawers_.push_back(std::move(drawer)); }
  void setDebugOverlay(bool on) { debugOverlay_ = on; }
  bool debugOverlay() const { return debugOverlay_; }
  // The last frame's real duration, shown on the overlay.
  void setFrameMilliseconds(float ms) { frameMs_ = ms; }

  // Visibility of every live renderer against every camera; calls the visibility callbacks of
  // the objects whose state changed.
  void updateVisibility();

 private:
  int materialIndex(DrawList& out, const Material* m);
  void addOverlay(DrawList& out, const Camera& camera);

  RenderDevice* device_ = nullptr;
  std::vector<std::string> sortingLayers_{"Default"};
  std::vector<UiDrawer> uiDrawers_;
  std::vector<DebugDrawer> debugDrawers_;
  bool debugOverlay_ = false;
  float frameMs_ = 0;
  Batcher batcher_;
  DrawList list_;
  std::vector<std::pair<const Material*, int>> materialSlots_;
  // Kept for their capacity: a steady frame allocates nothing.
  std::vector<Bounds2> views_;
  std::vector<Renderer*> changed_;
  std::vector<Ref<Renderer>> changedRefs_;
  std::vector<Ref<Component>> targets_;
  std::vector<Renderer*> drawn_;
};

// Registers the drawing components, resource kinds and the drawing system.
void installRender(Runtime& runtime);

}  // namespace tarvok::engine
