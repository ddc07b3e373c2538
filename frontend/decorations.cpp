/*
 * Small, independent menu components: a row of panels that scrolls left without end, a background
 * that keeps turning, a text whose letters pulse while listed objects are switched off, focus that
 * follows the mouse, and a button action that opens a web address. The scrolling panels form a
 * ring in which each one is placed after its left neighbour and takes the next picture. The web
 * address is checked before it is handed to the application.
 */
#include "frontend/decorations.h"

#include <fmt/format.h>

#include "platform/application.h"
#include "platform/log.h"

namespace tarvok {

// --- BackMenuMovement ------------------------------------------------------------------------

void BackMenuMovement::check(const BackMenuMovement& m) {
  // At least one picture must be left over: onCreate uses one per panel, and the first panel to
  // wrap takes the next. Three panels need four pictures or more.
  if (!m.transforms.empty() && m.backSprites.size() <= m.transforms.size())
    throw ContentError(fmt::format("more pictures in backSprites than panels in transforms ({} pictures for {} panels)",
                                   m.backSprites.size(), m.transforms.size()));
  for (std::size_t i = 0; i < m.transforms.size(); ++i) {
    if (!m.transforms[i] || !m.transforms[i]->getComponent<Image>())
      throw ContentError(fmt::format("a panel with a rect transform and an image at transforms/{}", i));
  }
}

void BackMenuMovement::onCreate() {
  images.clear();
  pointer = 0;
  for (std::size_t i = 0; i < transforms.size(); ++i) {
    Image* image = transforms[i] ? transforms[i]->getComponent<Image>() : nullptr;
    // A missing panel still gets an entry, so images and transforms share their indices in
    // frameTick.
    images.emplace_back(image);
    if (image && i < backSprites.size()) image->setSprite(backSprites[i]);
    // Ends at the number of panels, which is the index of the first picture not yet shown.
    ++pointer;
  }
}

void BackMenuMovement::frameTick() {
  if (transforms.empty() || backSprites.empty()) return;
  const float step = speed * app().deltaTime();
  // All panels move before any wraps, so a wrapping panel reads its neighbour's position for this
  // frame.
  for (auto& t : transforms) {
    if (t) t->transform().translate({-step, 0, 0});
  }
  const std::size_t n = transforms.size();
  for (std::size_t i = 0; i < n; ++i) {
    RectTransform* panel = transforms[i].get();
    // The ring closes here: the left neighbour of panel 0 is the last panel.
    RectTransform* left = transforms[i == 0 ? n - 1 : i - 1].get();
    if (!panel || !left) continue;
    Transform& t = panel->transform();
    if (t.localPosition().x >= kWrapX) continue;
    // Placed from the neighbour, not by a fixed jump, so overshoot leaves no gap. With 800 wide
    // panels at -810, -10 and 790, the first one past kWrapX goes to 1590.
    t.setLocalPosition(left->transform().localPosition() + Vec3(panel->size().x, 0, 0));
    if (images[i]) images[i]->setSprite(backSprites[std::size_t(pointer) % backSprites.size()]);
    // With four pictures and three panels, the first wrap shows picture 3 and the next one starts
    // over at 0.
    if (++pointer >= static_cast<int>(backSprites.size())) pointer = 0;
  }
}

void BackMenuMovement::describe(TypeBuilder<BackMenuMovement>& t) {
  TARVOK_FIELDS(t, backSprites, speed, transforms);
  TARVOK_STATE(t, images, pointer);
  t.check(&BackMenuMovement::check);
}

// --- RotateBackground ------------------------------------------------------------------------

void RotateBackground::onStart() {
  // Each incremental loop goes on from where the last one ended, and linear easing avoids a
  // slowdown at the joins, so the half turns read as one steady rotation.
  tweenRotate(transform(), {0, 0, 180}, speed).setLoops(-1, LoopType::Incremental).setEase(Ease::Linear).setUnscaled();
}

void RotateBackground::describe(TypeBuilder<RotateBackground>& t) { TARVOK_FIELDS(t, speed); }

// --- DisableAllLights ------------------------------------------------------------------------

void DisableAllLights::onEnable() {
  // Nothing in this component switches the objects back on, not even disabling it.
  for (auto& o : gameObjects) {
    if (o) o->setActive(false);
  }
}

void DisableAllLights::onStart() {
  if (!characterText) return;
  _tweener = &characterText->characterTweener();
  const int n = characterText->characterCount();
  Sequence s = sequence();
  for (int i = 0; i <= n; ++i) {
    Sequence letter = sequence();
    letter.append(_tweener->punchScale(i, {0.5f, 0.5f, 0.5f}, 2, 3, 1));
    // Staggers the letters within the first half second: with four characters, the starts are 0.1
    // apart.
    s.insert(0.5f * static_cast<float>(i) / static_cast<float>(n + 1), letter);
  }
  s.setLoops(-1, LoopType::Incremental).setUnscaled();
}

void DisableAllLights::describe(TypeBuilder<DisableAllLights>& t) { TARVOK_FIELDS(t, gameObjects, characterText); }

// --- ChangeFocusOnHighlightWithMouse ---------------------------------------------------------

void ChangeFocusOnHighlightWithMouse::onCreate() { myGameobject = &object(); }

void ChangeFocusOnHighlightWithMouse::onPointerEnter(const PointerData&) {
  // An event system set on the component takes precedence over the current one. Hovering thus
  // moves the same selection that navigation uses.
  EventSystem* events = eventSystem ? eventSystem.get() : EventSystem::current();
  if (events && myGameobject) events->setSelected(myGameobject.get());
}

void ChangeFocusOnHighlightWithMouse::describe(TypeBuilder<ChangeFocusOnHighlightWithMouse>& t) {
  TARVOK_FIELDS(t, eventSystem);
  TARVOK_STATE(t, myGameobject);
}

// --- OpenURL ---------------------------------------------------------------------------------

bool OpenURL::IsWebAddress(std::string_view address) {
  auto startsWith = [&](std::string_view scheme) {
    if (address.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
      const char c = address[i];
      // Folds only ASCII capitals, whatever the locale, so the scheme passed in must be lower
      // case.
      if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != scheme[i]) return false;
    }
    return true;
  };
  std::size_t hostStart = 0;
  if (startsWith("https://"))
    hostStart = 8;
  else if (startsWith("http://"))
    hostStart = 7;
  else
    return false;
  if (hostStart >= address.size()) return false;
  const char first = address[hostStart];
  // One of these right after the scheme means that the host name is empty.
  if (first == '/' || first == '?' || first == '#' || first == '@' || first == ':') return false;
  for (std::size_t i = 0; i < address.size(); ++i) {
    // As a signed char, UTF-8 bytes from 0x80 up would be negative and be refused as control
    // characters.
    const auto c = static_cast<unsigned char>(address[i]);
    if (c <= 0x20 || c == 0x7f || c == '\\') return false;
    // C1 control characters (U+0080..U+009F) in UTF-8.
    if (c == 0xc2 && i + 1 < address.size() && static_cast<unsigned char>(address[i + 1]) <= 0x9f &&
        static_cast<unsigned char>(address[i + 1]) >= 0x80)
      return false;
  }
  return true;
}

void OpenURL::OpenWeb() {
  if (!IsWebAddress(url)) {
    std::string shown;
    // Cut to 80 bytes with control characters replaced, so a bad address can't break up the log
    // line.
    for (char c : url.substr(0, 80)) shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    logWarning("frontend",
               "not opening \"{}\" on \"{}\": only http:// and https:// addresses without spaces or "
               "control characters are opened",
               shown, object().path());
    return;
  }
  app().openUrl(url);
}

void OpenURL::describe(TypeBuilder<OpenURL>& t) {
  TARVOK_FIELDS(t, url);
  TARVOK_METHODS(t, OpenWeb);
}

}  // namespace tarvok
