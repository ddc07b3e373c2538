/*
 * Starts Xvfb on a display number that looks free and waits for its socket to appear. A number
 * that is locked, or whose server exits early or stays silent, is given up for the next, up to 60
 * in all.
 */
#include "tests/support/virtual_display.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace tarvok::testing {

namespace fs = std::filesystem;

bool VirtualDisplay::start(std::string& error) {
  // The pid spreads parallel programs over 50 starting numbers: with firstDisplay_ 100 and pid
  // 1234 the search begins at 134.
  for (int n = firstDisplay_ + getpid() % 50, tries = 0; tries < 60; ++n, ++tries) {
    if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
    const std::string display = ":" + std::to_string(n);
    std::fflush(nullptr);  // the child must not repeat our buffered output
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // the server goes with the test, even when it aborts
      std::freopen("/dev/null", "w", stderr);
      std::freopen("/dev/null", "w", stdout);
      execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    // Up to 100 waits of 50 ms, about 5 s for each display number.
    for (int wait = 0; wait < 100; ++wait) {
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
        display_ = display;
        return true;
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        // 127 is the child's own code for a failed execlp, which no other display number would
        // cure, so the search ends here.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
          error = "Xvfb is not installed (it is in tools/setup/packages.txt; ./check installs it)";
          return false;
        }
        break;  // that display was taken after all: try the next
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Ends a server that never opened its socket; after an early exit pid_ is already -1 and this
    // does nothing.
    stop();
  }
  error = "no display number was free for Xvfb";
  return false;
}

void VirtualDisplay::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

}  // namespace tarvok::testing
