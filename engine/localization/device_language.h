#pragma once
// The English name of a system locale: "pt_BR.UTF-8" is "Portuguese (Brazil)", "C" is "Unknown".

#include <string>
#include <string_view>

namespace tarvok::engine {
std::string englishNameOfLocale(std::string_view locale);
}  // namespace tarvok::engine
