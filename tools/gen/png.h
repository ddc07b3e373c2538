#pragma once
// PNG files (8-bit RGBA) written and read with zlib. The writer's output depends only on the pixels.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "image.h"

namespace tarvok::gen {

std::vector<uint8_t> encodePng(const Image& image);
// Throws std::runtime_error naming the path when the file cannot be written.
void writePng(const std::filesystem::path& path, const Image& image);
// Decodes 8-bit RGBA or RGB PNGs without interlacing (what encodePng makes); nullopt otherwise.
std::optional<Image> decodePng(const std::vector<uint8_t>& bytes, std::string* error = nullptr);

}  // namespace tarvok::gen
