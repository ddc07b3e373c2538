/*
 * Tries the data folder places in a fixed order: the folder named by the variable, the
 * share/tarvok next to the executable's bin, then the build tree. A variable that is set decides
 * alone: without a content/ in it the search fails instead of trying the other places. Tests look
 * at the content folder, not at generated/.
 */
#include "app/data_root.h"

namespace tarvok::runner {

namespace fs = std::filesystem;

namespace {
bool isDir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}
bool sameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // Compared on disk, so another spelling of the path or a symlink to the folder still matches. An
  // error counts as different.
  return !a.empty() && !b.empty() && fs::equivalent(a, b, ec);
}
DataFolders inRoot(const fs::path& root) { return {root / "content", root / "generated"}; }
}  // namespace

std::optional<DataFolders> findDataFolders(const DataSearch& search, std::string& error) {
  if (!search.dataRootVariable.empty()) {
    const fs::path root = search.dataRootVariable;
    if (isDir(root / "content")) return inRoot(root);
    error = "TARVOK_DATA_ROOT is " + root.string() + ", which holds no content/ folder";
    return std::nullopt;
  }
  const fs::path bin = search.executable.parent_path();
  const fs::path installed = bin.parent_path() / "share" / "tarvok";
  if (isDir(installed / "content")) return inRoot(installed);
  // Only the executable the build tree made reads the sources; a copy elsewhere does not.
  if (sameFolder(bin, search.buildDir) && isDir(search.sourceContent))
    return DataFolders{search.sourceContent, search.buildDir / "generated"};
  error = "cannot find the game's data: " + (installed / "content").string() +
          " does not exist; set TARVOK_DATA_ROOT to the folder that holds content/ and generated/";
  return std::nullopt;
}

fs::path executablePath(const char* argv0) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && !self.empty()) return self;
  // Without a readable link, argv[0] is resolved against the current directory.
  self = fs::absolute(argv0 ? argv0 : "tarvok", ec);
  return ec ? fs::path(argv0 ? argv0 : "tarvok") : self;
}

}  // namespace tarvok::runner
