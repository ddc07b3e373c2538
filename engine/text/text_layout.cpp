/*
 * Decodes UTF-8 and places the code points on lines inside a rect. Layout runs in passes over
 * arrays indexed by character: face and advance, break opportunities from the line-break library,
 * greedy grouping into ranges, then alignment and pen positions. Results go into the caller's
 * object, whose buffers are reused. breakLines() runs the same passes and encodes each line back
 * to UTF-8.
 */
#include "engine/text/text_layout.h"

#include <linebreak.h>

#include <algorithm>
#include <mutex>

namespace tarvok::engine {

// A bad sequence consumes one byte, so it cannot swallow the good character after it: C3 41 gives
// U+FFFD and then 'A'.
std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The leading bits give the length: E2 shifted right by 4 is 14, so 3 bytes. A stray
    // continuation byte or one from F8 up gives 0.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out.push_back(U'\uFFFD');  // a broken byte shows as the replacement character
      ++i;
      continue;
    }
    // Keeps the lead byte's payload; each further byte adds six bits. E2 82 AC goes 0x2, 0x82,
    // 0x20AC.
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb >> 6) != 2) ok = false;
      c = (c << 6) | (cb & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters either.
    constexpr char32_t kShortest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kShortest[len] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) ok = false;
    out.push_back(ok ? c : U'\uFFFD');
    i += ok ? len : 1;
  }
  return out;
}

namespace {

// The inverse of decodeUtf8() for valid code points: U+3042 becomes E3 81 82. Nothing is
// range-checked, as the input comes from that decoder.
std::string encodeUtf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// These characters get no glyph and are trimmed from line ends. A no-break space is not among
// them, so it is placed like a letter.
bool isSpace(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u3000' || c == U'\n' || c == U'\r'; }

const char* breakLanguage(std::string_view language) {
  if (language == "Japanese") return "ja";
  if (language == "Chinese") return "zh";
  if (language == "Korean") return "ko";
  return "en";
}

}  // namespace

// The result keeps a pointer to the font set, which must outlive it. Empty text yields no lines
// but still sets the line height and the font pointer.
void layoutText(std::u32string_view text, const TextLayoutParams& p, const FontSet& fonts, TextLayout& out) {
  static std::once_flag once;
  std::call_once(once, [] { init_linebreak(); });
  out.glyphs.clear();
  out.lineStarts.clear();
  out.lineWidths.clear();
  out.missingGlyphs = 0;
  out.fonts = &fonts;
  const std::size_t n = text.size();
  out.lineHeight = (fonts.ascent + fonts.descent) * p.lineSpacing;
  if (n == 0) return;

  // Faces and advances per character.
  std::vector<int> faceOf(n, -1);
  std::vector<float> adv(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = text[i];
    if (c == U'\n' || c == U'\r') continue;
    // The first face that has the character wins, so the order of the set is its priority.
    for (std::size_t f = 0; f < fonts.faces.size(); ++f) {
      if (fonts.faces[f]->hasGlyph(c)) {
        faceOf[i] = static_cast<int>(f);
        break;
      }
    }
    const FontFace* face = faceOf[i] >= 0 ? fonts.faces[faceOf[i]] : (fonts.faces.empty() ? nullptr : fonts.faces[0]);
    if (faceOf[i] < 0 && !isSpace(c)) ++out.missingGlyphs;
    // A character no face has is measured with the first face through U+FFFF, which is never a
    // character. If that gives no advance, the next line uses half the pixel size, 16 at 32, so
    // its box still takes up room.
    adv[i] = face ? face->metrics(faceOf[i] >= 0 ? c : U'\uFFFF').advance : 0;
    if (faceOf[i] < 0 && adv[i] <= 0) adv[i] = static_cast<float>(p.pixelSize) * 0.5f;
  }

  std::vector<char> breaks(n);
  // The line-break library takes U+FFFF for the end of the text and aborts on it. It is given
  // every code point that is not a character (non-characters, surrogates, beyond U+10FFFF) as the
  // replacement character, which breaks the same way an unknown character does.
  const auto isCharacter = [](char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF) && (c < 0xFDD0 || c > 0xFDEF) && (c & 0xFFFE) != 0xFFFE;
  };
  if (std::all_of(text.begin(), text.end(), isCharacter)) {
    set_linebreaks_utf32(reinterpret_cast<const utf32_t*>(text.data()), n, breakLanguage(p.language), breaks.data());
  } else {
    std::u32string clean(text);
    for (char32_t& c : clean) {
      if (!isCharacter(c)) c = U'\uFFFD';
    }
    // Replacement is one for one, so the break flags still line up with the original indices.
    set_linebreaks_utf32(reinterpret_cast<const utf32_t*>(clean.data()), n, breakLanguage(p.language), breaks.data());
  }

  // Greedy lines: break at the last opportunity that fits, or inside a word that cannot fit.
  const float maxWidth = p.rectMax.x - p.rectMin.x;
  const bool wrap = p.wrap && maxWidth > 0;
  std::vector<std::pair<std::size_t, std::size_t>> lines;  // [start, end)
  std::size_t start = 0;
  std::size_t lastBreak = n;  // break after this character
  float width = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const bool newline = text[i] == U'\n';
    // Spaces never start a new line; they hang past the edge instead. Requiring i > start keeps at
    // least one character on a line, even one wider than the rect.
    if (!newline && wrap && !isSpace(text[i]) && width + adv[i] > maxWidth && i > start) {
      // With advances of 10 and a width of 50, "abc defg" overflows at 'e'. The last break is
      // after the space, so the line is [0, 4) and 'd' moves down, its width added again below.
      std::size_t end = (lastBreak != n && lastBreak >= start) ? lastBreak + 1 : i;
      lines.emplace_back(start, end);
      start = end;
      lastBreak = n;
      width = 0;
      for (std::size_t k = start; k < i; ++k) width += adv[k];
    }
    width += adv[i];
    // The library also marks the end of the text as a mandatory break, which must not add an empty
    // line. A final newline does: "a\n" gives [0, 2) and [2, 2).
    if (newline || (breaks[i] == LINEBREAK_MUSTBREAK && i + 1 < n)) {
      lines.emplace_back(start, i + 1);
      start = i + 1;
      lastBreak = n;
      width = 0;
    } else if (breaks[i] == LINEBREAK_ALLOWBREAK) {
      lastBreak = i;
    }
  }
  lines.emplace_back(start, n);

  // Vertical placement of the block.
  const float blockHeight = out.lineHeight * static_cast<float>(lines.size());
  // Relies on the alignment values running row by row, three to a row: 5 is column 2, row 1.
  const int col = static_cast<int>(p.alignment) % 3, row = static_cast<int>(p.alignment) / 3;
  // With y up, this is the block's upper edge. A block 40 high centred in a rect from 0 to 100
  // starts at 70.
  const float top = row == 0   ? p.rectMax.y
                    : row == 1 ? (p.rectMin.y + p.rectMax.y + blockHeight) * 0.5f
                               : p.rectMin.y + blockHeight;
  const bool hasHeight = p.rectMax.y > p.rectMin.y;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    auto [s, e] = lines[l];
    std::size_t visibleEnd = e;
    while (visibleEnd > s && isSpace(text[visibleEnd - 1])) --visibleEnd;
    float w = 0;
    for (std::size_t k = s; k < visibleEnd; ++k) w += adv[k];
    const float lineTop = top - out.lineHeight * static_cast<float>(l);
    // The first line is kept even if it does not fit, and half a pixel of overhang is forgiven.
    // Later lines lie lower still, so the loop can stop.
    if (p.truncate && hasHeight && l > 0 && lineTop - out.lineHeight < p.rectMin.y - 0.5f) break;
    out.lineStarts.push_back(static_cast<int>(s));
    out.lineWidths.push_back(w);
    // The width excludes trailing spaces, so they do not shift centred or right-aligned text.
    float x = col == 0 ? p.rectMin.x : col == 1 ? (p.rectMin.x + p.rectMax.x - w) * 0.5f : p.rectMax.x - w;
    const float baseline = lineTop - fonts.ascent * p.lineSpacing;
    for (std::size_t k = s; k < e; ++k) {
      if (!isSpace(text[k])) {
        out.glyphs.push_back({static_cast<int>(k), text[k], faceOf[k], {x, baseline}, adv[k], static_cast<int>(l)});
      }
      x += adv[k];
    }
  }
}

std::vector<std::string> breakLines(std::string_view text, float width, int pixelSize, std::string_view language) {
  const std::u32string s = decodeUtf8(text);
  TextLayoutParams p;
  p.pixelSize = pixelSize;
  p.rectMin = {0, -100000};
  p.rectMax = {width, 0};
  p.language = std::string(language);
  p.truncate = false;
  TextLayout layout;
  layoutText(s, p, fontSet(language, "", pixelSize), layout);
  std::vector<std::string> out;
  // Truncation is off, so each line ends where the next begins and the last at the end of the
  // text.
  for (std::size_t l = 0; l < layout.lineStarts.size(); ++l) {
    std::size_t a = static_cast<std::size_t>(layout.lineStarts[l]);
    std::size_t b = l + 1 < layout.lineStarts.size() ? static_cast<std::size_t>(layout.lineStarts[l + 1]) : s.size();
    while (b > a && isSpace(s[b - 1])) --b;
    out.push_back(encodeUtf8(s.substr(a, b - a)));
  }
  return out;
}

}  // namespace tarvok::engine
