#pragma once
// Where log lines go: stderr, the log file of the run, and captures for tests.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"

namespace tarvok::engine {

// Each line on stderr and in the file starts with the local time and the frame number (captures
// keep the bare line).
bool openLogFile(const std::filesystem::path& file);
void setStderrLogLevel(LogLevel level);
// The frame the runtime is in, for the lines' prefix.
void setLogFrame(long frame);
// No line reaches stderr while muted (fuzzing and monkey runs, which read their own captures).
void muteStderrLog(bool muted);

// Collects the log lines written while it lives (tests read them).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::vector<std::string>& lines() const { return lines_; }
  bool contains(std::string_view text) const;

 private:
  std::vector<std::string> lines_;
  std::vector<std::string>* previous_ = nullptr;
};

}  // namespace tarvok::engine
