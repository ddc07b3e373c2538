#pragma once
// A virtual X server for the end-to-end tests: Xvfb on the first free display number from a start
// number on, 1280x720x24, stopped with the test (also when the test aborts).

#include <string>

#include <sys/types.h>

namespace tarvok::testing {

class VirtualDisplay {
 public:
  // Each test program passes its own start number, so that programs run in parallel rarely race.
  explicit VirtualDisplay(int firstDisplay) : firstDisplay_(firstDisplay) {}
  ~VirtualDisplay() { stop(); }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // False with the reason in error when no server could be started.
  bool start(std::string& error);
  void stop();
  const std::string& display() const { return display_; }  // ":N"

 private:
  int firstDisplay_;
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace tarvok::testing
