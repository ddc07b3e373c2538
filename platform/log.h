#pragma once
// Log lines: stderr with a level and a subsystem tag, and the log file of the run.

#include <cstddef>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace tarvok {

enum class LogLevel { Debug, Info, Warning, Error };

// Every log line is one line of at most this many bytes: longer messages are cut with "...", and
// line breaks inside them become spaces.
inline constexpr std::size_t kMaxLogLineBytes = 1000;
void logLine(LogLevel level, std::string_view tag, std::string_view message);
// text cut to kMaxLogLineBytes and made one line, as logLine writes it.
std::string oneLine(std::string_view text);

template <class... Args>
void logInfo(std::string_view tag, fmt::format_string<Args...> f, Args&&... args) {
  logLine(LogLevel::Info, tag, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void logWarning(std::string_view tag, fmt::format_string<Args...> f, Args&&... args) {
  logLine(LogLevel::Warning, tag, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void logError(std::string_view tag, fmt::format_string<Args...> f, Args&&... args) {
  logLine(LogLevel::Error, tag, fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace tarvok
