#pragma once
// Reading the translation table: {"languages": [names...], "terms": {"Key": [cells...]}}.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/localization.h"

namespace tarvok::engine {

// The table from JSON text, or nothing with the fault in `error` ("/terms/Points: expected ...").
std::optional<TranslationTable> parseTranslationTable(const std::string& text, std::string& error);
std::optional<TranslationTable> loadTranslationTable(const std::filesystem::path& file, std::string& error);

}  // namespace tarvok::engine
