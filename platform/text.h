#pragma once
// Text: labels in the UI and in the world, the typewriter and the character tweener.
//
// A label lays its text out in its rect (or, without a rect transform, around its transform in the
// world at 64 font pixels per world unit). Lines break by the Unicode line-breaking rules, so text
// without spaces (Japanese, Chinese) wraps and no line starts with closing punctuation. Glyphs the
// language's font lacks come from the other fonts, on one baseline. "Characters" are code points.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/tween.h"
#include "platform/ui.h"

namespace tarvok {

namespace engine {
struct TextLayout;
class TextAccess;
}  // namespace engine

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};
template <>
struct EnumNames<TextAnchor> {
  static constexpr std::pair<const char*, TextAnchor> table[] = {
      {"UpperLeft", TextAnchor::UpperLeft},       {"UpperCenter", TextAnchor::UpperCenter},
      {"UpperRight", TextAnchor::UpperRight},     {"MiddleLeft", TextAnchor::MiddleLeft},
      {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
      {"LowerLeft", TextAnchor::LowerLeft},       {"LowerCenter", TextAnchor::LowerCenter},
      {"LowerRight", TextAnchor::LowerRight}};
};
enum class HorizontalOverflow { Wrap, Overflow };
enum class VerticalOverflow { Truncate, Overflow };
template <>
struct EnumNames<HorizontalOverflow> {
  static constexpr std::pair<const char*, HorizontalOverflow> table[] = {{"Wrap", HorizontalOverflow::Wrap},
                                                                         {"Overflow", HorizontalOverflow::Overflow}};
};
template <>
struct EnumNames<VerticalOverflow> {
  static constexpr std::pair<const char*, VerticalOverflow> table[] = {{"Truncate", VerticalOverflow::Truncate},
                                                                       {"Overflow", VerticalOverflow::Overflow}};
};

// Per-character offsets of a label, tweened one character at a time.
class CharacterTweener {
 public:
  struct Offsets {
    Vec3 position{0, 0, 0};   // added, in the label's units
    Vec3 scale{1, 1, 1};      // about the character's centre
    Color color{1, 1, 1, 1};  // multiplies the label colour
  };
  const Offsets& at(int index) const;
  Offsets& edit(int index);  // grows the table as needed
  void reset() { offsets_.clear(); }
  std::size_t size() const { return offsets_.size(); }

  // Tweens of one character, bound to the label; usable inside sequences and loops. An index
  // past the text animates nothing visible.
  Tween moveOffset(int index, Vec3 to, float duration);
  Tween scaleTo(int index, Vec3 to, float duration);
  Tween colorTo(int index, Color to, float duration);
  Tween punchScale(int index, Vec3 punch, float duration, float vibrato = 10, float elasticity = 1);
  Tween punchPosition(int index, Vec3 punch, float duration, float vibrato = 10, float elasticity = 1);

 private:
  friend class Label;
  explicit CharacterTweener(const Tracked& owner) : owner_(&owner) {}
  const Tracked* owner_;
  std::vector<Offsets> offsets_;
};

class Label : public Graphic {
 public:
  Label();
  ~Label() override;

  // The localization term shown, when set: the text follows the current language.
  std::string term;
  float fontSize = 32;  // pixels of the reference layout
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalOverflow horizontalOverflow = HorizontalOverflow::Wrap;
  VerticalOverflow verticalOverflow = VerticalOverflow::Truncate;
  float lineSpacing = 1;
  // The font family to prefer over the language's own; empty: the language's.
  std::string font;
  // Shows the term, and picks fonts, in this language instead of the current one (a language
  // list shows each name in its own script); empty: the current language.
  std::string language;

  const std::string& text() const { return text_; }
  void setText(std::string text);
  // Characters shown from the start (the typewriter's reveal); -1 shows all.
  int visibleCharacters() const { return visible_; }
  void setVisibleCharacters(int n) { visible_ = n; }
  // Characters (code points) in the text.
  int characterCount() const;

  CharacterTweener& characterTweener() { return tweener_; }
  const CharacterTweener& characterTweener() const { return tweener_; }
  // The current layout (laid out again when the text, size, rect or language changed).
  const engine::TextLayout& layout() const;

  static void describe(TypeBuilder<Label>& t);

 protected:
  void onCreate() override;
  void onDestroy() override;

 private:
  friend class engine::TextAccess;
  std::string text_;
  int visible_ = -1;
  CharacterTweener tweener_;
  mutable std::unique_ptr<engine::TextLayout> layout_;
  mutable std::uint64_t layoutKey_ = 0;
  CallbackList::Id languageListener_ = 0;
};

Tween tweenColor(Label& label, Color to, float duration);
Tween tweenAlpha(Label& label, float to, float duration);

// Reveals a label's text a number of characters per second. The whole text is laid out first,
// so words never jump to the next line while they type.
class Typewriter : public Component {
 public:
  Typewriter();
  ~Typewriter() override;
  // Starts typing `text` on the label of this object; `onComplete` runs once all is shown.
  void play(std::string text, float charactersPerSecond, std::function<void()> onComplete = {}, bool unscaled = false);
  // Shows everything at once and runs the completion step (once).
  void skip();
  bool typing() const { return typing_; }
  Label* label() const { return getComponent<Label>(); }
  static void describe(TypeBuilder<Typewriter>& t);

 private:
  friend class engine::TextAccess;
  void advance(float deltaTime, float unscaledDeltaTime);
  void finish();
  float rate_ = 20, elapsed_ = 0;
  bool unscaled_ = false, typing_ = false;
  std::function<void()> onComplete_;
};

}  // namespace tarvok
