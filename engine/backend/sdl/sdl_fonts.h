#pragma once
// The font engine on SDL2_ttf (FreeType). Fonts need no window, so the headless run uses it too.

namespace tarvok::engine {
// Makes SDL2_ttf the font engine. False (with a log line) when SDL2_ttf cannot start; text then
// lays out with fixed advances.
bool useSdlFonts();
// Font files open now: one per file (and face index), whatever the sizes drawn from it.
int sdlFontFilesOpen();
}  // namespace tarvok::engine
