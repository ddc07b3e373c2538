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

// Input script lines that close a level's opening dialogue and its points popup with the cancel
// key, so that the hero drops at once (about frame 100).
inline constexpr const char* kSkipOpening =
    "50 key escape down\n51 key escape up\n80 key escape down\n81 key escape up\n";

// env: extra NAME=VALUE assignments for the run; shellPrefix: shell commands run before it in the
// same shell ("ulimit -f 32;").
RunResult runTarvok(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                    const std::string& shellPrefix = "");

}  // namespace tarvok::testing
