/*
 * Turns a label's UTF-8 string into placed glyphs and animates what is shown of it. Setters store
 * values; layout() hashes what the result depends on and lays out again when that hash changes, so
 * a getter that reads line data may do the work. A typewriter drives its label through a visible
 * character count, fed by advance() and ended by finish(). Character tweens read and write a table
 * of offsets by index. Labels and typewriters stay in the UI rosters from constructor to
 * destructor.
 */
#include <functional>

#include "engine/text/text_layout.h"
#include "engine/ui/ui_access.h"
#include "platform/localization.h"
#include "platform/text.h"

namespace tarvok {

namespace {
// Returned for an index without an entry, so that reading never has to grow the table.
const CharacterTweener::Offsets kNoOffsets{};

// Order matters in this hash step: the running hash is shifted before it is combined, so swapping
// two values normally gives another key.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) { return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)); }
std::uint64_t bits(float f) {
  std::uint32_t u;
  static_assert(sizeof u == sizeof f);
  __builtin_memcpy(&u, &f, sizeof u);
  return u;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
const CharacterTweener::Offsets& CharacterTweener::at(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < offsets_.size() ? offsets_[index] : kNoOffsets;
}
// Writing grows the table with default offsets: index 5 in a table of 2 makes it 6 entries long. A
// negative index writes to character 0.
CharacterTweener::Offsets& CharacterTweener::edit(int index) {
  if (index < 0) index = 0;
  if (static_cast<std::size_t>(index) >= offsets_.size()) offsets_.resize(static_cast<std::size_t>(index) + 1);
  return offsets_[index];
}
// The lambdas look the entry up by index on each call, so the table may grow while the tween runs.
// They hold a raw this, which is why the tween is bound to the owner.
Tween CharacterTweener::moveOffset(int i, Vec3 to, float d) {
  return tween([this, i] { return at(i).position; }, [this, i](Vec3 v) { edit(i).position = v; }, to, d)
      .bindTo(*owner_);
}
Tween CharacterTweener::scaleTo(int i, Vec3 to, float d) {
  return tween([this, i] { return at(i).scale; }, [this, i](Vec3 v) { edit(i).scale = v; }, to, d).bindTo(*owner_);
}
Tween CharacterTweener::colorTo(int i, Color to, float d) {
  return tween([this, i] { return at(i).color; }, [this, i](Color c) { edit(i).color = c; }, to, d).bindTo(*owner_);
}
Tween CharacterTweener::punchScale(int i, Vec3 p, float d, float vibrato, float elasticity) {
  return punch([this, i] { return at(i).scale; }, [this, i](Vec3 v) { edit(i).scale = v; }, d, {p, vibrato, elasticity})
      .bindTo(*owner_);
}
Tween CharacterTweener::punchPosition(int i, Vec3 p, float d, float vibrato, float elasticity) {
  return punch([this, i] { return at(i).position; }, [this, i](Vec3 v) { edit(i).position = v; }, d,
               {p, vibrato, elasticity})
      .bindTo(*owner_);
}

// ---------------------------------------------------------------------------------------------
Label::Label() : tweener_(*this) {
  raycastTarget = false;
  engine::uiRosters().labels.join(*this);
}
// Takes the listener off if onDestroy() has not; that one zeroes the id, so it is not removed
// twice.
Label::~Label() {
  engine::uiRosters().labels.leave(*this);
  if (languageListener_) localization().languageChanged.remove(languageListener_);
}

void Label::setText(std::string text) { text_ = std::move(text); }

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): C3 A9 counts as one. For
// well-formed text this equals the number of code points decodeUtf8() returns.
int Label::characterCount() const {
  int n = 0;
  for (unsigned char c : text_) n += (c & 0xC0) != 0x80;
  return n;
}

namespace {
std::string translated(const Label& l) {
  return l.language.empty() ? localization().translate(l.term) : localization().translateIn(l.term, l.language);
}
}  // namespace

void Label::onCreate() {
  if (!term.empty()) text_ = translated(*this);
  // The size is rounded as in layout(), so both ask for the same set: 23.6 becomes 24, and 0.2 is
  // raised to 1.
  engine::prefetchFontSet(language.empty() ? localization().currentLanguage() : language, font,
                          std::max(1, static_cast<int>(fontSize + 0.5f)));
  // The listener captures this and must be removed before the label goes. With a term set, a
  // language change overwrites whatever setText() stored.
  languageListener_ = localization().languageChanged.add([this] {
    if (!term.empty()) text_ = translated(*this);
  });
}

void Label::onDestroy() {
  if (languageListener_) localization().languageChanged.remove(languageListener_);
  languageListener_ = 0;
}

// The reference points at the label's single cached layout, so a later call may rewrite what it
// shows.
const engine::TextLayout& Label::layout() const {
  if (!layout_) layout_ = std::make_unique<engine::TextLayout>();
  engine::TextLayoutParams p;
  p.pixelSize = std::max(1, static_cast<int>(fontSize + 0.5f));
  // Without a RectTransform the rect stays empty, and layoutText() then neither wraps nor
  // truncates.
  if (const RectTransform* r = getComponent<RectTransform>()) {
    p.rectMin = r->rectMin();
    p.rectMax = r->rectMax();
  }
  p.wrap = horizontalOverflow == HorizontalOverflow::Wrap;
  p.truncate = verticalOverflow == VerticalOverflow::Truncate;
  p.alignment = alignment;
  p.lineSpacing = lineSpacing;
  p.language = language.empty() ? localization().currentLanguage() : language;
  // Anything that moves a glyph or picks a font has to go into this key, or a change to it would
  // leave the old layout standing. Colour is left out because it moves nothing.
  std::uint64_t key = std::hash<std::string>{}(text_);
  key = mix(key, static_cast<std::uint64_t>(p.pixelSize));
  for (float f : {p.rectMin.x, p.rectMin.y, p.rectMax.x, p.rectMax.y, p.lineSpacing}) key = mix(key, bits(f));
  // Multiplying by 4 leaves two low bits for the flags: alignment 4 with wrap and no truncation
  // gives 18.
  key = mix(key, static_cast<std::uint64_t>(p.alignment) * 4 + p.wrap * 2 + p.truncate);
  key = mix(key, std::hash<std::string>{}(p.language));
  key = mix(key, std::hash<std::string>{}(font));
  if (key != layoutKey_ || !layout_->fonts) {
    layoutKey_ = key;
    engine::layoutText(engine::decodeUtf8(text_), p, engine::fontSet(p.language, font, p.pixelSize), *layout_);
  }
  return *layout_;
}

Tween tweenColor(Label& label, Color to, float duration) {
  return tween([&label] { return label.color; }, [&label](Color c) { label.color = c; }, to, duration).bindTo(label);
}
// Writes alpha alone, so red, green and blue can change while it runs; tweenColor() writes all
// four.
Tween tweenAlpha(Label& label, float to, float duration) {
  return tween([&label] { return label.color.a; }, [&label](float a) { label.color.a = a; }, to, duration)
      .bindTo(label);
}

void Label::describe(TypeBuilder<Label>& t) {
  t.field("color", static_cast<Color Label::*>(&Label::color));
  t.field("raycastTarget", static_cast<bool Label::*>(&Label::raycastTarget));
  t.property<std::string>(
      "text", [](const Label& l) { return l.text(); }, [](Label& l, std::string s) { l.setText(std::move(s)); });
  TARVOK_FIELDS(t, term, fontSize, alignment, horizontalOverflow, verticalOverflow, lineSpacing, font, language);
  t.property<int>("missingGlyphs", [](const Label& l) { return l.layout().missingGlyphs; });
  t.property<int>("lines", [](const Label& l) { return static_cast<int>(l.layout().lineStarts.size()); });
}

// ---------------------------------------------------------------------------------------------
Typewriter::Typewriter() { engine::uiRosters().typewriters.join(*this); }
Typewriter::~Typewriter() { engine::uiRosters().typewriters.leave(*this); }

// Starting again drops the earlier completion callback uncalled. Without a label nothing changes
// and the new callback is not kept.
void Typewriter::play(std::string text, float charactersPerSecond, std::function<void()> onComplete, bool unscaled) {
  Label* l = label();
  if (!l) return;
  l->setText(std::move(text));
  l->setVisibleCharacters(0);
  rate_ = charactersPerSecond;
  elapsed_ = 0;
  unscaled_ = unscaled;
  onComplete_ = std::move(onComplete);
  typing_ = true;
}

void Typewriter::advance(float deltaTime, float unscaledDeltaTime) {
  if (!typing_) return;
  Label* l = label();
  if (!l) {
    typing_ = false;
    return;
  }
  elapsed_ += unscaled_ ? unscaledDeltaTime : deltaTime;
  const int total = l->characterCount();
  // The count comes from the total time, so fractions of a character carry over between frames.
  // The small addition lets 2.99999 count as 3. A rate of zero or less shows the whole text at
  // once.
  const int shown = rate_ > 0 ? static_cast<int>(elapsed_ * rate_ + 1e-4f) : total;
  if (shown >= total) {
    finish();
  } else {
    l->setVisibleCharacters(shown);
  }
}

void Typewriter::skip() {
  if (typing_) finish();
}

// The state is cleared and the callback moved out before it is called, so the callback can start
// play() again without its new settings being wiped.
void Typewriter::finish() {
  typing_ = false;
  if (Label* l = label()) l->setVisibleCharacters(-1);
  auto done = std::move(onComplete_);
  onComplete_ = nullptr;
  if (done) done();
}

void Typewriter::describe(TypeBuilder<Typewriter>& t) {
  t.property<bool>("typing", [](const Typewriter& w) { return w.typing(); });
}

}  // namespace tarvok
