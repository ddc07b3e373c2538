#pragma once
// Runs the tarvok executable and collects its exit status and output.

#include <string>
#include <vector>

namespace tarvok::testing {

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// env: extra NAME=VALUE assignments for the run.
RunResult runTarvok(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

}  // namespace tarvok::testing
