// The translation table (content/localization/terms.json): read as the game reads it, then every
// term looked up in every language and laid out with the real fonts, as labels show them.

#include "engine/localization/translation_table.h"
#include "engine/text/text_layout.h"
#include "fuzz/fuzz.h"
#include "platform/localization.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvok;
  const auto file = fuzz::writeScratch("terms.json", fuzz::text(data, size));
  fuzz::scratch();
  engine::LogCapture log;
  std::string error;
  auto table = engine::loadTranslationTable(file, error);
  if (!table) return 0;
  Localization& l10n = localization();
  l10n.setTable(std::move(*table));
  const TranslationTable& t = l10n.table();
  std::size_t terms = 0;
  for (const auto& [key, row] : t.terms) {
    if (++terms > 16) break;
    std::size_t languages = 0;
    for (const auto& language : t.languages) {
      if (++languages > 16) break;
      (void)engine::breakLines(l10n.translateIn(key, language), 200, 20, language);
    }
    l10n.setCurrentLanguage(t.languages.empty() ? "English" : t.languages.back());
    (void)l10n.translate(key);
  }
  (void)l10n.translate("no such term");
  l10n.setTable({});
  l10n.setCurrentLanguage("English");
  engine::clearFontCache();
  return 0;
}
