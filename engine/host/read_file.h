#pragma once
// Reading a whole file from outside the program without ever waiting on it: only a regular file of
// bounded size is read. A folder, a FIFO, a device or a file too large is refused at once, so a
// FIFO in place of a settings file cannot hang the game at start.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace tarvok::engine {

inline constexpr std::size_t kMaxContentFileBytes = std::size_t{64} << 20;  // scenes, atlases, scripts, sounds
inline constexpr std::size_t kMaxUserFileBytes = std::size_t{1} << 20;      // the user's input map

// The file's bytes, or nothing with error set to a short reason ("is a folder, not a file",
// "is not a regular file", "is larger than 1 MB", "cannot be read: No such file or directory").
std::optional<std::string> readRegularFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& error);
// The first bytes of a regular file of any size (all of a shorter one), on the same terms.
std::optional<std::string> readRegularFileStart(const std::filesystem::path& file, std::size_t bytes,
                                                std::string& error);

}  // namespace tarvok::engine
