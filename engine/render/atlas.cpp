/*
 * Turns an atlas description into an Atlas of sprites and clips, and hands those out as named
 * resources. A resource request splits its path, looks the atlas up in a cache shared by both
 * kinds and calls loadAtlas only on a miss. loadAtlas takes the image size from the PNG header,
 * checks each sprite against it, and links clip frames to sprites last. If a finder is set, it
 * also queues a worker read, which stays in a shared list until finishAtlasReads collects it. A
 * finder must therefore be set before the atlases it is to serve are loaded.
 */
#include "engine/render/atlas.h"

#include <array>
#include <cstring>

#include "engine/content/content_loader.h"
#include "engine/host/read_file.h"
#include "engine/host/worker.h"
#include "platform/parse.h"
#include "engine/render/textures.h"

namespace tarvok::engine {

Vec2 pngSize(const std::filesystem::path& file) {
  std::string error;
  // A PNG opens with an 8-byte signature, then the IHDR chunk's length and type (8 bytes), then
  // width and height (4 bytes each), so 24 bytes are enough and no pixels are decoded.
  const std::optional<std::string> head = readRegularFileStart(file, 24, error);
  if (!head) throw ContentError("a PNG image, but " + file.string() + " " + error);
  if (head->size() < 24) throw ContentError("a PNG image, but " + file.string() + " is too short");
  std::array<unsigned char, 24> h{};
  // Copied into unsigned bytes because plain char may be signed, and 0x89 would then compare
  // unequal to the signature.
  std::memcpy(h.data(), head->data(), h.size());
  static constexpr std::array<unsigned char, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!std::equal(kSignature.begin(), kSignature.end(), h.begin()))
    throw ContentError("a PNG image, but " + file.string() + " is not one");
  // PNG integers are big-endian: bytes 00 00 02 00 give 512. Each byte is widened before the
  // shift, since a byte of 0x80 or more moved up 24 bits would not fit a signed int.
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t(h[at]) << 24) | (std::uint32_t(h[at + 1]) << 16) | (std::uint32_t(h[at + 2]) << 8) |
           std::uint32_t(h[at + 3]);
  };
  return {static_cast<float>(be32(16)), static_cast<float>(be32(20))};
}

namespace {

// Empty until setOpaqueBoundsFinder assigns through this reference; while it is empty, loadAtlas
// starts no reads.
OpaqueBoundsFinder& opaqueBoundsFinder() {
  static OpaqueBoundsFinder f;
  return f;
}

// Atlas images being read on workers; each result runs its main-loop step.
std::vector<std::future<std::function<void()>>>& pendingReads() {
  // The list has no lock: loadAtlas appends to it and finishAtlasReads drains it, so both belong
  // on the same thread.
  static std::vector<std::future<std::function<void()>>> reads;
  return reads;
}

// The length must match exactly. A bad element is reported under its index, and callers add the
// outer keys as the error passes through them, so a bad second pivot number ends up under sprites,
// the sprite's key, pivot, 1.
std::vector<float> numbers(const Json& j, std::size_t count, const char* what) {
  if (!j.is_array() || j.size() != count) throw ContentError(std::string("an array of ") + what);
  std::vector<float> out;
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<float> v = jsonFloat(j[i]);
    if (!v) throw ContentError("a number within ±3.4e38").within(std::to_string(i));
    out.push_back(*v);
  }
  return out;
}

// Copies the atlas's name, texture, size and density into the sprite, so loadAtlas has to fill
// those in first. Without a pivot or border the Sprite defaults stay.
Sprite parseSprite(const Atlas& atlas, const std::string& name, const Json& j) {
  if (!j.is_object()) throw ContentError("an object with \"rect\"");
  Sprite s;
  s.name = atlas.name + "/" + name;
  s.texture = atlas.texture;
  s.textureSize = atlas.size;
  s.pixelsPerUnit = atlas.pixelsPerUnit;
  if (!j.contains("rect")) throw ContentError("a \"rect\" [x, y, w, h]");
  try {
    auto r = numbers(j["rect"], 4, "four numbers [x, y, w, h]");
    s.rect = {r[0], r[1], r[2], r[3]};
  } catch (const ContentError& e) {
    throw e.within("rect");
  }
  // Here z and w are width and height. Touching the far edge is allowed: in an image 64 pixels
  // wide, x 48 with width 16 passes and width 17 does not.
  if (s.rect.z <= 0 || s.rect.w <= 0 || s.rect.x < 0 || s.rect.y < 0 || s.rect.x + s.rect.z > atlas.size.x ||
      s.rect.y + s.rect.w > atlas.size.y)
    throw ContentError("a rectangle inside the " + std::to_string(int(atlas.size.x)) + "x" +
                       std::to_string(int(atlas.size.y)) + " image")
        .within("rect");
  if (j.contains("pivot")) {
    try {
      auto p = numbers(j["pivot"], 2, "two numbers [px, py]");
      s.pivot = {p[0], p[1]};
    } catch (const ContentError& e) {
      throw e.within("pivot");
    }
  }
  if (j.contains("border")) {
    try {
      auto b = numbers(j["border"], 4, "four numbers [l, b, r, t]");
      s.border = {b[0], b[1], b[2], b[3]};
    } catch (const ContentError& e) {
      throw e.within("border");
    }
  }
  return s;
}

}  // namespace

std::shared_ptr<const Atlas> loadAtlas(const std::filesystem::path& jsonFile, std::string name) {
  const Json j = ContentLoader::readJson(jsonFile);
  auto atlas = std::make_shared<Atlas>();
  atlas->name = std::move(name);
  try {
    if (!j.is_object()) throw ContentError("an atlas object with \"image\" and \"sprites\"");
    if (!j.contains("image") || !j["image"].is_string())
      throw ContentError("the image file name as a string").within("image");
    const std::string image = j["image"].get<std::string>();
    // The image sits beside its description; a path that leaves the folder is refused.
    const std::filesystem::path rel = std::filesystem::path(image).lexically_normal();
    // Normalizing first folds inner steps, so looking at the first element is enough:
    // "sub/../../x.png" becomes "../x.png" and is refused, while "sub/x.png" passes.
    if (rel.empty() || rel.is_absolute() || *rel.begin() == "..")
      throw ContentError("an image file beside the description").within("image");
    atlas->image = jsonFile.parent_path() / rel;
    try {
      atlas->size = pngSize(atlas->image);
    } catch (const ContentError& e) {
      throw e.within("image");
    }
    if (j.contains("pixelsPerUnit")) {
      const std::optional<float> ppu = jsonFloat(j["pixelsPerUnit"]);
      // Sprite sizes divide by it: a density near 0 would make them infinite.
      if (!ppu || !(*ppu >= 0.001f && *ppu <= 1e6f))
        throw ContentError("a number from 0.001 to 1000000").within("pixelsPerUnit");
      atlas->pixelsPerUnit = *ppu;
    }
    // Must come before the sprite loop, because parseSprite copies the texture number into every
    // sprite.
    atlas->texture = textureForFile(atlas->image, int(atlas->size.x), int(atlas->size.y));
    if (!j.contains("sprites") || !j["sprites"].is_object())
      throw ContentError("an object of sprites").within("sprites");
    for (const auto& [key, value] : j["sprites"].items()) {
      try {
        atlas->sprites[key] = parseSprite(*atlas, key, value);
      } catch (const ContentError& e) {
        throw e.within(key).within("sprites");
      }
    }
    if (j.contains("clips")) {
      if (!j["clips"].is_object()) throw ContentError("an object of clips").within("clips");
      for (const auto& [key, value] : j["clips"].items()) {
        try {
          // Only the shape is checked here; the frame names are looked up after the whole sprite
          // table has been read.
          if (!value.is_object() || !value.contains("frames") || !value["frames"].is_array())
            throw ContentError("an object with \"frames\"");
          SpriteClip clip;
          clip.name = atlas->name + "/" + key;
          if (value.contains("fps")) {
            const std::optional<float> fps = jsonFloat(value["fps"]);
            if (!fps || !(*fps > 0)) throw ContentError("a positive number").within("fps");
            clip.fps = *fps;
          }
          if (value.contains("loop")) {
            if (!value["loop"].is_boolean()) throw ContentError("a boolean").within("loop");
            clip.loop = value["loop"].get<bool>();
          }
          atlas->clips[key] = std::move(clip);
        } catch (const ContentError& e) {
          throw e.within(key).within("clips");
        }
      }
    }
  } catch (const ContentError& e) {
    // Adds the file to whatever failed above. The frame lookup further down lies outside this try
    // and builds its own FileError.
    throw FileError(jsonFile, e);
  }
  if (const auto& find = opaqueBoundsFinder()) {
    // On a worker: it writes only the sprites' opaque parts, which nothing reads before
    // finishAtlasReads (the sprite table itself is complete and no longer changes).
    std::vector<glm::vec4> rects;
    for (const auto& [key, sprite] : atlas->sprites) rects.push_back(sprite.rect);
    // The task holds its own copies of the finder and the atlas pointer, so both outlive this call
    // even if a bad frame name makes it throw below.
    pendingReads().push_back(onWorker([find, atlas, rects = std::move(rects)]() mutable {
      std::function<void()> onMainLoop;
      if (find(atlas->image, rects, onMainLoop) && rects.size() == atlas->sprites.size()) {
        std::size_t i = 0;
        for (auto& [key, sprite] : atlas->sprites) {
          sprite.opaqueRect = rects[i++];
          sprite.trimmed = true;
        }
      }
      return onMainLoop;
    }));
  }
  // Frames point into the atlas itself; resolved once the sprite table is complete.
  std::shared_ptr<const Atlas> shared = atlas;
  // Each key came from this same JSON, so the const lookups find it. The sprite addresses taken
  // here stay valid because std::map does not move its entries.
  for (auto& [key, clip] : atlas->clips) {
    const Json& frames = j["clips"][key]["frames"];
    for (std::size_t i = 0; i < frames.size(); ++i) {
      // A frame that is not a string takes the same path as an unknown name, so both give the
      // error below.
      const auto it = frames[i].is_string() ? atlas->sprites.find(frames[i].get<std::string>()) : atlas->sprites.end();
      if (it == atlas->sprites.end())
        throw FileError(jsonFile, ContentError("the name of a sprite of this atlas")
                                      .within(std::to_string(i))
                                      .within("frames")
                                      .within(key)
                                      .within("clips"));
      // Not owning: the atlas must not keep itself alive. Handed-out clips own their atlas.
      clip.frames.push_back(std::shared_ptr<const Sprite>(std::shared_ptr<const void>(), &it->second));
    }
  }
  return shared;
}

void setOpaqueBoundsFinder(OpaqueBoundsFinder finder) {
  finishAtlasReads();  // those under way complete with the finder that began them
  opaqueBoundsFinder() = std::move(finder);
}

void finishAtlasReads() {
  auto& reads = pendingReads();
  if (reads.empty()) return;
  // Taken out of the shared list before any step runs, so a step that loads another atlas does not
  // disturb this loop; a read queued that way waits for the next call.
  auto taken = std::move(reads);
  reads.clear();
  for (auto& r : taken) {
    // get() blocks until that worker is done, so the steps run in the order the atlases were
    // loaded. An empty step is skipped.
    if (auto step = r.get()) step();
  }
}

// Splits at the last slash: "ui/hero/run_3" gives "ui/hero" and "run_3". "run_3", "/run_3" and
// "hero/" return false and leave the outputs untouched. The results are views into path and last
// only as long as its text does.
bool splitResourcePath(std::string_view path, std::string_view& atlas, std::string_view& item) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == path.size()) return false;
  atlas = path.substr(0, slash);
  item = path.substr(slash + 1);
  return true;
}

void registerAtlasResources(ContentLoader& content) {
  // Atlases are shared by every sprite and clip named from them, and parsed once.
  auto cache = std::make_shared<std::map<std::string, std::shared_ptr<const Atlas>, std::less<>>>();
  auto atlasFor = [cache](std::string_view atlasName, ContentLoader& c) {
    // The cache holds owning pointers, so an atlas once loaded stays in memory while the
    // registered kinds exist.
    if (auto it = cache->find(atlasName); it != cache->end()) return it->second;
    const std::string rel = "art/" + std::string(atlasName);
    auto file = c.findFile(rel, {".json"});
    if (!file) throw ContentError("an atlas " + rel + ".json in the content or generated folders");
    // A load that throws never reaches the cache, so the next request for that atlas reads the
    // files again.
    auto atlas = loadAtlas(*file, std::string(atlasName));
    (*cache)[std::string(atlasName)] = atlas;
    return atlas;
  };
  content.registerResourceKind(
      "sprite", [atlasFor](std::string_view path, ContentLoader& c) -> std::shared_ptr<const void> {
        std::string_view atlasName, item;
        if (!splitResourcePath(path, atlasName, item)) throw ContentError("a sprite named \"<atlas>/<name>\"");
        auto atlas = atlasFor(atlasName, c);
        auto it = atlas->sprites.find(item);
        if (it == atlas->sprites.end())
          throw ContentError("a sprite of atlas \"" + std::string(atlasName) + "\", not \"" + std::string(item) + "\"");
        // Points at the sprite but shares ownership of the atlas, so a held sprite keeps its whole
        // atlas alive.
        return std::shared_ptr<const Sprite>(atlas, &it->second);
      });
  content.registerResourceKind(
      "spriteclip", [atlasFor](std::string_view path, ContentLoader& c) -> std::shared_ptr<const void> {
        std::string_view atlasName, item;
        if (!splitResourcePath(path, atlasName, item)) throw ContentError("a clip named \"<atlas>/<clip>\"");
        auto atlas = atlasFor(atlasName, c);
        auto it = atlas->clips.find(item);
        if (it == atlas->clips.end())
          throw ContentError("a clip of atlas \"" + std::string(atlasName) + "\", not \"" + std::string(item) + "\"");
        // A copy, because owning frames in the atlas's own clip would form a cycle: atlas, clip,
        // frame, atlas. Each request makes a new clip, but its frames still point at the shared
        // sprites.
        auto clip = std::make_shared<SpriteClip>(it->second);
        for (auto& frame : clip->frames) frame = std::shared_ptr<const Sprite>(atlas, frame.get());
        return std::shared_ptr<const SpriteClip>(std::move(clip));
      });
}

}  // namespace tarvok::engine
