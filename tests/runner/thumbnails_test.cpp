// The closet's thumbnails drawn by the game's renderer: one picture per cosmetic variant, each
// showing its own item.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "runner/thumbnails.h"
#include "runtime/render/image.h"
#include "runtime/render/renderer.h"
#include "runtime/render/window.h"
#include "scenes/avatar.h"

namespace zf::desktop {
namespace {

namespace fs = std::filesystem;

TEST(Thumbnails, EveryVariantGetsAPictureOfItsOwn) {
  render::WindowOptions o;
  o.width = 320;
  o.height = 240;
  o.hidden = true;
  auto window = render::Window::Create(o);
  // Without a context there is nothing to draw with, so the test is skipped rather than failed.
  if (!window) GTEST_SKIP() << "no OpenGL 3.3 context can be created on this machine";
  auto renderer = render::Renderer::Create(*window);
  ASSERT_TRUE(renderer);
  // The process id keeps runs at the same time out of each other's folder, and clearing it first
  // drops whatever an earlier run with the same id left.
  const fs::path dir = fs::temp_directory_path() / ("zf-thumbs-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  EXPECT_FALSE(ThumbnailsComplete(dir.string()));

  const glm::ivec2 size = window->DrawableSize();
  size_t variants = 0;
  for (const auto& slot : scenes::CosmeticSlots()) variants += scenes::CosmeticItems(slot).size();
  // The count is compared with the items summed over every slot, so a variant left out fails here.
  EXPECT_EQ(MakeThumbnails(*renderer, size.x, size.y, dir.string()), static_cast<int>(variants));
  EXPECT_TRUE(ThumbnailsComplete(dir.string()));

  auto load = [&](const std::string& variant) {
    return render::LoadImageFile((dir / (variant + "-Thumbnail.png")).string());
  };
  const auto afro = load("Hair_Afro"), bald = load("Hair_Bald"), shoes = load("Shoes_Classic");
  ASSERT_TRUE(afro && bald && shoes);
  EXPECT_EQ(afro->width, kThumbnailSize);
  EXPECT_EQ(afro->height, kThumbnailSize);
  // Pixels are four bytes, so the index steps by 4. A pixel counts once when its red and green
  // changes add up to more than 40: 25 in each counts, 20 in each does not.
  int differ = 0;
  for (size_t i = 0; i < afro->rgba.size(); i += 4)
    differ +=
        std::abs(int(afro->rgba[i]) - int(bald->rgba[i])) + std::abs(int(afro->rgba[i + 1]) - int(bald->rgba[i + 1])) >
        40;
  EXPECT_GT(differ, 500) << "the afro is seen on its picture";
  EXPECT_NE(afro->rgba, shoes->rgba);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zf::desktop
