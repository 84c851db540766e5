/*
 * Builds a small world with one avatar, a light and a camera, puts on each cosmetic variant in
 * turn, renders it and saves the centre of the picture as a PNG named after the variant.
 * MakeThumbnails does this with a renderer the caller owns, and RunMakeThumbnails supplies one
 * from a hidden window. ThumbnailsComplete walks the same slot and item lists, so it looks for the
 * same names that MakeThumbnails writes.
 */
#include "runner/thumbnails.h"

#include <algorithm>
#include <filesystem>

#include "engine/camera.h"
#include "runtime/desktop/world_renderer.h"
#include "runtime/render/image.h"
#include "runtime/render/renderer.h"
#include "runtime/render/window.h"
#include "scenes/avatar.h"

namespace zf::desktop {

namespace {

// Shared by the check and the writer; if the two differed, a folder would never count as complete.
const char* kSuffix = "-Thumbnail.png";

/// Where the camera looks for each slot: the height of the body part and how far away.
struct SlotFraming {
  float height;
  float distance;
};

SlotFraming FramingOf(const std::string& slot) {
  if (slot == "Hair") return {1.78f, 0.9f};
  if (slot == "Beard") return {1.62f, 0.7f};
  if (slot == "Shirt") return {1.3f, 1.3f};
  if (slot == "Shorts") return {0.9f, 1.1f};
  if (slot == "Socks") return {0.35f, 0.9f};
  return {0.1f, 0.8f};  // shoes
}

/// The centre square of a picture, scaled down to `size` by averaging.
render::Image CentreSquare(const render::Image& full, int size) {
  const int side = std::min(full.width, full.height);
  // A 1280 x 720 picture has side 720, so the square starts at x0 = 280, y0 = 0.
  const int x0 = (full.width - side) / 2, y0 = (full.height - side) / 2;
  render::Image out;
  out.width = out.height = size;
  out.rgba.resize(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // The source columns of one output pixel, sx1 excluded. With side 480 and size 160, x = 1
      // covers x0 + 3 to x0 + 5, so each pixel averages a 3 x 3 block. The max keeps at least one
      // column and row, so n below cannot be 0.
      const int sx0 = x0 + x * side / size, sx1 = std::max(sx0 + 1, x0 + (x + 1) * side / size);
      const int sy0 = y0 + y * side / size, sy1 = std::max(sy0 + 1, y0 + (y + 1) * side / size);
      unsigned sum[4] = {0, 0, 0, 0};
      unsigned n = 0;
      for (int sy = sy0; sy < sy1; ++sy)
        for (int sx = sx0; sx < sx1; ++sx) {
          const glm::u8vec4 p = full.Pixel(sx, sy);
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
          ++n;
        }
      for (int c = 0; c < 4; ++c)
        out.rgba[(static_cast<size_t>(y) * size + x) * 4 + c] = static_cast<uint8_t>(sum[c] / n);
    }
  return out;
}

}  // namespace

bool ThumbnailsComplete(const std::string& folder) {
  std::error_code ec;
  // With `ec` passed, exists does not throw; a file that cannot be queried counts as missing.
  for (const std::string& slot : scenes::CosmeticSlots())
    for (const std::string& variant : scenes::CosmeticItems(slot))
      if (!std::filesystem::exists(std::filesystem::path(folder) / (variant + kSuffix), ec)) return false;
  return true;
}

int MakeThumbnails(render::Renderer& renderer, int width, int height, const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The return value would not do as a test, because create_directories also returns false when
  // the folder is already there.
  if (ec) {
    Log::Error("Thumbnails: cannot make the folder " + folder + ": " + ec.message());
    return 0;
  }
  // A smaller picture would be blown up by CentreSquare instead of averaged down.
  if (width < kThumbnailSize || height < kThumbnailSize) {
    Log::Error("Thumbnails: the window is too small to draw them");
    return 0;
  }

  // A studio of its own: a plain sky, a key light, the avatar in its default kit.
  World world(1);
  auto& look = world.CreateObject("Studio").AddComponent<RenderSettings>();
  look.skyMaterial = "Cloudy";
  look.fog = false;
  GameObject& sun = world.CreateObject("Key");
  sun.transform().SetRotation(math::Euler(30.0f, 20.0f, 0.0f));
  sun.AddComponent<Light>().intensity = 1.0f;
  GameObject& stand = world.CreateObject("Stand");
  stand.transform().localRotation = math::YawRotation(180.0f);  // facing the camera
  std::vector<ObjectRef> red, blue;
  GameObject& model = scenes::BuildModel(world, stand, 1, red, blue);
  for (auto& part : red) part->SetActive(false);
  GameObject& cam = world.CreateObject("ThumbnailCamera");
  cam.tag = "MainCamera";
  auto& camera = cam.AddComponent<Camera>();
  camera.fieldOfView = 40.0f;
  camera.overrideWidth = width;
  camera.overrideHeight = height;

  WorldRendererOptions options;
  options.layers.ui = false;
  WorldRenderer drawer(renderer, options);
  int written = 0;
  for (const std::string& slot : scenes::CosmeticSlots()) {
    const SlotFraming framing = FramingOf(slot);
    // A hair is shown on a shaven face: the default beard drew a dark block under the chin of
    // every hair's picture. The beard comes back for the slots after.
    std::vector<GameObject*> beards;
    // Only a beard that is active now is remembered, so bringing it back does not put on every
    // beard variant at once.
    for (GameObject* item : model.children())
      if (item->tag == "Beard" && item->activeSelf()) beards.push_back(item);
    if (slot == "Hair")
      for (GameObject* beard : beards) beard->SetActive(false);
    // The camera stands slightly above the body part and looks down at it: for hair it is at (0,
    // 1.83, -0.9) and looks at (0, 1.78, 0).
    cam.transform().SetPosition({0.0f, framing.height + 0.05f, -framing.distance});
    cam.transform().LookAt({0.0f, framing.height, 0.0f});
    for (const std::string& variant : scenes::CosmeticItems(slot)) {
      // Only items of this slot are switched, so the last variant drawn stays on while later slots
      // are drawn.
      for (GameObject* item : model.children())
        if (item->tag == slot) item->SetActive(item->name == variant);
      drawer.Render(world);
      const render::Image shot = CentreSquare(renderer.ReadPixels(), kThumbnailSize);
      const std::string path = (std::filesystem::path(folder) / (variant + kSuffix)).string();
      // A picture that cannot be written is left out of the count, and the rest are still made.
      if (render::SavePng(shot, path)) ++written;
    }
    if (slot == "Hair")
      for (GameObject* beard : beards) beard->SetActive(true);
  }
  Log::Info("Thumbnails: " + std::to_string(written) + " written to " + folder);
  return written;
}

int RunMakeThumbnails(const std::string& folder) {
  render::WindowOptions wo;
  wo.width = 480;
  wo.height = 480;
  wo.hidden = true;
  wo.resizable = false;
  auto window = render::Window::Create(wo);
  if (!window) {
    Log::Error("Thumbnails: no OpenGL 3.3 context could be made");
    return 1;
  }
  auto renderer = render::Renderer::Create(*window);
  if (!renderer) {
    Log::Error("Thumbnails: the renderer could not start");
    return 1;
  }
  const glm::ivec2 size = window->DrawableSize();
  // A folder that cannot be made or a window that is too small comes back as 0 written, which
  // becomes exit code 1.
  return MakeThumbnails(*renderer, size.x, size.y, folder) > 0 ? 0 : 1;
}

}  // namespace zf::desktop
