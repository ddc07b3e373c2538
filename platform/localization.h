#pragma once
// Languages: the current language by its English name ("Portuguese") and the device's language
// name ("Portuguese (Brazil)"). Translation of term keys joins this header with the text table.

#include <string>
#include <string_view>

namespace tarvok {

class Localization {
 public:
  const std::string& currentLanguage() const { return current_; }
  void setCurrentLanguage(std::string_view englishName) { current_ = englishName; }
  // The device language's English name, with its region when known. Read from the system locale
  // at start-up; tests and backends may set it.
  const std::string& deviceLanguage() const { return device_; }
  void setDeviceLanguage(std::string_view englishName) { device_ = englishName; }

 private:
  std::string current_ = "English";
  std::string device_;
};

Localization& localization();

}  // namespace tarvok
