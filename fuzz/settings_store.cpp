// The settings store's file (settings.db in the data folder): opened as the game opens it at
// start-up, read by the settings and progress assets, written to, and closed.

#include <filesystem>

#include "core/levels_info.h"
#include "core/options.h"
#include "engine/content/content_loader.h"
#include "fuzz/fuzz.h"
#include "platform/store.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvok;
  const fs::path dir = fuzz::scratch() / "data";
  std::error_code ec;
  fs::remove_all(dir, ec);  // the last input's file, or what was moved aside of it
  fuzz::writeScratch("data/settings.db", fuzz::text(data, size));
  {
    fuzz::Session session(fuzz::gameContent(), dir);
    auto& content = session.runtime().content();
    if (auto* options = dynamic_cast<Options*>(content.asset("assets/options"))) {
      options->Init();
      options->ChangeVolume(options->volume * 0.5f);
    }
    if (auto* levels = dynamic_cast<LevelsInfo*>(content.asset("assets/levels_info"))) {
      levels->Load();
      levels->MaxPoints(100);
    }
    SettingsStore& store = settingsStore();
    store.setString("fuzz", "written");
    (void)store.getString("fuzz");
  }
  // Opened a second time: what the first run wrote must read back.
  fuzz::Session again(fuzz::gameContent(), dir);
  return 0;
}
