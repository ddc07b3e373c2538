/*
 * Reads the translation table, installs it and looks terms up in it. Each term has a row of cells
 * in the order of the language list, so a language's index picks its cell. Loading is all or
 * nothing: the first fault ends it with an error that names the place, and an empty table is
 * installed instead.
 */
#include "engine/localization/translation_table.h"

#include <nlohmann/json.hpp>

#include "engine/content/content_loader.h"
#include "engine/host/read_file.h"
#include "engine/host/runtime.h"
#include "engine/localization/install.h"
#include "platform/log.h"
#include "platform/parse.h"

namespace tarvok {

int TranslationTable::languageIndex(std::string_view englishName) const {
  for (std::size_t i = 0; i < languages.size(); ++i) {
    if (languages[i] == englishName) return static_cast<int>(i);
  }
  return -1;
}

void Localization::setCurrentLanguage(std::string_view englishName) {
  // Choosing the current language again does not call the listeners. On a real change they are
  // called after the assignment, so one that translates at once gets the new language.
  if (current_ == englishName) return;
  current_ = englishName;
  languageChanged.invoke();
}

void Localization::setTable(TranslationTable table) {
  table_ = std::move(table);
  // Lets a term that the new table lacks as well be logged again.
  reportedMissing_.clear();
  languageChanged.invoke();
}

std::string Localization::translate(std::string_view term, bool /*fixRightToLeft*/) const {
  return translateIn(term, current_);
}

std::string Localization::translateIn(std::string_view term, std::string_view language) const {
  auto it = table_.terms.find(term);
  if (it == table_.terms.end()) {
    // insert() reports true only for a term not seen before, so a term asked for every frame is
    // logged once per table.
    if (reportedMissing_.insert(std::string(term)).second)
      logWarning("localization", "no translation of the term \"{}\"; showing the key", term);
    return std::string(term);
  }
  const auto& row = it->second;
  const int lang = table_.languageIndex(language);
  // An empty cell counts as untranslated. With the languages English and German and the row
  // "Play", "", a German lookup goes on to the English cell and gives "Play"; if that were empty
  // too, the key itself would be shown.
  if (lang >= 0 && static_cast<std::size_t>(lang) < row.size() && !row[lang].empty()) return row[lang];
  const int english = table_.languageIndex("English");
  if (english >= 0 && static_cast<std::size_t>(english) < row.size() && !row[english].empty()) return row[english];
  return std::string(term);
}

namespace engine {

std::optional<TranslationTable> parseTranslationTable(const std::string& text, std::string& error) {
  nlohmann::json j;
  try {
    j = parseJson(text);
  } catch (const JsonTextError& e) {
    error = e.what();
    return std::nullopt;
  }
  if (!j.is_object() || !j.contains("languages") || !j["languages"].is_array()) {
    error = "/languages: expected an array of language names";
    return std::nullopt;
  }
  TranslationTable table;
  for (std::size_t i = 0; i < j["languages"].size(); ++i) {
    const auto& name = j["languages"][i];
    if (!name.is_string() || name.get<std::string>().empty()) {
      error = "/languages/" + std::to_string(i) + ": expected a language name";
      return std::nullopt;
    }
    table.languages.push_back(name.get<std::string>());
  }
  if (!j.contains("terms") || !j["terms"].is_object()) {
    error = "/terms: expected an object of term keys";
    return std::nullopt;
  }
  for (const auto& [key, row] : j["terms"].items()) {
    const std::string where = "/terms/" + ContentError::escape(key);
    // Equal lengths keep cell i in step with languages[i]. A translation not yet written must
    // therefore stand as an empty string, not be left out.
    if (!row.is_array() || row.size() != table.languages.size()) {
      error = where + ": expected an array of " + std::to_string(table.languages.size()) + " strings, one per language";
      return std::nullopt;
    }
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (!row[i].is_string()) {
        error = where + "/" + std::to_string(i) + ": expected a string";
        return std::nullopt;
      }
      cells.push_back(row[i].get<std::string>());
    }
    table.terms.emplace(key, std::move(cells));
  }
  return table;
}

std::optional<TranslationTable> loadTranslationTable(const std::filesystem::path& file, std::string& error) {
  const std::optional<std::string> text = engine::readRegularFile(file, engine::kMaxContentFileBytes, error);
  if (!text) return std::nullopt;
  return parseTranslationTable(*text, error);
}

void installLocalization(Runtime& runtime) {
  const auto file = runtime.content().root() / "localization" / "terms.json";
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    // The service is process-wide, so an empty table is set even without a file, to drop one from
    // an earlier install.
    localization().setTable({});
    return;
  }
  std::string error;
  if (auto table = loadTranslationTable(file, error)) {
    localization().setTable(std::move(*table));
  } else {
    localization().setTable({});
    logError("localization", "{}: {}; term keys are shown untranslated", file.string(), error);
  }
}

}  // namespace engine
}  // namespace tarvok
