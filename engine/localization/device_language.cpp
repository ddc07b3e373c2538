/*
 * Finds the language the device is set to and hands it to the localization service as an English
 * name. The locale comes from the browser on the web, else from the environment, and is split into
 * language and region, which are looked up in two small tables. This runs once, on the first call
 * of localization().
 */
#include "engine/localization/device_language.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/localization.h"

#ifdef __EMSCRIPTEN__
#include "engine/backend/web/browser.h"
#endif

namespace tarvok {

namespace {

struct Name {
  std::string_view code;
  std::string_view english;
};

constexpr Name kLanguages[] = {
    {"en", "English"}, {"es", "Spanish"},    {"ca", "Catalan"},   {"de", "German"},   {"it", "Italian"},
    {"fr", "French"},  {"pt", "Portuguese"}, {"ru", "Russian"},   {"ja", "Japanese"}, {"zh", "Chinese"},
    {"ko", "Korean"},  {"tr", "Turkish"},    {"nl", "Dutch"},     {"pl", "Polish"},   {"sv", "Swedish"},
    {"el", "Greek"},   {"ar", "Arabic"},     {"uk", "Ukrainian"}, {"eu", "Basque"},   {"gl", "Galician"},
};
constexpr Name kRegions[] = {
    {"BR", "Brazil"}, {"PT", "Portugal"},  {"US", "United States"}, {"GB", "United Kingdom"}, {"ES", "Spain"},
    {"MX", "Mexico"}, {"AR", "Argentina"}, {"CN", "China"},         {"TW", "Taiwan"},         {"HK", "Hong Kong"},
    {"FR", "France"}, {"CA", "Canada"},    {"DE", "Germany"},       {"AT", "Austria"},        {"CH", "Switzerland"},
};

}  // namespace

std::string engine::englishNameOfLocale(std::string_view locale) {
  // "pt_BR.UTF-8" is cut to "pt_BR" and then split into "pt" and "BR"; "pt-BR" splits the same
  // way.
  const std::string_view base = locale.substr(0, locale.find_first_of(".@"));
  const std::string_view lang = base.substr(0, base.find_first_of("_-"));
  const std::string_view region = lang.size() < base.size() ? base.substr(lang.size() + 1) : std::string_view();
  for (const Name& l : kLanguages) {
    if (l.code != lang) continue;
    std::string out(l.english);
    for (const Name& r : kRegions) {
      if (r.code == region) return out + " (" + std::string(r.english) + ")";
    }
    // A missing or unlisted region leaves the bare language: "de_LU" gives "German".
    return out;
  }
  return "Unknown";
}

namespace {

std::string systemLanguage() {
#ifdef __EMSCRIPTEN__
  if (const std::string l = engine::browser::language(); !l.empty()) return engine::englishNameOfLocale(l);
#endif
  // The first variable that is not empty decides, even when its value is not recognised: LC_ALL=C
  // gives "Unknown" without a look at LANG.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* v = std::getenv(var); v && *v) return engine::englishNameOfLocale(v);
  }
  return "Unknown";
}

}  // namespace

Localization& localization() {
  static Localization l = [] {
    Localization made;
    made.setDeviceLanguage(systemLanguage());
    return made;
  }();
  return l;
}

}  // namespace tarvok
