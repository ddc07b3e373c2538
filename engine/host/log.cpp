#include "engine/host/log_sink.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "platform/log.h"

namespace tarvok {

namespace {
struct Sink {
  std::mutex mutex;
  std::ofstream file;
  LogLevel stderrLevel = LogLevel::Info;
  std::vector<std::string>* capture = nullptr;
};
Sink& sink() {
  static Sink s;
  return s;
}
const char* levelName(LogLevel l) {
  switch (l) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}
}  // namespace

std::string oneLine(std::string_view text) {
  std::string out(text.substr(0, kMaxLogLineBytes));
  if (out.size() < text.size()) {
    // Cut at a character boundary.
    while (!out.empty() && (static_cast<unsigned char>(out.back()) >> 6) == 2) out.pop_back();
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
    out += "...";
  }
  for (char& c : out) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

void logLine(LogLevel level, std::string_view tag, std::string_view message) {
  Sink& s = sink();
  const std::string line = oneLine(fmt::format("[{}] {}: {}", levelName(level), tag, message));
  std::lock_guard lock(s.mutex);
  if (s.capture) s.capture->push_back(line);
  if (level >= s.stderrLevel) std::fprintf(stderr, "%s\n", line.c_str());
  if (s.file.is_open()) s.file << line << '\n' << std::flush;
}

namespace engine {

bool openLogFile(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // A FIFO there would hold the game at start until something read it; a folder cannot be written.
  // A device (a link to /dev/null) takes the lines as it likes.
  using std::filesystem::file_type;
  const auto type = std::filesystem::status(file, ec).type();
  if (type == file_type::fifo || type == file_type::directory || type == file_type::socket) return false;
  Sink& s = sink();
  std::lock_guard lock(s.mutex);
  s.file.open(file, std::ios::app);
  return s.file.is_open();
}

void setStderrLogLevel(LogLevel level) {
  std::lock_guard lock(sink().mutex);
  sink().stderrLevel = level;
}

LogCapture::LogCapture() {
  std::lock_guard lock(sink().mutex);
  previous_ = sink().capture;
  sink().capture = &lines_;
}
LogCapture::~LogCapture() {
  std::lock_guard lock(sink().mutex);
  sink().capture = previous_;
}
bool LogCapture::contains(std::string_view text) const {
  for (const auto& l : lines_) {
    if (l.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace engine
}  // namespace tarvok
