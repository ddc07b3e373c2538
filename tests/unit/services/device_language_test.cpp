/*
 * Checks that locale strings with either separator, and with an encoding or modifier behind them,
 * give an English language name.
 */
#include "engine/localization/device_language.h"

#include <gtest/gtest.h>

namespace tarvok {
namespace {

TEST(DeviceLanguage, LocalesAreNamedInEnglish) {
  // Turkish names no country though tr_TR has one; Portuguese, Spanish and Chinese do.
  const std::pair<const char*, const char*> cases[] = {
      {"pt_BR.UTF-8", "Portuguese (Brazil)"},
      {"pt_PT", "Portuguese (Portugal)"},
      {"es_ES.UTF-8@euro", "Spanish (Spain)"},
      {"ca_ES", "Catalan (Spain)"},
      {"tr_TR.UTF-8", "Turkish"},
      {"zh-TW", "Chinese (Taiwan)"},
      {"de", "German"},
      {"C", "Unknown"},
      {"POSIX", "Unknown"},
      {"", "Unknown"},
  };
  for (const auto& [locale, name] : cases) EXPECT_EQ(engine::englishNameOfLocale(locale), name) << locale;
}

}  // namespace
}  // namespace tarvok
