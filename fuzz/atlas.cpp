// Atlas files: the JSON description (art/<atlas>.json) and the PNG beside it, whose header gives
// the atlas's size. The input is the description, optionally followed by a NUL byte and the bytes
// of an image "fuzz.png" beside it; the game's own images are there too. Sprites and clips are
// then taken from it as scenes and animators take them.

#include <filesystem>
#include <fstream>

#include "engine/content/content_loader.h"
#include "fuzz/fuzz.h"
#include "platform/sprites.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvok;
  static const fs::path root = [] {
    // The game's images beside the description, so that it may name any of them.
    fs::create_directories(fuzz::scratch() / "atlas/art");
    for (const auto& entry : fs::directory_iterator(fuzz::generatedContent() / "art")) {
      if (entry.path().extension() == ".png")
        fs::create_symlink(entry.path(), fuzz::scratch() / "atlas/art" / entry.path().filename());
    }
    return fuzz::scratch() / "atlas";
  }();
  const std::string_view input = fuzz::text(data, size);
  const auto split = input.find('\0');
  fuzz::writeScratch("atlas/art/fuzz.json", input.substr(0, split));
  fuzz::writeScratch("atlas/art/fuzz.png",
                     split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
  fuzz::Session session(root);
  auto& content = session.runtime().content();
  try {
    // Loading any sprite parses the whole atlas; each of its sprites and clips is then looked up.
    (void)content.resource("sprite", "fuzz/any");
  } catch (const std::exception& e) {
    fuzz::note(e.what());
  }
  const Json description = Json::parse(input.substr(0, split), nullptr, false);
  if (!description.is_object()) return 0;
  for (const char* kind : {"sprites", "clips"}) {
    if (!description.contains(kind) || !description[kind].is_object()) continue;
    for (const auto& [name, value] : description[kind].items()) {
      try {
        auto r = content.resource(kind == std::string_view("sprites") ? "sprite" : "spriteclip", "fuzz/" + name);
        if (kind != std::string_view("sprites")) {
          for (const auto& frame : std::static_pointer_cast<const SpriteClip>(r)->frames) (void)frame->rect;
        }
      } catch (const std::exception& e) {
        fuzz::note(e.what());
      }
    }
  }
  return 0;
}
