/*
 * Stores clips in a sorted map under their full path and hands them out singly or by folder. Add
 * validates a clip and forms its key, Load collects the keys directly below a folder, and Find
 * looks up one exact path. All of them trim outer slashes the same way, so a clip is found however
 * the caller writes the ends of the path.
 */
#include "runtime/audio/clip_library.h"

#include "engine/log.h"

namespace zf {
namespace {

// "Sounds/" and "Sounds" name the same folder.
std::string_view TrimSlashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  // The result is a view into the caller's text, and a string made only of slashes becomes empty.
  return s;
}

}  // namespace

void ClipLibrary::Add(std::string_view folder, ClipPtr clip) {
  folder = TrimSlashes(folder);
  if (!clip) {
    Log::Error("Clip library: null clip for folder \"" + std::string(folder) + "\" skipped");
    return;
  }
  // Load takes a slash after the folder prefix as the sign of a sub-folder, so a clip with one in
  // its name would never be listed.
  if (folder.empty() || clip->name.empty() || clip->name.find('/') != std::string::npos) {
    Log::Error("Clip library: clip \"" + clip->name + "\" in folder \"" + std::string(folder) +
               "\" skipped: folder and name must be non-empty and the name must not contain '/'");
    return;
  }
  // Channels are tested before the modulo, which would otherwise divide by zero. Five samples in
  // two channels are refused because the last frame would be incomplete.
  if (clip->sampleRate <= 0 || clip->channels <= 0 ||
      clip->samples.size() % static_cast<std::size_t>(clip->channels) != 0) {
    Log::Error("Clip library: clip \"" + clip->name + "\" skipped: bad format (" + std::to_string(clip->sampleRate) +
               " Hz, " + std::to_string(clip->channels) + " channels, " + std::to_string(clip->samples.size()) +
               " samples)");
    return;
  }
  std::string path = std::string(folder) + "/" + clip->name;
  clips_.insert_or_assign(std::move(path), std::move(clip));
}

std::vector<ClipPtr> ClipLibrary::Load(std::string_view folder) const {
  folder = TrimSlashes(folder);
  std::vector<ClipPtr> found;
  // The closing slash keeps a folder such as "SoundsExtra" out of the results for "Sounds".
  const std::string prefix = std::string(folder) + "/";
  // The map is ordered, so a folder's clips are one contiguous run starting at its prefix.
  for (auto it = clips_.lower_bound(prefix); it != clips_.end(); ++it) {
    const std::string& path = it->first;
    if (path.compare(0, prefix.size(), prefix) != 0) break;
    // Skips instead of stopping, because sub-folder keys sort in between: "A/b/c" comes before
    // "A/z".
    if (path.find('/', prefix.size()) != std::string::npos) continue;  // a sub-folder's clip
    found.push_back(it->second);
  }
  if (found.empty()) Log::Warning("Clip library: no clips in folder \"" + std::string(folder) + "\"");
  return found;
}

ClipPtr ClipLibrary::Find(std::string_view path) const {
  // The map's transparent comparator accepts the string_view directly, so no temporary string is
  // built.
  auto it = clips_.find(TrimSlashes(path));
  return it == clips_.end() ? nullptr : it->second;
}

std::vector<std::string> ClipLibrary::Paths() const {
  std::vector<std::string> paths;
  paths.reserve(clips_.size());
  for (const auto& [path, clip] : clips_) paths.push_back(path);
  return paths;
}

}  // namespace zf
