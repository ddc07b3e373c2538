#pragma once
// Laying text out: code points to glyphs on lines, in a label's local space (the rect's pivot at
// the origin, y up). Pure and headless: it needs fonts, not a window.

#include <string>
#include <string_view>
#include <vector>

#include "engine/text/font_engine.h"
#include "platform/math.h"
#include "platform/text.h"

namespace tarvok::engine {

std::u32string decodeUtf8(std::string_view text);

struct PlacedGlyph {
  int character = 0;  // index of the code point in the text
  char32_t codePoint = 0;
  int face = 0;    // index into the font set; -1 for a glyph no font has (drawn as a box)
  Vec2 pen{0, 0};  // the glyph's origin on its baseline
  float advance = 0;
  int line = 0;
};

struct TextLayoutParams {
  int pixelSize = 32;
  Vec2 rectMin{0, 0}, rectMax{0, 0};
  bool wrap = true;      // needs a rect wider than 0
  bool truncate = true;  // lines below the rect are dropped
  TextAnchor alignment = TextAnchor::UpperLeft;
  float lineSpacing = 1;
  std::string language = "English";
};

struct TextLayout {
  std::vector<PlacedGlyph> glyphs;  // whitespace and line ends have none
  std::vector<int> lineStarts;      // first character of each line
  std::vector<float> lineWidths;
  float lineHeight = 0;
  int missingGlyphs = 0;
  const FontSet* fonts = nullptr;
};

// `language` names the font set (its own face first); breaks follow the Unicode line-breaking rules.
void layoutText(std::u32string_view text, const TextLayoutParams& params, const FontSet& fonts, TextLayout& out);

// The lines `text` breaks into at this width, as UTF-8 strings without their break spaces (tests).
std::vector<std::string> breakLines(std::string_view text, float width, int pixelSize, std::string_view language);

}  // namespace tarvok::engine
