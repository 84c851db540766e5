#pragma once
// Files, pictures and resources by path: item thumbnails, flag images ("Textures/Flags/" +
// country) and the like. Sound clips are found through IClipLibrary (audio.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zf {

/// A decoded picture: RGBA, 8 bits per channel, rows from the top.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  bool empty() const { return width <= 0 || height <= 0; }
};

class IResources {
 public:
  virtual ~IResources() = default;
  /// The bytes of a file, or nothing (logged) when it cannot be read.
  virtual std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) const = 0;
  /// Decodes PNG or JPEG bytes into a picture; an empty picture (logged) when they are not one.
  virtual Picture DecodeImage(const std::vector<uint8_t>& bytes) const = 0;
  /// A picture resource by path without extension ("Textures/Flags/DE"); empty when absent.
  virtual Picture LoadPicture(const std::string& path) const = 0;
};

}  // namespace zf
