#pragma once
// What the browser build needs of the page around it: the main loop on the browser's animation
// frame, the data folder kept in the browser's storage (IndexedDB), the browser's language, touch
// screens, and telling the page how the game is doing.

#include <functional>
#include <string>

namespace tarvok::engine::browser {

// Mounts the browser's storage at folder and starts reading what it holds into it. The game opens
// its settings there once storageReady() is true.
void mountStorage(const std::string& folder);
bool storageReady();
// Copies the folder back into the browser's storage. One copy runs at a time; asked for during a
// copy, another one follows it, so the last write always reaches the storage.
void saveStorage();

// The browser's first language ("es-ES"), or empty.
std::string language();
// The device has a touch screen.
bool touchDevice();

// Runs frame once per animation frame until it returns false. Does not return to the caller.
[[noreturn]] void runMainLoop(std::function<bool()> frame);

// Tells the page: "first-frame", "screenshot" (the picture is at /tmp/screenshot.png), "stopped".
void announce(const char* event);
// Shows a message in the page in place of the game (a start-up that failed).
void fail(const std::string& message);

}  // namespace tarvok::engine::browser
