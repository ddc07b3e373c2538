// Shared asset files (assets/*.json, materials/*.json): the fuzzed file is assets/fuzz, loaded as
// the content loader loads any asset, then used as the game uses its kind: settings initialised
// and changed, progress read and stored, a material drawn with, an integer read.

#include "core/int_variable.h"
#include "core/levels_info.h"
#include "core/options.h"
#include "engine/content/content_loader.h"
#include "fuzz/fuzz.h"
#include "platform/sprites.h"

namespace {
constexpr std::string_view kScene = R"({"objects": [{"name": "Look", "components": [
  {"type": "SpriteRenderer", "fields": {"sprite": "hero/idle_0", "material": "assets/fuzz"}}]}]})";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvok;
  static const auto root = [] {
    fuzz::writeScratch("asset_root/scenes/look.json", kScene);
    std::filesystem::copy_file(fuzz::gameContent() / "layers.json", fuzz::scratch() / "asset_root/layers.json",
                               std::filesystem::copy_options::overwrite_existing);
    return fuzz::scratch() / "asset_root";
  }();
  fuzz::writeScratch("asset_root/assets/fuzz.json", fuzz::text(data, size));
  fuzz::Session session(root);
  SharedAsset* asset = nullptr;
  try {
    asset = session.runtime().content().asset("assets/fuzz");
  } catch (const std::exception& e) {
    fuzz::note(e.what());
    return 0;
  }
  if (auto* options = dynamic_cast<Options*>(asset)) {
    options->Init();
    options->ChangeVolume(0.25f);
    options->ChangeLanguage(3);
    options->ChangeOpacity(0.5f);
  } else if (auto* levels = dynamic_cast<LevelsInfo*>(asset)) {
    levels->Init();
    levels->MaxPoints(700);
    (void)levels->UnlockNext(7000);
    (void)levels->IsNextUnclocked();
  } else if (auto* number = dynamic_cast<IntVariable*>(asset)) {
    number->value += 1;
  } else if (dynamic_cast<Material*>(asset)) {
    if (const auto error = session.runtime().loadSceneFileNow(root / "scenes/look.json")) fuzz::note(*error);
  }
  session.frames(2);
  return 0;
}
