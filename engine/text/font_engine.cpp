#include "engine/text/font_engine.h"

#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif

#include <future>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "platform/log.h"

namespace tarvok::engine {

namespace {

std::unique_ptr<FontEngine>& engineSlot() {
  static std::unique_ptr<FontEngine> e;
  return e;
}

// Fixed advances: half the size for every character, so that text still lays out.
class FixedFace final : public FontFace {
 public:
  explicit FixedFace(int size) : size_(static_cast<float>(size)) {}
  bool hasGlyph(char32_t) const override { return true; }
  GlyphMetrics metrics(char32_t c) const override { return {c == U' ' ? size_ * 0.3f : size_ * 0.5f}; }
  float ascent() const override { return size_ * 0.8f; }
  float descent() const override { return size_ * 0.2f; }
  bool render(char32_t, GlyphBitmap&) const override { return false; }

 private:
  float size_;
};

// A face opened on a worker, with what the main thread reports about it.
struct Opened {
  std::unique_ptr<FontFace> face;
  bool found = false, exact = false;
  FontFile file;
  std::string error;
};

// Opening faces: the font engine's library (FreeType) takes one open or close at a time.
std::mutex& openLock() {
  static std::mutex m;
  return m;
}

Opened openFace(FontEngine& engine, const std::string& family, int size) {
  Opened o;
  o.found = findFontFile(family, o.file, o.exact);
  if (!o.found) return o;
  const std::lock_guard lock(openLock());
  o.face = engine.open(o.file, size, o.error);
  return o;
}

struct Cache {
  std::map<std::tuple<std::string, int>, std::unique_ptr<FontFace>> faces;  // (family, size)
  std::map<std::tuple<std::string, int>, std::future<Opened>> opening;      // on workers
  bool prefetch = false;
  std::map<std::string, std::uint32_t> ids;
  std::map<std::tuple<std::string, std::string, int>, FontSet> sets;
  std::set<std::string> reported;
};
Cache& cache() {
  // The engine's slot is made first, so that at exit the cache's faces close before the engine
  // does (SDL2_ttf's faces cannot close after TTF_Quit), even when text was laid out before an
  // engine was chosen.
  engineSlot();
  static Cache c;
  return c;
}

void reportOnce(const std::string& key, const std::string& line) {
  if (cache().reported.insert(key).second) logWarning("text", "{}", line);
}

const FontFace* face(const std::string& family, int size) {
  auto& c = cache();
  auto key = std::make_tuple(family, size);
  if (auto it = c.faces.find(key); it != c.faces.end()) return it->second.get();
  std::unique_ptr<FontFace> made;
  if (FontEngine* engine = fontEngine()) {
    Opened o;
    if (auto it = c.opening.find(key); it != c.opening.end()) {
      o = it->second.get();
      c.opening.erase(it);
    } else {
      o = openFace(*engine, family, size);
    }
    if (!o.found) {
      reportOnce("find:" + family, "the font \"" + family + "\" is not installed and nothing replaces it");
    } else {
      if (!o.exact)
        reportOnce("subst:" + family, "the font \"" + family + "\" is not installed; using " + o.file.family +
                                          " (the set-up installs it: tools/setup/packages.txt)");
      made = std::move(o.face);
      if (!made) reportOnce("open:" + o.file.path, "cannot open the font " + o.file.path + ": " + o.error);
    }
  } else {
    reportOnce("noengine", "no font engine: text is measured with fixed advances and not drawn");
  }
  if (!made) made = std::make_unique<FixedFace>(size);
  const FontFace* out = made.get();
  c.faces[key] = std::move(made);
  return out;
}

}  // namespace

void setFontEngine(std::unique_ptr<FontEngine> engine) {
  engineSlot();  // made before the cache, so it outlives the cache at exit
  clearFontCache();
  engineSlot() = std::move(engine);
}
FontEngine* fontEngine() { return engineSlot().get(); }

void clearFontCache() {
  auto& c = cache();
  for (auto& [key, opening] : c.opening) opening.wait();
  c.opening.clear();
  const std::lock_guard lock(openLock());
  c.sets.clear();
  c.faces.clear();
  c.reported.clear();
}

#ifdef __EMSCRIPTEN__
// The browser build carries its fonts in its packed data, one file per family (the CJK ones cut
// down to the characters the game's text uses); any other family falls back to DejaVu Sans.
bool findFontFile(std::string_view family, FontFile& out, bool& exact) {
  struct Packed {
    std::string_view family;
    const char* file;
  };
  static constexpr Packed kPacked[] = {{"DejaVu Sans", "/fonts/DejaVuSans.ttf"},
                                       {"Noto Sans CJK JP", "/fonts/NotoSansCJK-JP.otf"},
                                       {"Noto Sans CJK KR", "/fonts/NotoSansCJK-KR.otf"},
                                       {"Noto Sans CJK SC", "/fonts/NotoSansCJK-SC.otf"}};
  const Packed* found = &kPacked[0];
  for (const Packed& p : kPacked) {
    if (p.family == family) found = &p;
  }
  out.path = found->file;
  out.index = 0;
  out.family = std::string(found->family);
  exact = found->family == family;
  return true;
}
#else
namespace {

// One fontconfig configuration for the run, released with fontconfig's own caches at exit.
FcConfig* fontConfig() {
  struct Config {
    FcConfig* config = FcInitLoadConfigAndFonts();
    ~Config() {
      if (config) FcConfigDestroy(config);
      FcFini();
    }
  };
  static Config holder;
  return holder.config;
}

struct Found {
  bool ok = false;
  FontFile file;
  bool exact = false;
};

Found matchFontFile(FcConfig* config, const std::string& fam) {
  Found found;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(fam.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return found;
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
    found.file.path = reinterpret_cast<const char*>(file);
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    found.file.index = index;
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
      const std::string n = reinterpret_cast<const char*>(name);
      if (found.file.family.empty()) found.file.family = n;
      if (n == fam) found.exact = true;
    }
    found.ok = true;
  }
  FcPatternDestroy(match);
  return found;
}

// Families looked up once for the run; the lock also keeps fontconfig to one thread at a time
// (prepareFontFiles runs on a worker while the window opens).
std::mutex& lookupLock() {
  static std::mutex m;
  return m;
}
std::map<std::string, Found, std::less<>>& foundFiles() {
  static std::map<std::string, Found, std::less<>> found;
  return found;
}

}  // namespace

bool findFontFile(std::string_view family, FontFile& out, bool& exact) {
  const std::lock_guard lock(lookupLock());
  auto& found = foundFiles();
  auto it = found.find(family);
  if (it == found.end()) {
    FcConfig* config = fontConfig();
    const std::string fam(family);
    it = found.emplace(fam, config ? matchFontFile(config, fam) : Found{}).first;
  }
  if (!it->second.ok) return false;
  out = it->second.file;
  exact = it->second.exact;
  return true;
}

#endif

void prepareFontFiles() {
  FontFile file;
  bool exact = false;
  for (const char* language : {"English", "Japanese", "Korean", "Chinese"})
    for (const std::string& family : fontFamiliesFor(language)) findFontFile(family, file, exact);
}

void prefetchFonts(bool on) { cache().prefetch = on; }

void prefetchFontSet(std::string_view language, std::string_view preferredFamily, int pixelSize) {
  auto& c = cache();
  FontEngine* engine = fontEngine();
  if (!c.prefetch || !engine) return;
  std::vector<std::string> families = fontFamiliesFor(language);
  if (!preferredFamily.empty()) families.insert(families.begin(), std::string(preferredFamily));
  for (std::string& family : families) {
    auto key = std::make_tuple(family, pixelSize);
    if (c.faces.contains(key) || c.opening.contains(key)) continue;
    c.opening.emplace(key, std::async(std::launch::async, [engine, family = std::move(family), pixelSize] {
                        return openFace(*engine, family, pixelSize);
                      }));
  }
}

std::vector<std::string> fontFamiliesFor(std::string_view language) {
  // The CJK faces draw the same code points differently; each language gets its own.
  if (language == "Japanese") return {"Noto Sans CJK JP", "DejaVu Sans"};
  if (language == "Korean") return {"Noto Sans CJK KR", "DejaVu Sans"};
  if (language == "Chinese") return {"Noto Sans CJK SC", "DejaVu Sans"};
  return {"DejaVu Sans", "Noto Sans CJK JP"};
}

const FontSet& fontSet(std::string_view language, std::string_view preferredFamily, int pixelSize) {
  auto& c = cache();
  auto key = std::make_tuple(std::string(language), std::string(preferredFamily), pixelSize);
  if (auto it = c.sets.find(key); it != c.sets.end()) return it->second;
  FontSet set;
  std::vector<std::string> families = fontFamiliesFor(language);
  if (!preferredFamily.empty()) families.insert(families.begin(), std::string(preferredFamily));
  for (const auto& family : families) {
    const FontFace* f = face(family, pixelSize);
    set.faces.push_back(f);
    auto [it, fresh] =
        c.ids.try_emplace(family + "@" + std::to_string(pixelSize), static_cast<std::uint32_t>(c.ids.size() + 1));
    set.faceIds.push_back(it->second);
    set.ascent = std::max(set.ascent, f->ascent());
    set.descent = std::max(set.descent, f->descent());
  }
  return c.sets.emplace(key, std::move(set)).first->second;
}

}  // namespace tarvok::engine
