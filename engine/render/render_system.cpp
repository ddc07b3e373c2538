/*
 * Builds a frame's draw list from the live components and hands it to the device; between frames
 * it also drives animation and the visibility callbacks. Components sit in lists held by function
 * statics: animate advances the animated ones, endOfFrame compares the renderer index with the
 * views of the active cameras, and draw culls against a single camera. World, UI and overlay go
 * one after another through the same Batcher, so each pass has to finish before the next begins.
 * Material indices belong to one draw list, and all passes share the table that hands them out.
 */
#include "engine/render/render_system.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/content/content_loader.h"
#include "engine/host/host_access.h"
#include "engine/host/motion.h"
#include "engine/render/animator_graph.h"
#include "engine/render/atlas.h"
#include "engine/render/full_screen_pass.h"
#include "engine/render/install.h"
#include "engine/render/render_access.h"
#include "engine/render/renderer_index.h"
#include "engine/render/textures.h"
#include "platform/image_effect.h"
#include "platform/log.h"

namespace tarvok::engine {

// The list is built on first use, so it exists whenever a component joins it, whatever order
// static objects are set up in. The other getters below work the same way.
LiveList<Renderer>& RenderAccess::renderers() {
  static LiveList<Renderer> l;
  return l;
}
LiveList<Camera>& RenderAccess::cameras() {
  static LiveList<Camera> l;
  return l;
}
LiveList<Animator>& RenderAccess::animators() {
  static LiveList<Animator> l;
  return l;
}
LiveList<ClipPlayer>& RenderAccess::clipPlayers() {
  static LiveList<ClipPlayer> l;
  return l;
}
LiveList<ParticleEmitter>& RenderAccess::emitters() {
  static LiveList<ParticleEmitter> l;
  return l;
}
RendererIndex& RenderAccess::index() {
  static RendererIndex index;
  return index;
}
Vec2& RenderAccess::pictureSize() {
  static Vec2 size{1280, 720};
  return size;
}

// --- UI and debug drawing -------------------------------------------------------------------

void UiDraw::quad(int texture, const Material* material, const Vec2 (&c)[4], const Vec2 (&uv)[4], Color color,
                  int order, MaskMode mask) {
  // Layer and depth are the same for every UI quad, so only `order` and the order of submission
  // can place one before another.
  batcher_.beginItem(0, order, 0, BatchKey{texture, material, mask, BlendMode::Alpha}, materialIndex_(material));
  batcher_.countImage();
  const std::uint32_t rgba = packColor(color);
  batcher_.quad({c[0].x, c[0].y, uv[0].x, uv[0].y, rgba}, {c[1].x, c[1].y, uv[1].x, uv[1].y, rgba},
                {c[2].x, c[2].y, uv[2].x, uv[2].y, rgba}, {c[3].x, c[3].y, uv[3].x, uv[3].y, rgba});
}

void UiDraw::sprite(const Sprite& s, Vec2 min, Vec2 max, Color color, const Material* material, int order) {
  const float u0 = s.rect.x / s.textureSize.x, u1 = (s.rect.x + s.rect.z) / s.textureSize.x;
  const float v0 = s.rect.y / s.textureSize.y, v1 = (s.rect.y + s.rect.w) / s.textureSize.y;
  const Vec2 corners[4] = {{min.x, min.y}, {max.x, min.y}, {max.x, max.y}, {min.x, max.y}};
  // The bottom corners take v1, the larger value, because image rows run downward. A 32x32 rect at
  // the origin of a 64x64 texture gives v 0.5 at the bottom and 0 at the top.
  const Vec2 uv[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
  quad(s.texture, material, corners, uv, color, order);
}

void UiDraw::slicedSprite(const Sprite& s, Vec2 min, Vec2 max, Color color, float borderScale, const Material* material,
                          int order) {
  const glm::vec4 b = s.border;  // left, bottom, right, top in pixels
  // Without borders the nine pieces would come down to the middle one, so a single stretched quad
  // does.
  if (b == glm::vec4(0)) {
    sprite(s, min, max, color, material, order);
    return;
  }
  // Positions across: the outer edges and the two border lines, shrunk when they would cross.
  const Vec2 size = max - min;
  float l = b.x * borderScale, r = b.z * borderScale, bo = b.y * borderScale, t = b.w * borderScale;
  // Side borders of 20 and 20 in a width of 30 give k = 0.75, so both become 15 and the middle
  // column has no width left. The second test avoids a division by zero when the width is negative
  // and there are no side borders.
  if (l + r > size.x && l + r > 0) {
    const float k = size.x / (l + r);
    l *= k;
    r *= k;
  }
  if (bo + t > size.y && bo + t > 0) {
    const float k = size.y / (bo + t);
    bo *= k;
    t *= k;
  }
  const float xs[4] = {min.x, min.x + l, max.x - r, max.x};
  const float ys[4] = {min.y, min.y + bo, max.y - t, max.y};
  const float tw = s.textureSize.x, th = s.textureSize.y;
  // Texture coordinates use the border in source pixels, without borderScale or the shrinking
  // above. A shrunk border is therefore squeezed as a whole, not cut off.
  const float us[4] = {s.rect.x / tw, (s.rect.x + b.x) / tw, (s.rect.x + s.rect.z - b.z) / tw,
                       (s.rect.x + s.rect.z) / tw};
  // Image rows run downward: the bottom of the sprite is the rect's last row.
  const float vs[4] = {(s.rect.y + s.rect.w) / th, (s.rect.y + s.rect.w - b.y) / th, (s.rect.y + b.w) / th,
                       s.rect.y / th};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      // Columns and rows of no size, such as the side of a missing border or a middle that was
      // squeezed out, produce no quad.
      if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
      const Vec2 corners[4] = {{xs[i], ys[j]}, {xs[i + 1], ys[j]}, {xs[i + 1], ys[j + 1]}, {xs[i], ys[j + 1]}};
      const Vec2 uv[4] = {{us[i], vs[j]}, {us[i + 1], vs[j]}, {us[i + 1], vs[j + 1]}, {us[i], vs[j + 1]}};
      quad(s.texture, material, corners, uv, color, order);
    }
  }
}

void DebugDraw::rect(Vec2 min, Vec2 max, Color color) {
  line(min, {max.x, min.y}, color);
  line({max.x, min.y}, max, color);
  line(max, {min.x, max.y}, color);
  line({min.x, max.y}, min, color);
}

void DebugDraw::circle(Vec2 center, float radius, Color color, int segments) {
  // Three is the fewest sides that enclose an area, and the floor also keeps the division below
  // away from zero.
  segments = std::max(3, segments);
  for (int i = 0; i < segments; ++i) {
    // Both angles come from the index instead of a running sum, so neighbouring segments meet at
    // the same point and the last one ends a full turn from the start.
    const float a0 = 6.2831853f * float(i) / float(segments), a1 = 6.2831853f * float(i + 1) / float(segments);
    line(center + radius * Vec2(std::cos(a0), std::sin(a0)), center + radius * Vec2(std::cos(a1), std::sin(a1)), color);
  }
}

namespace {

// Thin quads on the white texture.
class LineBatch final : public DebugDraw {
 public:
  LineBatch(Batcher& b, float width) : batcher_(b), width_(width) {}
  void line(Vec2 a, Vec2 b, Color color) override {
    Vec2 d = b - a;
    const float len = glm::length(d);
    // A line of no length has no direction, and the division by len below would give NaN corners.
    if (len <= 0) return;
    // The normal is half the width long, to either side of the line. From (0,0) to (10,0) with
    // width 2, n is (0,1) and the box covers y from -1 to 1.
    const Vec2 n = Vec2(-d.y, d.x) / len * (width_ * 0.5f);
    box({a - n, a + n, b + n, b - n}, color);
  }
  void box(std::array<Vec2, 4> c, Color color) {
    // All four corners sample the middle of the white texture, so the vertex colour alone decides
    // what is seen. Sharing one key, order and depth also leaves the boxes nothing but submission
    // order to tell them apart.
    batcher_.beginItem(0, 0, 0, BatchKey{kWhiteTexture, nullptr, MaskMode::None, BlendMode::Alpha}, 0);
    batcher_.countImage();
    const std::uint32_t rgba = packColor(color);
    batcher_.quad({c[0].x, c[0].y, 0.5f, 0.5f, rgba}, {c[1].x, c[1].y, 0.5f, 0.5f, rgba},
                  {c[2].x, c[2].y, 0.5f, 0.5f, rgba}, {c[3].x, c[3].y, 0.5f, 0.5f, rgba});
  }

 private:
  Batcher& batcher_;
  float width_;
};

// The overlay's own tiny font (no font needed): digits, a point, a space and the letters of "ms",
// each five rows of cells, a row's bits read from the left.
struct OverlayGlyph {
  char ch;
  int width;
  std::array<std::uint8_t, 5> rows;
};
constexpr OverlayGlyph kGlyphs[] = {
    {'0', 3, {0b111, 0b101, 0b101, 0b101, 0b111}},
    {'1', 3, {0b010, 0b010, 0b010, 0b010, 0b010}},
    {'2', 3, {0b111, 0b001, 0b111, 0b100, 0b111}},
    {'3', 3, {0b111, 0b001, 0b111, 0b001, 0b111}},
    {'4', 3, {0b101, 0b101, 0b111, 0b001, 0b001}},
    {'5', 3, {0b111, 0b100, 0b111, 0b001, 0b111}},
    {'6', 3, {0b111, 0b100, 0b111, 0b101, 0b111}},
    {'7', 3, {0b111, 0b001, 0b001, 0b001, 0b001}},
    {'8', 3, {0b111, 0b101, 0b111, 0b101, 0b111}},
    {'9', 3, {0b111, 0b101, 0b111, 0b001, 0b111}},
    {'.', 1, {0b0, 0b0, 0b0, 0b0, 0b1}},
    {' ', 1, {0, 0, 0, 0, 0}},
    {'m', 5, {0b00000, 0b11110, 0b10101, 0b10101, 0b10101}},
    {'s', 3, {0b000, 0b111, 0b100, 0b011, 0b111}},
};

// Null means the font lacks the character. textCells and drawText both skip such characters, so
// the measured width matches what is drawn.
const OverlayGlyph* glyphOf(char ch) {
  for (const OverlayGlyph& g : kGlyphs)
    if (g.ch == ch) return &g;
  return nullptr;
}

// The width of a text in cells, a cell between glyphs.
float textCells(std::string_view text) {
  // The count includes the gap after the last glyph. "1.5 ms" gives 4 + 2 + 4 + 2 + 6 + 4 = 22
  // cells.
  float cells = 0;
  for (char ch : text)
    if (const OverlayGlyph* g = glyphOf(ch)) cells += float(g->width + 1);
  return cells;
}

void drawText(LineBatch& out, std::string_view text, Vec2 origin, float cell, Color color) {
  float x = origin.x;
  for (char ch : text) {
    const OverlayGlyph* g = glyphOf(ch);
    if (!g) continue;
    // The origin is the text's top left, so row 0 fills the cell just below it and later rows go
    // down. The leftmost column is a row's highest bit: with width 3, column 0 tests bit 2.
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < g->width; ++col)
        if (g->rows[std::size_t(row)] & (1u << (g->width - 1 - col))) {
          const Vec2 p0{x + float(col) * cell, origin.y - float(row + 1) * cell};
          out.box({p0, p0 + Vec2(cell, 0), p0 + Vec2(cell, cell), p0 + Vec2(0, cell)}, color);
        }
    x += cell * float(g->width + 1);
  }
}

}  // namespace

// --- the system -----------------------------------------------------------------------------

RenderSystem::RenderSystem() = default;
RenderSystem::~RenderSystem() = default;

int RenderSystem::sortingLayerIndex(std::string_view name) const {
  for (std::size_t i = 0; i < sortingLayers_.size(); ++i)
    if (sortingLayers_[i] == name) return static_cast<int>(i);
  return 0;
}

void RenderSystem::animate(float dt, float unscaledDt) {
  // The walks allow an update to add or remove list members. The active check is made per item at
  // its turn, so one switched off by an earlier update in the same walk is not advanced.
  RenderAccess::animators().forEach([&](Animator& a) {
    if (a.isActiveAndEnabled()) a.advance(a.updateMode == AnimatorUpdateMode::UnscaledTime ? unscaledDt : dt);
  });
  RenderAccess::clipPlayers().forEach([&](ClipPlayer& p) {
    if (p.isActiveAndEnabled()) p.advance(p.updateMode == AnimatorUpdateMode::UnscaledTime ? unscaledDt : dt);
  });
  // Emitters have no unscaled mode. When the scaled dt is zero, simulate returns at once and the
  // particles stand still.
  RenderAccess::emitters().forEach([&](ParticleEmitter& e) {
    if (e.isActiveAndEnabled()) e.simulate(dt);
  });
}

void RenderSystem::endOfFrame() { updateVisibility(); }

void RenderSystem::updateVisibility() {
  // With no active camera the views stay empty, so every renderer that was visible turns invisible
  // and its object is told.
  views_.clear();
  RenderAccess::cameras().forEach([&](Camera& c) {
    if (c.isActiveAndEnabled()) views_.push_back(c.viewBounds());
  });
  RenderAccess::index().updateVisibility(views_.data(), views_.size(), changed_);
  if (changed_.empty()) return;
  // Callbacks run after the pass: they may switch objects and renderers on or off.
  changedRefs_.assign(changed_.begin(), changed_.end());
  // An earlier callback may have done away with a later entry, so each reference is tested when
  // its turn comes.
  for (auto& r : changedRefs_) {
    if (!r) continue;
    // Read once per renderer, so all its components hear the same news even if one of the
    // callbacks changes the state.
    const bool seen = r->isVisible();
    targets_.clear();
    for (const auto& c : r->object().components()) {
      // The receivers are gathered before any is called, because a callback may add or remove
      // components and disturb the list being walked.
      if (c->overrides() & Component::kOverridesVisibility) targets_.emplace_back(c.get());
    }
    for (auto& c : targets_) {
      if (!c || !c->isActiveAndEnabled()) continue;
      if (seen) {
        HostAccess::callBecameVisible(*c);
      } else {
        HostAccess::callBecameInvisible(*c);
      }
    }
  }
  // Emptied now so that no references are held until the next change; the vectors keep their
  // capacity.
  changedRefs_.clear();
  targets_.clear();
}

int RenderSystem::materialIndex(DrawList& out, const Material* m) {
  // Index 0 stands for drawing without a material of one's own, the same value that plain sprites
  // and particles pass.
  if (!m) return 0;
  // Materials are told apart by address, not by content: two with equal values take two entries. A
  // linear search is enough for the few distinct ones a list tends to hold.
  for (const auto& [mat, index] : materialSlots_)
    if (mat == m) return index;
  // The list gets a copy of the shader name, colour and floats, so a later change to the material
  // does not alter a list already built.
  MaterialSnapshot s;
  s.shader = m->shader();
  s.color = m->color();
  for (const auto& [k, v] : m->floats()) s.floats.emplace_back(k, v);
  out.materials.push_back(std::move(s));
  const int index = static_cast<int>(out.materials.size()) - 1;
  materialSlots_.emplace_back(m, index);
  return index;
}

void RenderSystem::buildDrawList(DrawList& out) {
  finishAtlasReads();  // the sprites' opaque parts, and the pixels for the device
  out.clear();
  // The slots point into out.materials, so they must be emptied together with the list; an index
  // kept from the last build would refer to some other material.
  materialSlots_.clear();
  if (device_) RenderAccess::pictureSize() = device_->pictureSize();
  // Without a main camera the first existing one serves. With none at all the world pass and the
  // overlay are left out, and only the UI is built.
  Camera* camera = Camera::main();
  if (!camera) {
    auto all = Camera::all();
    camera = all.empty() ? nullptr : all.front();
  }
  const Vec2 picture = RenderAccess::pictureSize();

  if (camera) {
    out.clearColor = camera->backgroundColor;
    out.world.viewProjection = camera->viewProjection();
    const Bounds2 view = camera->viewBounds();
    // Static because batch keys and materialSlots_ identify a material by its address, which has
    // to stay valid and unchanged while they are in use.
    static const Material maskMaterial("mask");
    const int maskIndex = materialIndex(out, &maskMaterial);
    batcher_.begin();
    // What the view overlaps, and what is drawn without culling, in the live list's order.
    RendererIndex& index = RenderAccess::index();
    // Objects may have moved or changed since the index was last brought up to date, and the query
    // reads only stored bounds.
    index.refresh();
    drawn_.clear();
    const std::uint32_t stamp = index.nextStamp();
    // Bounds are the stepped placements', the picture shows smoothed ones up to a jump apart:
    // what lies that close outside the view is drawn too (and clipped).
    Bounds2 near = view;
    near.min -= Vec2(MotionSmoothing::kJump);
    near.max += Vec2(MotionSmoothing::kJump);
    index.query(&near, 1, stamp, drawn_);
    // Masks and emitters are in the index too, so the query may already have found them; the stamp
    // check keeps them from being drawn twice.
    for (Renderer* r : index.unculled()) {
      if (!index.seenIn(*r, stamp)) drawn_.push_back(r);
    }
    // The query returns renderers in cell order, which changes as things move. Sorting by slot
    // gives the batcher the same submission order as long as the live list stays the same.
    std::sort(drawn_.begin(), drawn_.end(),
              [](Renderer* a, Renderer* b) { return RenderAccess::slot(*a) < RenderAccess::slot(*b); });
    for (Renderer* drawnRenderer : drawn_) {
      Renderer& r = *drawnRenderer;
      if (!r.isActiveAndEnabled()) continue;
      // With a single layer every name gives 0, so the string comparisons are skipped.
      const int layer = sortingLayers_.size() == 1 ? 0 : sortingLayerIndex(r.sortingLayer);
      if (auto* s = RenderAccess::asSprite(r)) {
        if (!s->sprite || s->color.a <= 0) continue;
        const glm::mat4 world = s->transform().localToWorldMatrix();
        const MaskMode mask = s->maskInteraction == SpriteMaskInteraction::VisibleInsideMask    ? MaskMode::Inside
                              : s->maskInteraction == SpriteMaskInteraction::VisibleOutsideMask ? MaskMode::Outside
                                                                                                : MaskMode::None;
        const Material* m = s->drawnMaterial();
        // A material with the stock shader, the default colour and no floats counts as none. Its
        // sprites get the null key and index 0 and so can share batches with sprites that have no
        // material.
        const bool plain = !m || (m->shader() == "sprite" && m->color() == Color{} && m->floats().empty());
        SpriteQuadParams p;
        p.sprite = s->sprite.get();
        p.world = world;
        p.color = s->color;
        p.flipX = s->flipX;
        p.flipY = s->flipY;
        p.mode = s->drawMode;
        p.size = s->size;
        p.cull = &near;
        const BatchKey key{s->sprite->texture, plain ? nullptr : m, mask, BlendMode::Alpha};
        const int material = plain ? 0 : materialIndex(out, m);
        // The sprite's solid pieces without blending (where nothing makes it see-through), then the
        // rest blended; both in the sprite's place in the drawing order.
        if (plain && mask == MaskMode::None && packColor(s->color) >> 24 == 255 && p.sprite->trimmed &&
            p.sprite->hasSolidPieces) {
          // The condition tests the packed alpha byte, which is what the vertices carry, instead
          // of the float. Masked sprites are left out and go entirely through the blended item
          // below.
          BatchKey solid = key;
          solid.blend = BlendMode::Opaque;
          // glm matrices are stored by column, so world[3][2] is the z of the sprite's position
          // and serves as its depth.
          batcher_.beginItem(layer, s->sortingOrder, world[3][2], solid, material);
          p.part = SpritePart::Solid;
          appendSpriteQuads(batcher_, p);
          p.part = SpritePart::Rest;
        }
        batcher_.beginItem(layer, s->sortingOrder, world[3][2], key, material);
        appendSpriteQuads(batcher_, p);
      } else if (auto* mk = RenderAccess::asMask(r)) {
        if (!mk->sprite) continue;
        // Masks go first, whatever their layer: they only shape what the others show.
        batcher_.beginItem(std::numeric_limits<int>::min(), 0, 0,
                           BatchKey{mk->sprite->texture, &maskMaterial, MaskMode::Write, BlendMode::Alpha}, maskIndex);
        SpriteQuadParams p;
        p.sprite = mk->sprite.get();
        p.world = mk->transform().localToWorldMatrix();
        appendSpriteQuads(batcher_, p);
      } else if (auto* e = RenderAccess::asEmitter(r)) {
        if (e->particleCount() == 0) continue;
        // World-space particles already hold world positions from emit; applying the emitter's
        // matrix as well would place them twice.
        const glm::mat4 space =
            e->simulationSpace == SimulationSpace::World ? glm::mat4(1) : e->transform().localToWorldMatrix();
        const int texture = e->sprite ? e->sprite->texture : kWhiteTexture;
        // The whole emitter is one item at its own depth, so its particles are not sorted among
        // other sprites one by one.
        batcher_.beginItem(layer, e->sortingOrder, e->transform().position().z,
                           BatchKey{texture, nullptr, MaskMode::None, BlendMode::Alpha}, 0);
        // Stands in for a missing sprite: one pixel at one pixel per unit, a square one unit high,
        // used with the white texture.
        static Sprite square = [] {
          Sprite s;
          s.rect = {0, 0, 1, 1};
          s.pixelsPerUnit = 1;
          return s;
        }();
        const Sprite* sprite = e->sprite ? e->sprite.get() : &square;
        for (const Particle& pt : e->particles()) {
          // The age as a share of the lifetime blends size and colour. Age 0.5 of 2 gives t =
          // 0.25, so sizes 1 to 3 give 1.5, and a sprite 0.5 high gets scale 3.
          const float t = std::clamp(pt.age / pt.lifetime, 0.f, 1.f);
          const float size = e->startSize + (e->endSize - e->startSize) * t;
          // The particle size is the height in units, and the width follows the sprite's
          // proportions. The floor avoids dividing by zero for a sprite without height.
          const float scale = size / std::max(1e-6f, sprite->size().y);
          SpriteQuadParams p;
          p.sprite = sprite;
          // Read from right to left: scale, turn, move to the particle's place, then apply the
          // emitter's space. Turning or scaling after the move would swing the particle around the
          // origin.
          p.world = space * glm::translate(glm::mat4(1), pt.position) * glm::mat4_cast(Quat(pt.rotation)) *
                    glm::scale(glm::mat4(1), Vec3(scale));
          const Color a = e->startColor, c = e->endColor;
          p.color = {a.r + (c.r - a.r) * t, a.g + (c.g - a.g) * t, a.b + (c.b - a.b) * t, a.a + (c.a - a.a) * t};
          appendSpriteQuads(batcher_, p);
        }
      }
    }
    // Opaque boxes of a 1024th of the view and more hide what is drawn under them (a backdrop's
    // buildings the sky); smaller ones hide too little to pay for looking.
    batcher_.finish(out, out.world, (view.max.x - view.min.x) * (view.max.y - view.min.y) / 1024);

    // The first active effect with a pass material wins, in component order; the rest are not
    // looked at.
    for (ImageEffect* effect : camera->object().getComponents<ImageEffect>()) {
      if (!effect->isActiveAndEnabled()) continue;
      if (const Material* m = effect->passMaterial()) {
        out.imageEffect = materialIndex(out, m);
        break;
      }
    }
  }

  out.ui.viewProjection = glm::mat4(1);
  // Maps picture pixels to clip space with the origin at the bottom left. In a 1280 wide picture x
  // = 0 gives -1 and x = 1280 gives 1280 * 2 / 1280 - 1 = 1.
  out.ui.viewProjection[0][0] = 2.f / picture.x;
  out.ui.viewProjection[1][1] = 2.f / picture.y;
  out.ui.viewProjection[3][0] = -1;
  out.ui.viewProjection[3][1] = -1;
  if (!uiDrawers_.empty()) {
    batcher_.begin();
    // The callback binds this list, so UI materials are added to the same table as the world's and
    // their indices do not clash.
    UiDraw ui(batcher_, [this, &out](const Material* m) { return materialIndex(out, m); });
    for (auto& d : uiDrawers_) d(ui);
    batcher_.finish(out, out.ui);
  }
  if (debugOverlay_ && camera) addOverlay(out, *camera);
}

void RenderSystem::addOverlay(DrawList& out, const Camera& camera) {
  const Vec2 picture = RenderAccess::pictureSize();
  // The view is twice orthographicSize high. At size 5 and 720 pixels a pixel is 10 / 720, about
  // 0.014 units, so lines and text keep their size on screen at any zoom.
  const float pixel = 2 * camera.orthographicSize / picture.y;  // world units per picture pixel
  out.overlay.viewProjection = out.world.viewProjection;
  batcher_.begin();
  LineBatch lines(batcher_, 2 * pixel);
  for (auto& d : debugDrawers_) d(lines);
  // Renderer bounds in grey, so that something shows even without colliders.
  RenderAccess::renderers().forEach([&](Renderer& r) {
    Bounds2 b;
    if (r.isActiveAndEnabled() && r.worldBounds(b)) lines.rect(b.min, b.max, {0.6f, 0.6f, 0.6f, 0.5f});
  });
  // The last frame's time at the top left, on a dark backing.
  const Bounds2 view = camera.viewBounds();
  const Vec2 topLeft{view.min.x + 8 * pixel, view.max.y - 8 * pixel};
  const float cell = 3 * pixel;
  const std::string text = fmt::format("{:.1f} ms", frameMs_);
  const float width = cell * textCells(text);
  // Submitted before the text so that the text lies over it. It reaches 6 cells down for 5 rows of
  // glyphs, and on the right the gap after the last glyph serves as the margin.
  lines.box({topLeft + Vec2(-2 * pixel, 2 * pixel), topLeft + Vec2(width, 2 * pixel), topLeft + Vec2(width, -cell * 6),
             topLeft + Vec2(-2 * pixel, -cell * 6)},
            {0, 0, 0, 0.6f});
  drawText(lines, text, topLeft, cell, {1, 1, 0.3f, 1});
  batcher_.finish(out, out.overlay);
}

void RenderSystem::draw() {
  // Without a device no list is built here, so list_ keeps whatever it last held, and dump reports
  // its draw calls.
  if (!device_) return;
  buildDrawList(list_);
  device_->render(list_);
}

Json RenderSystem::dump() const {
  Json j = Json::object();
  j["renderers"] = RenderAccess::renderers().size();
  j["drawCalls"] = list_.drawCalls();
  return j;
}

void installRender(Runtime& runtime) {
  types().component<SpriteRenderer>("SpriteRenderer");
  types().component<SpriteMask>("SpriteMask");
  types().component<Camera>("Camera");
  types().component<Animator>("Animator");
  types().component<ClipPlayer>("ClipPlayer");
  types().component<ParticleEmitter>("ParticleEmitter");
  types().component<FullScreenPass>("FullScreenPass");
  types().component<Parallax>("Parallax");
  types().asset<Material>("Material");
  ContentLoader& content = runtime.content();
  // This check and the one for the system below keep a repeated call on the same runtime from
  // adding the kinds or the system a second time.
  if (!content.hasResourceKind("sprite")) {
    registerAtlasResources(content);
    registerAnimatorResources(content);
  }
  if (!runtime.system<RenderSystem>()) runtime.addSystem(std::make_unique<RenderSystem>());
}

}  // namespace tarvok::engine
