#pragma once
// The closet's item thumbnails, drawn by the game's own renderer: every cosmetic variant worn by
// the avatar, framed on its part of the body, written as "<variant>-Thumbnail.png" into the
// folder the closet reads. Made once, at the first start that finds one missing, or on request
// (`zanfara --make-thumbnails DIR`).

#include <string>

namespace zf::render {
class Renderer;
}

namespace zf::desktop {

/// Side of a thumbnail in pixels.
inline constexpr int kThumbnailSize = 160;

/// True when every variant's thumbnail is in `folder`.
bool ThumbnailsComplete(const std::string& folder);

/// Draws the thumbnails of every variant into `folder` (created when absent) with `renderer`,
/// whose window has `width` x `height` drawable pixels (at least kThumbnailSize each). Returns
/// how many were written; logs each failure. The window's picture is not shown.
int MakeThumbnails(render::Renderer& renderer, int width, int height, const std::string& folder);

/// The command-line tool: opens a hidden window and makes every thumbnail. 0 on success.
int RunMakeThumbnails(const std::string& folder);

}  // namespace zf::desktop
