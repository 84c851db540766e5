#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"

namespace zf {

/// Clips held in memory under "<folder>/<clip name>". Built once at start-up (by the
/// synthesizer) and read by the game; the library shares ownership of every clip it holds.
class ClipLibrary final : public IClipLibrary {
 public:
  /// Stores `clip` at `folder` + "/" + its name, replacing a clip already there. A null clip,
  /// an empty name or folder, a name with a "/" or a malformed format is logged and skipped.
  void Add(std::string_view folder, ClipPtr clip);

  std::vector<ClipPtr> Load(std::string_view folder) const override;
  ClipPtr Find(std::string_view path) const override;

  /// Every path held, in order.
  std::vector<std::string> Paths() const;
  /// How many clips are held.
  std::size_t Size() const { return clips_.size(); }

 private:
  std::map<std::string, ClipPtr, std::less<>> clips_;
};

}  // namespace zf
