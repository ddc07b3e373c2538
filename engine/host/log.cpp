/*
 * Formats log messages into single bounded lines and hands them to a shared sink that can write to
 * stderr, an append-mode file and a capture list. logLine builds the bare line first, gives it to
 * the current capture, and adds the time and frame prefix only when stderr or the file will take
 * it. The sink's mutex keeps the outputs of one line together, while the frame number is a
 * separate atomic that prefix() reads.
 */
#include "platform/log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>

#include "engine/host/log_sink.h"

namespace tarvok {

namespace {
struct Sink {
  std::mutex mutex;
  std::ofstream file;
  LogLevel stderrLevel = LogLevel::Info;
  bool muted = false;
  std::vector<std::string>* capture = nullptr;
};
Sink& sink() {
  // Built on first use, so a line logged during another file's static initialisation still finds a
  // constructed sink.
  static Sink s;
  return s;
}
const char* levelName(LogLevel l) {
  switch (l) {
    case LogLevel::Debug:
      return "debug";
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "?";
}

std::atomic<long> gFrame{0};

// "2026-05-01 14:03:22.125 frame 120 ": the local time and the frame, so that runs and moments
// can be told apart in the log file.
std::string prefix() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  return fmt::format("{}.{:03d} frame {} ", stamp, static_cast<int>(ms), gFrame.load(std::memory_order_relaxed));
}
}  // namespace

std::string oneLine(std::string_view text) {
  std::string out(text.substr(0, kMaxLogLineBytes));
  if (out.size() < text.size()) {
    // Cut at a character boundary.
    while (!out.empty() && (static_cast<unsigned char>(out.back()) >> 6) == 2) out.pop_back();
    // With the continuation bytes gone, the back is either ASCII or the lead byte they belonged
    // to. The lead goes too, so no partial UTF-8 sequence stands before the dots.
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
  const bool toStderr = level >= s.stderrLevel && !s.muted;
  std::lock_guard lock(s.mutex);
  // The capture comes before the early return, so it also receives lines that are muted or below
  // the stderr level.
  if (s.capture) s.capture->push_back(line);
  if (!toStderr && !s.file.is_open()) return;
  const std::string stamped = prefix() + line;
  if (toStderr) std::fprintf(stderr, "%s\n", stamped.c_str());
  // Flushed per line, so lines already logged are not lost in the stream's buffer if the process
  // dies.
  if (s.file.is_open()) s.file << stamped << '\n' << std::flush;
}

namespace engine {

bool openLogFile(const std::filesystem::path& file) {
  std::error_code ec;
  // A failure here is not reported by itself: it shows up as the open below failing and the
  // function returning false.
  std::filesystem::create_directories(file.parent_path(), ec);
  // A FIFO there would hold the game at start until something read it; a folder cannot be written.
  // A device (a link to /dev/null) takes the lines as it likes.
  using std::filesystem::file_type;
  // status() follows links, so a link is judged by its target. A file that does not exist yet
  // matches none of the refused types and is created by the open.
  const auto type = std::filesystem::status(file, ec).type();
  if (type == file_type::fifo || type == file_type::directory || type == file_type::socket) return false;
  Sink& s = sink();
  std::lock_guard lock(s.mutex);
  s.file.open(file, std::ios::app);
  return s.file.is_open();
}

void setLogFrame(long frame) { gFrame.store(frame, std::memory_order_relaxed); }

void setStderrLogLevel(LogLevel level) {
  std::lock_guard lock(sink().mutex);
  sink().stderrLevel = level;
}

void muteStderrLog(bool muted) {
  std::lock_guard lock(sink().mutex);
  sink().muted = muted;
}

// Captures nest like a stack: the newest one takes the lines and the one before it gets none until
// the destructor puts it back. They must therefore end in the reverse order of their creation.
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
