/*
 * Reads a regular file, or its first bytes, into a string through one descriptor. Both public
 * functions go through readRegular, which opens without blocking, judges the file by fstat on that
 * descriptor and only then reads. Failures return nothing and leave a short reason in error.
 */
#include "engine/host/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace tarvok::engine {

namespace {
// Closes the descriptor on every way out of readRegular. Keep one owner for each descriptor: a
// copy would close it a second time.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Whole megabytes are rounded down: 1048576 gives "1 MB", 1048575 gives "1048575 bytes".
std::string sizeText(std::size_t bytes) {
  return bytes >= (std::size_t{1} << 20) ? fmt::format("{} MB", bytes >> 20) : fmt::format("{} bytes", bytes);
}
}  // namespace

namespace {
// wholeFile: a file over maxBytes is refused; else its first maxBytes are read.
std::optional<std::string> readRegular(const std::filesystem::path& file, std::size_t maxBytes, bool wholeFile,
                                       std::string& error) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  Fd f{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (f.fd < 0) {
    error = std::string("cannot be read: ") + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  // Asking the descriptor, not the path, ties the checks to the very file that is read.
  if (::fstat(f.fd, &st) != 0) {
    error = std::string("cannot be read: ") + std::strerror(errno);
    return std::nullopt;
  }
  // Opening a folder read-only succeeds, so it has to be caught here.
  if (S_ISDIR(st.st_mode)) {
    error = "is a folder, not a file";
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "is not a regular file";
    return std::nullopt;
  }
  if (wholeFile && static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
    error = "is larger than " + sizeText(maxBytes);
    return std::nullopt;
  }
  // The size is fixed now, so bytes appended to the file during the read are not picked up.
  std::string text(std::min(static_cast<std::size_t>(st.st_size), maxBytes), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(f.fd, text.data() + got, text.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::string("cannot be read: ") + std::strerror(errno);
      return std::nullopt;
    }
    if (n == 0) break;  // it shrank meanwhile
    got += static_cast<std::size_t>(n);
  }
  // Drops the zero padding left when the file ended early.
  text.resize(got);
  return text;
}
}  // namespace

std::optional<std::string> readRegularFile(const std::filesystem::path& file, std::size_t maxBytes,
                                           std::string& error) {
  return readRegular(file, maxBytes, true, error);
}

std::optional<std::string> readRegularFileStart(const std::filesystem::path& file, std::size_t bytes,
                                                std::string& error) {
  return readRegular(file, bytes, false, error);
}

}  // namespace tarvok::engine
