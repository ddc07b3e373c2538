#include "engine/backend/web/browser.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <memory>

// clang-format off
EM_JS(void, tarvok_mount_storage, (const char* folder), {
  const dir = UTF8ToString(folder);
  const s = Module.tarvokStorage = { ready: false, busy: false, again: false, saved: 0, dir: dir };
  // One copy at a time; one asked for during a copy follows it.
  s.save = function() {
    if (!s.ready) return;
    if (s.busy) { s.again = true; return; }
    s.busy = true;
    const run = function() {
      FS.syncfs(false, function(err) {
        if (err) console.warn("tarvok: the data could not be saved in the browser (" + err + ")");
        if (s.again) { s.again = false; run(); return; }
        s.busy = false;
        s.saved += 1;
      });
    };
    run();
  };
  try { FS.mkdir(dir); } catch (e) {}
  FS.mount(IDBFS, {}, dir);
  FS.syncfs(true, function(err) {
    if (err) console.warn("tarvok: the saved data could not be read (" + err + "); starting afresh");
    s.ready = true;
  });
  // Every write is copied as it happens; leaving the page copies once more, in case.
  document.addEventListener("visibilitychange", function() { if (document.hidden) s.save(); });
  window.addEventListener("pagehide", function() { s.save(); });
});
EM_JS(int, tarvok_storage_ready, (), { return Module.tarvokStorage && Module.tarvokStorage.ready ? 1 : 0; });
EM_JS(void, tarvok_save_storage, (), { if (Module.tarvokStorage) Module.tarvokStorage.save(); });
EM_JS(char*, tarvok_browser_language, (), {
  const l = (navigator.languages && navigator.languages[0]) || navigator.language || "";
  return stringToNewUTF8(l);
});
EM_JS(int, tarvok_touch_device, (), {
  return (navigator.maxTouchPoints > 0 || "ontouchstart" in window) ? 1 : 0;
});
EM_JS(void, tarvok_announce, (const char* event), {
  const name = UTF8ToString(event);
  if (Module.onTarvok) Module.onTarvok(name);
});
EM_JS(void, tarvok_fail, (const char* message), {
  const text = UTF8ToString(message);
  console.error("tarvok: " + text);
  if (Module.onTarvokFailed) Module.onTarvokFailed(text);
});
// clang-format on

namespace tarvok::engine::browser {

void mountStorage(const std::string& folder) { tarvok_mount_storage(folder.c_str()); }
bool storageReady() { return tarvok_storage_ready() != 0; }
void saveStorage() { tarvok_save_storage(); }

std::string language() {
  char* l = tarvok_browser_language();
  std::string out = l ? l : "";
  std::free(l);
  return out;
}

bool touchDevice() { return tarvok_touch_device() != 0; }

namespace {
void step(void* frame) {
  if (!(*static_cast<std::function<bool()>*>(frame))()) emscripten_cancel_main_loop();
}
}  // namespace

void runMainLoop(std::function<bool()> frame) {
  // Kept for the life of the page: the loop runs after main has returned.
  auto* kept = new std::function<bool()>(std::move(frame));
  emscripten_set_main_loop_arg(step, kept, 0, 1);
  std::abort();  // not reached: the call above does not return
}

void announce(const char* event) { tarvok_announce(event); }
void fail(const std::string& message) { tarvok_fail(message.c_str()); }

}  // namespace tarvok::engine::browser
