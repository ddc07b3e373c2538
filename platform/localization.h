#pragma once
// Languages and translations: the current language by its English name ("Portuguese"), the
// device's language name ("Portuguese (Brazil)") and the translation of term keys through the
// game's one translation table (content/localization/terms.json, docs/ui.md).

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/callback_list.h"

namespace tarvok {

// Terms by key; each row holds one cell per language, in the order of `languages`.
struct TranslationTable {
  std::vector<std::string> languages;
  std::map<std::string, std::vector<std::string>, std::less<>> terms;
  int languageIndex(std::string_view englishName) const;
};

class Localization {
 public:
  const std::string& currentLanguage() const { return current_; }
  // Fires languageChanged when the name differs from the current one.
  void setCurrentLanguage(std::string_view englishName);
  // The device language's English name, with its region when known. Read from the system locale
  // at start-up; tests and backends may set it.
  const std::string& deviceLanguage() const { return device_; }
  void setDeviceLanguage(std::string_view englishName) { device_ = englishName; }

  // The term in the current language. A language the table lacks, or an empty cell, falls back to
  // the English cell; a term the table lacks returns the key itself and is logged once a run.
  // fixRightToLeft is accepted for right-to-left scripts; none of our twelve languages is one,
  // so it changes nothing.
  std::string translate(std::string_view term, bool fixRightToLeft = false) const;
  // The same in a named language (a language picker shows each name in its own language).
  std::string translateIn(std::string_view term, std::string_view language) const;
  bool hasTerm(std::string_view term) const { return table_.terms.find(term) != table_.terms.end(); }

  void setTable(TranslationTable table);
  const TranslationTable& table() const { return table_; }

  // Fired after the current language changes, so that localized labels can refresh.
  CallbackList languageChanged;

 private:
  std::string current_ = "English";
  std::string device_;
  TranslationTable table_;
  mutable std::set<std::string, std::less<>> reportedMissing_;
};

Localization& localization();

}  // namespace tarvok
