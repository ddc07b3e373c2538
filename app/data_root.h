#pragma once
// Where the game's data is: content/ and the generated art, sound and music. An installed game
// finds it relative to its own executable (<prefix>/bin/tarvok reads <prefix>/share/tarvok), a
// game run from its build tree uses the sources' content/ and the build's generated/, and
// TARVOK_DATA_ROOT names another folder laid out like share/tarvok.

#include <filesystem>
#include <optional>
#include <string>

namespace tarvok::runner {

struct DataFolders {
  std::filesystem::path content;    // scenes, templates, assets, input map, translations
  std::filesystem::path generated;  // art/, audio/
};

struct DataSearch {
  std::filesystem::path executable;  // this program, as the system names it
  std::string dataRootVariable;      // TARVOK_DATA_ROOT, empty when unset
  std::filesystem::path buildDir;    // the build tree this program was built in
  std::filesystem::path sourceContent;
};

// The data folders, or nothing with `error` saying where it looked.
std::optional<DataFolders> findDataFolders(const DataSearch& search, std::string& error);

// This program's path: /proc/self/exe, else argv[0] made absolute.
std::filesystem::path executablePath(const char* argv0);

}  // namespace tarvok::runner
