// Stored level records: the settings store's "NewSavedLevel<i>" values, read when the progress
// asset starts, then a score stored over them. The input holds up to three records, split at NUL
// bytes, for levels 0, 1 and 2.

#include "core/levels_info.h"
#include "engine/content/content_loader.h"
#include "fuzz/fuzz.h"
#include "platform/game_services.h"
#include "platform/store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvok;
  fuzz::Session session;
  std::string_view rest = fuzz::text(data, size);
  for (int level = 0; level < 3 && !rest.empty(); ++level) {
    const auto end = rest.find('\0');
    settingsStore().setString(LevelsInfo::KeyFor(level), rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  auto* levels = dynamic_cast<LevelsInfo*>(session.runtime().content().asset("assets/levels_info"));
  if (!levels) return 0;
  gameServices().start();
  session.frames(1);  // the services sign in on the main loop
  levels->Init();
  for (int level = 0; level < 3; ++level) {
    levels->currentLevel = level;
    (void)levels->IsNextUnclocked();
    levels->UnlockNext(1000);
    levels->MaxPoints(500);
  }
  levels->Load();
  return 0;
}
