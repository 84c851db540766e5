// The windowed game loop, in a window that is never shown: it runs the game's frames, closes
// cleanly when the window is closed, and keeps what the game stored for the next start.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <SDL2/SDL.h>

#include "runner/desktop_app.h"
#include "runtime/core/settings_store.h"
#include "runtime/desktop/desktop_services.h"
#include "runtime/render/window.h"

namespace zf {
namespace {

std::unique_ptr<render::Window> HiddenWindow() {
  render::WindowOptions o;
  o.hidden = true;
  return render::Window::Create(o);
}

TEST(GameLoop, RunsTheAskedFramesAndStoresTheSettingsForTheNextStart) {
  // One folder per process: several checkouts may run their tests on one machine at once.
  const auto file =
      std::filesystem::temp_directory_path() / ("zf_game_loop_test_" + std::to_string(getpid())) / "settings.json";
  std::filesystem::remove_all(file.parent_path());
  std::string firstId;
  for (int start = 0; start < 2; ++start) {
    auto window = HiddenWindow();
    if (!window) GTEST_SKIP() << "no OpenGL 3.3 context can be created on this machine";
    DesktopServices services(nullptr, std::make_unique<FileSettingsStore>(file), nullptr, 1280, 720);
    DesktopOptions options;
    options.screenshotFrames = 45;
    LogCapture log;
    ASSERT_EQ(RunGameLoop(*window, services, options), 0);
    EXPECT_TRUE(log.ContainsPrefix("Closed after 45 frames")) << "start " << start;
    const std::string id = services.device->deviceUniqueIdentifier();
    EXPECT_FALSE(id.empty());
    if (start == 0) {
      EXPECT_TRUE(std::filesystem::exists(file)) << "the settings are written on the way out";
      firstId = id;
    } else {
      EXPECT_EQ(id, firstId) << "the second start reads what the first one stored";
    }
  }
  std::filesystem::remove_all(file.parent_path());
}

TEST(GameLoop, ClosingTheWindowEndsTheGameWithExitCodeZero) {
  auto window = HiddenWindow();
  if (!window) GTEST_SKIP() << "no OpenGL 3.3 context can be created on this machine";
  DesktopServices services(nullptr, nullptr, nullptr, 1280, 720);
  DesktopOptions options;
  options.screenshotFrames = 6000;  // a bound for a loop that would not stop
  SDL_Event close{};
  close.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&close), 1);
  LogCapture log;
  EXPECT_EQ(RunGameLoop(*window, services, options), 0);
  EXPECT_TRUE(log.ContainsPrefix("Closed after 0 frames")) << "the close is seen before the first frame";
}

}  // namespace
}  // namespace zf
