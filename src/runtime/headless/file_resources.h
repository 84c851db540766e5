#pragma once
// Resources from the files beside the game, and pictures the game draws itself: the flag of
// each country (or language) name the backend lists, under "Textures/Flags/".

#include <string>
#include <string_view>

#include "platform/resources.h"

namespace zf {

class FileResources final : public IResources {
 public:
  /// Flag pictures are named by this prefix and the country or language name.
  static constexpr std::string_view FLAG_PREFIX = "Textures/Flags/";
  static constexpr int FLAG_WIDTH = 60;
  static constexpr int FLAG_HEIGHT = 40;

  /// `root` is the folder that relative paths start from ("" is the working directory).
  explicit FileResources(std::string root = {}) : root_(std::move(root)) {}

  std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) const override;
  Picture DecodeImage(const std::vector<uint8_t>& bytes) const override;
  /// A flag for "Textures/Flags/<name>" (empty for a name without one), else the PNG file
  /// `path` + ".png".
  Picture LoadPicture(const std::string& path) const override;

  /// The drawn flag of a country or language name ("German", "Germany"); empty when the game
  /// has none for it.
  static Picture DrawFlag(std::string_view name);

 private:
  std::string Resolve(const std::string& path) const;
  std::string root_;
};

}  // namespace zf
