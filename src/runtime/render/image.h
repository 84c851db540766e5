#pragma once
// CPU-side RGBA8 pictures: screenshots, decoded files, textures to upload.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

namespace zf::render {

/// An RGBA8 picture. Rows run from the TOP of the picture down (file order), unlike
/// the UI, whose origin is bottom-left: UI pixel (x, y) is Pixel(x, height - 1 - y).
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  ///< width * height * 4 bytes

  /// True when the picture holds no pixels.
  bool Empty() const { return width <= 0 || height <= 0 || rgba.empty(); }
  /// The pixel at column x, row y counted from the top; (0,0,0,0) outside the picture.
  glm::u8vec4 Pixel(int x, int y) const;
  /// A width x height picture filled with one colour.
  static Image Filled(int width, int height, glm::u8vec4 colour);
};

/// Writes the picture as a PNG file. Logs and returns false on an empty picture or a write failure.
bool SavePng(const Image& image, const std::string& path);

/// Decodes a PNG, JPEG, BMP or TGA file into RGBA8. Logs and returns nothing when the
/// file is missing or not a picture.
std::optional<Image> LoadImageFile(const std::string& path);

/// Decodes a picture held in memory (same formats as LoadImageFile). Logs on failure.
std::optional<Image> DecodeImage(const std::uint8_t* data, std::size_t size);

}  // namespace zf::render
