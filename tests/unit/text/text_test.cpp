// Text with the real fonts: line breaking, per-glyph font fallback, the typewriter and the
// character tweener.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "engine/backend/sdl/sdl_fonts.h"
#include "engine/localization/translation_table.h"
#include "engine/text/font_engine.h"
#include "engine/text/text_layout.h"
#include "platform/application.h"
#include "platform/localization.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

class TextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(engine::useSdlFonts()); }
  void TearDown() override { localization().setCurrentLanguage("English"); }

  Label* label(const std::string& text, Vec2 size = {400, 200}) {
    SceneObject& canvas = createObject("Canvas");
    canvas.addComponent<Canvas>();
    SceneObject& o = createObject("Label");
    o.transform().setParent(&canvas.transform(), false);
    o.addComponent<RectTransform>()->sizeDelta = size;
    Label* l = o.addComponent<Label>();
    l->setText(text);
    return l;
  }
  TestRuntime rt;
};

// Line breaking follows the Unicode rules: spaces, but also between CJK characters, never before
// closing punctuation; a word longer than the line is cut where it must be.
TEST_F(TextTest, LinesBreakByTheUnicodeRules) {
  using Lines = std::vector<std::string>;
  // English at spaces, the last word moved down whole.
  EXPECT_EQ(engine::breakLines("The quick brown fox jumps", 180, 32, "English"),
            (Lines{"The quick", "brown fox", "jumps"}));
  // A German compound wider than the line is cut inside, as nothing else fits.
  const Lines german = engine::breakLines("Donaudampfschifffahrtsgesellschaft", 250, 32, "German");
  ASSERT_GE(german.size(), 2u);
  std::string joined;
  for (const auto& l : german) joined += l;
  EXPECT_EQ(joined, "Donaudampfschifffahrtsgesellschaft");
  // Japanese wraps without spaces, and no line starts with 。 or 」.
  const Lines ja = engine::breakLines("「東京の空は、今日も晴れ。」と彼は言った。", 160, 32, "Japanese");
  ASSERT_GE(ja.size(), 3u);
  for (const auto& l : ja) {
    EXPECT_NE(l.rfind("。", 0), 0u) << l;
    EXPECT_NE(l.rfind("」", 0), 0u) << l;
    EXPECT_NE(l.rfind("、", 0), 0u) << l;
  }
  // A mixed line breaks between the Latin word and the CJK run, and inside the run.
  const Lines mixed = engine::breakLines("Level 2 レベル二のボスを倒せ", 200, 32, "Japanese");
  ASSERT_GE(mixed.size(), 2u);
  EXPECT_EQ(mixed.front().rfind("Level 2", 0), 0u);
  // An explicit line end always breaks.
  EXPECT_EQ(engine::breakLines("one\ntwo", 1000, 32, "English"), (Lines{"one", "two"}));
}

TEST_F(TextTest, EveryLanguageDrawsItsSampleLineWithoutMissingGlyphs) {
  std::string error;
  auto table = engine::loadTranslationTable(std::string(TARVOK_SOURCE_CONTENT) + "/localization/terms.json", error);
  ASSERT_TRUE(table) << error;
  localization().setTable(*table);
  Label* l = label("", {1200, 200});
  l->term = "Sample";
  for (const auto& language : table->languages) {
    localization().setCurrentLanguage(language);
    l->setText(localization().translate("Sample"));
    const auto& layout = l->layout();
    EXPECT_EQ(layout.missingGlyphs, 0) << language;
    EXPECT_FALSE(layout.glyphs.empty()) << language;
  }
  // Outside the language's own font, glyphs come from the others: a CJK word in English text.
  localization().setCurrentLanguage("English");
  l->setText("Tokyo 東京");
  const auto& layout = l->layout();
  EXPECT_EQ(layout.missingGlyphs, 0);
  EXPECT_EQ(layout.glyphs.front().face, 0);
  EXPECT_EQ(layout.glyphs.back().face, 1);
  EXPECT_EQ(layout.glyphs.front().pen.y, layout.glyphs.back().pen.y);  // one baseline
  // A code point no font has is counted (and drawn as a box).
  l->setText("\xF0\x9F\x9B\xB8");  // U+1F6F8, a flying saucer
  EXPECT_EQ(l->layout().missingGlyphs, 1);
  localization().setTable({});
}

// Text comes from anywhere (a translation table, a stored name, a broken file): whatever code
// points it holds, they are all laid out and the line around them still breaks. The line breaker
// took U+FFFF for the end of the text and aborted.
TEST_F(TextTest, AnyCodePointIsLaidOutAndBroken) {
  const char32_t odd[] = {0xFFFF, 0xFFFE, 0x1FFFF, 0x10FFFE, 0x10FFFF,   0xFDD0,     0xFDEF, 0xD800,
                          0xDBFF, 0xDC00, 0xDFFF,  0x110000, 0x7FFFFFFF, 0xFFFFFFFF, 0,      0xFFFD};
  engine::TextLayoutParams p;
  p.rectMin = {0, -1000};
  p.rectMax = {180, 0};
  const engine::FontSet& fonts = engine::fontSet("English", "", 32);
  for (const char32_t c : odd) {
    SCOPED_TRACE(::testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(c));
    const std::u32string word(3, c);
    for (const std::u32string& text :
         {std::u32string(1, c), word + U" the quick brown fox " + word, U"the quick " + word + U" brown fox jumps"}) {
      engine::TextLayout layout;
      engine::layoutText(text, p, fonts, layout);
      const auto visible = std::count_if(text.begin(), text.end(), [](char32_t x) { return x != U' '; });
      EXPECT_EQ(static_cast<long>(layout.glyphs.size()), visible) << "every character has its place";
      if (text.size() > 1) {
        EXPECT_GE(layout.lineStarts.size(), 2u) << "the line still breaks at its spaces";
      }
    }
  }
  // Bytes that are not UTF-8 (a lone surrogate, an overlong form, past U+10FFFF, cut short) read
  // as U+FFFD; a non-character spelled correctly stays itself.
  const std::pair<const char*, std::u32string> bytes[] = {{"a\xED\xA0\x80"
                                                           "b",
                                                           U"a\uFFFD\uFFFD\uFFFDb"},
                                                          {"a\xC0\x80"
                                                           "b",
                                                           U"a\uFFFD\uFFFDb"},
                                                          {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
                                                          {"ab\xE2\x82", U"ab\uFFFD\uFFFD"},
                                                          {"\xEF\xBF\xBF", std::u32string(1, 0xFFFF)}};
  for (const auto& [text, decoded] : bytes) {
    EXPECT_EQ(engine::decodeUtf8(text), decoded) << text;
    Label* l = label(std::string(text) + " and more words to break");
    rt.frames(1);
    EXPECT_FALSE(l->layout().glyphs.empty());
  }
}

TEST_F(TextTest, ALabelWithATermFollowsTheLanguageAtOnce) {
  std::string error;
  auto table = engine::parseTranslationTable(
      R"({"languages": ["English", "German", "Japanese"], "terms": {"Points": ["Points", "Punkte", "ポイント"]}})",
      error);
  ASSERT_TRUE(table) << error;
  localization().setTable(*table);
  SceneObject& o = createObject("Label");
  Label* l = o.addComponent<Label>();
  l->term = "Points";
  Label* own = createObject("Own").addComponent<Label>();
  own->term = "Points";
  own->language = "Japanese";  // a language list shows each name in its own script
  rt.frames(1);
  localization().setCurrentLanguage("German");
  EXPECT_EQ(l->text(), "Punkte");
  EXPECT_EQ(own->text(), "ポイント");
  localization().setCurrentLanguage("English");
  EXPECT_EQ(l->text(), "Points");
  localization().setTable({});
}

TEST_F(TextTest, EachCjkLanguageUsesItsOwnFace) {
  EXPECT_EQ(engine::fontFamiliesFor("Japanese").front(), "Noto Sans CJK JP");
  EXPECT_EQ(engine::fontFamiliesFor("Korean").front(), "Noto Sans CJK KR");
  EXPECT_EQ(engine::fontFamiliesFor("Chinese").front(), "Noto Sans CJK SC");
  EXPECT_EQ(engine::fontFamiliesFor("Turkish").front(), "DejaVu Sans");
  for (const char* family : {"DejaVu Sans", "Noto Sans CJK JP", "Noto Sans CJK KR", "Noto Sans CJK SC"}) {
    engine::FontFile file;
    bool exact = false;
    ASSERT_TRUE(engine::findFontFile(family, file, exact)) << family;
    EXPECT_TRUE(exact) << family << " is installed by the set-up";
  }
}

// Faces the game starts opening on workers as labels are made are the ones a set then uses, each
// opened once, whether or not the worker has finished when the set is asked for.
TEST_F(TextTest, PrefetchedFacesAreOpenedOnceAndServeTheirSet) {
  struct Face final : engine::FontFace {
    explicit Face(int size) : size(size) {}
    bool hasGlyph(char32_t) const override { return true; }
    engine::GlyphMetrics metrics(char32_t) const override { return {1}; }
    float ascent() const override { return static_cast<float>(size); }
    float descent() const override { return 1; }
    bool render(char32_t, engine::GlyphBitmap&) const override { return false; }
    int size;
  };
  struct Engine final : engine::FontEngine {
    std::atomic<int>* opens;
    explicit Engine(std::atomic<int>* o) : opens(o) {}
    std::unique_ptr<engine::FontFace> open(const engine::FontFile&, int size, std::string&) override {
      ++*opens;
      return std::make_unique<Face>(size);
    }
  };
  std::atomic<int> opens = 0;
  engine::setFontEngine(std::make_unique<Engine>(&opens));
  engine::prefetchFonts(true);
  engine::prefetchFontSet("English", "", 21);
  engine::prefetchFontSet("English", "", 21);
  const engine::FontSet& set = engine::fontSet("English", "", 21);
  EXPECT_EQ(opens.load(), 2) << "each of the two families once";
  ASSERT_EQ(set.faces.size(), 2u);
  EXPECT_EQ(set.ascent, 21);
  engine::prefetchFontSet("English", "", 21);  // already open: nothing more
  EXPECT_EQ(&engine::fontSet("English", "", 21), &set);
  EXPECT_EQ(opens.load(), 2);
  engine::prefetchFontSet("English", "", 22);  // left on its worker when the cache goes
  engine::prefetchFonts(false);
  ASSERT_TRUE(engine::useSdlFonts());
}

// A font file is opened once for all the sizes drawn from it (a CJK face's tables take
// megabytes), and each size still draws and measures as if it had the file to itself, whatever
// size was used in between.
TEST_F(TextTest, EveryTextSizeSharesOneOpenFontFileAndDrawsAtItsOwnSize) {
  ASSERT_TRUE(engine::useSdlFonts());  // a fresh cache: nothing open
  ASSERT_EQ(engine::sdlFontFilesOpen(), 0);
  auto drawn = [](int size, char32_t c) {
    engine::GlyphBitmap bm;
    EXPECT_TRUE(engine::fontSet("Japanese", "", size).faces[0]->render(c, bm));
    return bm;
  };
  const engine::GlyphBitmap small = drawn(20, U'字'), large = drawn(48, U'字');
  const float smallAdvance = engine::fontSet("Japanese", "", 20).faces[0]->metrics(U'あ').advance;
  for (int size = 14; size <= 64; size += 2) engine::fontSet("Japanese", "", size);
  EXPECT_EQ(engine::sdlFontFilesOpen(), 2) << "the CJK face and DejaVu Sans, each once";
  EXPECT_GT(large.height, small.height * 2);
  const engine::GlyphBitmap again = drawn(20, U'字');
  EXPECT_EQ(again.width, small.width);
  EXPECT_EQ(again.height, small.height);
  EXPECT_EQ(again.top, small.top);
  EXPECT_EQ(again.alpha, small.alpha);
  EXPECT_EQ(drawn(48, U'字').alpha, large.alpha);
  EXPECT_EQ(engine::fontSet("Japanese", "", 64).faces[0]->metrics(U'あ').advance, 64);  // a full-width kana
  EXPECT_EQ(engine::fontSet("Japanese", "", 20).faces[0]->metrics(U'あ').advance, smallAdvance);
  engine::clearFontCache();
  EXPECT_EQ(engine::sdlFontFilesOpen(), 0) << "closed with their faces";
}

TEST_F(TextTest, TheTypewriterKeepsTheFinalLayoutAndFollowsItsClock) {
  Label* l = label("", {200, 300});
  auto* tw = l->object().addComponent<Typewriter>();
  int done = 0;
  const std::string line = "The quick brown fox jumps over the lazy dog";
  l->setText(line);
  std::vector<Vec2> finalPens;
  for (const auto& g : l->layout().glyphs) finalPens.push_back(g.pen);

  rt->app().setTimeScale(0);
  tw->play(
      line, 20, [&] { ++done; }, /*unscaled=*/false);
  rt.frames(30, 0.1f);  // scaled time stands still
  EXPECT_EQ(l->visibleCharacters(), 0);
  tw->play(
      line, 20, [&] { ++done; }, /*unscaled=*/true);
  rt.frames(5, 0.1f);
  EXPECT_EQ(l->visibleCharacters(), 10);
  // Words never jump: the glyphs being typed already sit where they end.
  std::vector<Vec2> pens;
  for (const auto& g : l->layout().glyphs) pens.push_back(g.pen);
  EXPECT_EQ(pens, finalPens);
  rt.frames(30, 0.1f);
  EXPECT_FALSE(tw->typing());
  EXPECT_EQ(l->visibleCharacters(), -1);
  EXPECT_EQ(done, 1);

  rt->app().setTimeScale(1);
  tw->play("Second line", 20, [&] { ++done; });
  rt.frames(1, 0.1f);
  tw->skip();
  tw->skip();  // completes once
  EXPECT_EQ(done, 2);
  EXPECT_EQ(l->text(), "Second line");
  EXPECT_EQ(l->visibleCharacters(), -1);
}

TEST_F(TextTest, TheCharacterTweenerPunchesOneCharacterInALoopingSequence) {
  Label* l = label("Winner");
  CharacterTweener& tw = l->characterTweener();
  Sequence s = sequence();
  const int n = l->characterCount();
  for (int i = 0; i <= n; ++i) {
    Sequence group = sequence();
    group.insert(0, tw.punchScale(i, {0.5f, 0.5f, 0.5f}, 2, 3, 1));
    group.insert(0, tw.punchPosition(i, {0, 20, 0}, 2, 3, 1));
    s.insert(0.5f * i / (n + 1), group);
  }
  s.setLoops(-1, LoopType::Incremental).setUnscaled();
  rt->app().setTimeScale(0);
  rt.frames(30, 1 / 60.f);  // 0.5 s
  EXPECT_GT(tw.at(0).scale.x, 1.01f);
  EXPECT_GT(tw.at(0).position.y, 0.1f);
  rt.frames(300, 1 / 60.f);  // several loops later, still running
  EXPECT_TRUE(s.active());
  // A punch ends where it started: after a whole number of loops every offset is back at rest.
  s.kill();
  EXPECT_EQ(tw.at(n + 5).scale, Vec3(1, 1, 1));
}

}  // namespace
}  // namespace tarvok::testing
