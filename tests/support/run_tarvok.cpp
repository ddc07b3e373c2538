/*
 * Builds one shell command line, runs it to completion with std::system, and returns the exit code
 * with both output streams. The streams go through files in a TempDir that also serves as
 * XDG_STATE_HOME, so each run starts with empty state.
 */
#include "tests/support/run_tarvok.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/test_runtime.h"

namespace tarvok::testing {

namespace {
std::string quote(const std::string& s) {
  std::string q = "'";
  // A single quote closes the string, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

RunResult runTarvok(const std::vector<std::string>& args, const std::vector<std::string>& env,
                    const std::string& shellPrefix) {
  TempDir dir;
  std::string cmd =
      shellPrefix + "env -u DISPLAY -u WAYLAND_DISPLAY XDG_STATE_HOME=" + quote(dir.path().string()) + " ";
  // These follow the defaults, so a caller can set DISPLAY again or replace XDG_STATE_HOME.
  for (const auto& e : env) cmd += quote(e) + " ";
  cmd += quote(TARVOK_EXECUTABLE);
  for (const auto& a : args) cmd += " " + quote(a);
  cmd += " </dev/null >" + quote((dir.path() / "out").string()) + " 2>" + quote((dir.path() / "err").string());
  const int status = std::system(cmd.c_str());
  RunResult r;
  // -1 stands for a shell that could not be started or was ended by a signal.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(dir.path() / "out");
  r.err = slurp(dir.path() / "err");
  return r;
}

}  // namespace tarvok::testing
