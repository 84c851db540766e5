// The world renderer on a small world of its own: the engine's left-handed space reaches the
// screen the right way round, named meshes are generated once and drawn where their objects
// are, and an unknown mesh name is reported and skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/camera.h"
#include "runtime/desktop/world_renderer.h"
#include "runtime/render/renderer.h"
#include "runtime/render/window.h"

namespace zf::desktop {
namespace {

constexpr int kW = 320, kH = 180;

class SmallWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    render::WindowOptions o;
    o.width = kW;
    o.height = kH;
    o.hidden = true;
    window_ = render::Window::Create(o);
    if (!window_) GTEST_SKIP() << "no OpenGL 3.3 context can be created on this machine";
    renderer_ = render::Renderer::Create(*window_);
    ASSERT_TRUE(renderer_);
    drawer_ = std::make_unique<WorldRenderer>(*renderer_);
    GameObject& cam = world_.CreateObject("MainCamera");
    cam.tag = "MainCamera";
    camera_ = &cam.AddComponent<Camera>();
    camera_->overrideWidth = kW;
    camera_->overrideHeight = kH;
    cam.transform().SetPosition({0.0f, 1.0f, 0.0f});  // looking along +z
    world_.CreateObject("Environment").AddComponent<RenderSettings>();
  }
  void TearDown() override {
    drawer_.reset();
    renderer_.reset();
    window_.reset();
  }

  GameObject& Show(const char* mesh, Vector3 at) {
    GameObject& o = world_.CreateObject(mesh);
    o.transform().SetPosition(at);
    o.AddComponent<MeshRenderer>().mesh = mesh;
    return o;
  }

  // Columns of the picture holding pixels of the ball's black patches.
  std::pair<int, int> DarkColumns() {
    drawer_->Render(world_);
    const render::Image img = renderer_->ReadPixels();
    int left = 0, right = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        const glm::u8vec4 p = img.Pixel(x, y);
        if (std::max({p.r, p.g, p.b}) < 40) (x < kW / 2 ? left : right) += 1;
      }
    return {left, right};
  }

  World world_;
  Camera* camera_ = nullptr;
  std::unique_ptr<render::Window> window_;
  std::unique_ptr<render::Renderer> renderer_;
  std::unique_ptr<WorldRenderer> drawer_;
};

TEST_F(SmallWorld, ObjectAtPlusXIsOnTheRightWhenTheCameraLooksAlongPlusZ) {
  GameObject& ball = Show("Ball", {1.0f, 1.0f, 3.0f});
  const auto [left, right] = DarkColumns();
  EXPECT_EQ(left, 0);
  EXPECT_GT(right, 20) << "the ball's patches";
  EXPECT_GT(camera_->WorldToScreenPoint(ball.transform().position()).x, kW / 2.0f) << "as the engine projects it";
  // Turned round (yaw 180, looking along -z), the same ball behind is out of sight, and one at
  // +x is now on the left.
  camera_->transform().SetRotation(math::YawRotation(180.0f));
  ball.transform().SetPosition({1.0f, 1.0f, -3.0f});
  const auto [left2, right2] = DarkColumns();
  EXPECT_GT(left2, 20);
  EXPECT_EQ(right2, 0);
  EXPECT_EQ(drawer_->stats().meshes, 1);
}

TEST_F(SmallWorld, UnknownMeshNamesAreReportedOnceAndSkipped) {
  Show("Teapot", {0.0f, 1.0f, 5.0f});
  Show("Teapot", {1.0f, 1.0f, 5.0f});
  Show("Ball", {-1.0f, 1.0f, 5.0f});
  LogCapture log;
  drawer_->Render(world_);
  drawer_->Render(world_);
  int reports = 0;
  for (const LogLine& l : log.Lines()) reports += l.text.find("Teapot") != std::string::npos;
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(drawer_->stats().meshes, 1) << "the ball is still drawn";
}

}  // namespace
}  // namespace zf::desktop
