/*
 * Turns encoded pictures into rows of 4-byte RGBA pixels and back into PNG files, with stb doing
 * the coding. Both decoders ask for four channels and copy the result into an Image, so what they
 * return has a buffer of exactly width * height * 4 bytes. Pixel and SavePng do not rely on that,
 * because the fields are public, and check the buffer themselves. Failures to load or save are
 * logged and reported through the return value.
 */
#include "runtime/render/image.h"

#include <limits>

#include "runtime/render/render_log.h"

// The stb implementations live here, private to this file (static), so another part of
// the game that also builds stb cannot clash with them at link time.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace zf::render {

glm::u8vec4 Image::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
  // Widening y first keeps the arithmetic in size_t, so a large picture does not overflow int.
  // With width 4, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
  if (i + 3 >= rgba.size()) return {0, 0, 0, 0};
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

Image Image::Filled(int width, int height, glm::u8vec4 colour) {
  Image image;
  // Stops a negative size from becoming huge in the cast below; the caller gets a 0 x 0 picture.
  if (width <= 0 || height <= 0) return image;
  image.width = width;
  image.height = height;
  image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    image.rgba[i] = colour.r;
    image.rgba[i + 1] = colour.g;
    image.rgba[i + 2] = colour.b;
    image.rgba[i + 3] = colour.a;
  }
  return image;
}

bool SavePng(const Image& image, const std::string& path) {
  if (image.Empty() || image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4) {
    detail::LogError("SavePng: empty picture, nothing written to " + path);
    return false;
  }
  if (stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4) == 0) {
    detail::LogError("SavePng: could not write " + path);
    return false;
  }
  return true;
}

std::optional<Image> LoadImageFile(const std::string& path) {
  int w = 0, h = 0, channels = 0;
  // The final 4 makes stb deliver RGBA whatever the file holds. channels receives the file's own
  // count, so it must not size the copy below.
  stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
  if (pixels == nullptr) {
    detail::LogError("LoadImageFile: cannot read " + path + " (" + stbi_failure_reason() + ")");
    return std::nullopt;
  }
  Image image;
  image.width = w;
  image.height = h;
  image.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
  stbi_image_free(pixels);
  return image;
}

std::optional<Image> DecodeImage(const std::uint8_t* data, std::size_t size) {
  // stb takes the length as an int, so a larger size is refused before the cast.
  if (data == nullptr || size == 0 || size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    detail::LogError("DecodeImage: no data");
    return std::nullopt;
  }
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
  if (pixels == nullptr) {
    detail::LogError(std::string("DecodeImage: not a picture (") + stbi_failure_reason() + ")");
    return std::nullopt;
  }
  Image image;
  image.width = w;
  image.height = h;
  image.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
  stbi_image_free(pixels);
  return image;
}

}  // namespace zf::render
