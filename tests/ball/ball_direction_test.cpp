// The off-screen indicator: where the icon sits for a ball out of view, and when it hides.
#include <gtest/gtest.h>

#include "ball/ball_direction.h"
#include "ball_scene.h"
#include "engine/camera.h"
#include "engine/ui.h"

namespace zf::test {
namespace {

// One row of the table below. The expected place is not read when the icon is hidden.
struct EdgeCase {
  const char* name;
  Vector2 screen;  // width, height
  Vector3 point;   // the ball's screen point (x, y, depth)
  bool shown;
  Vector2 expected;  // where the icon goes when shown
};

// A ray from the screen centre through the point is followed to the real edge, and a point with
// negative depth is first mirrored through the centre. For (300, 300, -5) the mirror image is
// (700, 700), the ray leaves at (1000, 1000), and the padding brings the icon to (990, 990).
TEST(BallDirectionEdge, PlacesTheIconWhereTheRayFromTheCentreLeavesTheScreen) {
  // The padding is taken off after the ray meets the edge, on each axis where that spot is off
  // centre. For (-500, 750) the ray meets the left edge at (0, 625), so the icon goes to (10,
  // 615).
  const float pad = 10.0f;
  const EdgeCase cases[] = {
      {"square screen, straight above but behind the camera: middle of the bottom edge",
       {1000, 1000},
       {500, 800, -5},
       true,
       {500, 10}},
      {"square screen, straight above in front: middle of the top edge",
       {1000, 1000},
       {500, 1800, 5},
       true,
       {500, 990}},
      {"centre of the screen", {1000, 1000}, {500, 500, 5}, false, {}},
      {"on screen, exactly at the padding", {1000, 1000}, {10, 990, 5}, false, {}},
      {"just inside the padding band", {1000, 1000}, {9, 500, 5}, true, {10, 500}},
      {"off the right side", {1000, 1000}, {1500, 500, 5}, true, {990, 500}},
      {"off the left side and a little up", {1000, 1000}, {-500, 750, 5}, true, {10, 615}},
      {"off the top and a little right", {1000, 1000}, {600, 2000, 5}, true, {500 + 100.0f / 3.0f - 10, 990}},
      {"behind the camera on screen: mirrored through the centre", {1000, 1000}, {300, 300, -5}, true, {990, 990}},
      {"wide screen, off the right side", {1600, 900}, {3000, 1000, 5}, true, {1590, 640}},
      {"wide screen, straight below", {1600, 900}, {800, -300, 5}, true, {800, 10}},
      {"exactly behind the centre", {1000, 1000}, {500, 500, -5}, true, {500, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto place = OffScreenIndicatorPosition(c.point, c.screen.x, c.screen.y, pad);
    // An assertion and not an expectation, because the lines below read the value, which a hidden
    // icon does not have.
    ASSERT_EQ(place.has_value(), c.shown);
    if (!place) continue;
    // The tolerance covers rows whose result is not a round number, such as the one with 100 / 3.
    EXPECT_NEAR(place->x, c.expected.x, 1e-3f);
    EXPECT_NEAR(place->y, c.expected.y, 1e-3f);
    EXPECT_EQ(place->z, 0.0f);
  }
}

/// A HUD with the indicator, a 1000 × 1000 main camera at the centre spot looking along +z.
struct IndicatorScene {
  // Camera, canvas and reference resolution are all 1000 by 1000, so the icon's place on the
  // canvas can be compared with camera pixels directly.
  IndicatorScene() {
    GameObject& cam = s.tw.Create("MainCamera");
    cam.tag = "MainCamera";
    cam.transform().SetPosition(Vector3(0.0f, 2.0f, 0.0f));
    auto& camera = cam.AddComponent<Camera>();
    camera.overrideWidth = 1000;
    camera.overrideHeight = 1000;
    GameObject& canvasObject = s.tw.Create("Canvas");
    auto& canvas = canvasObject.AddComponent<Canvas>();
    canvas.overrideWidth = 1000;
    canvas.overrideHeight = 1000;
    canvas.referenceResolution = Vector2(1000.0f, 1000.0f);
    GameObject& iconObject = s.tw.Create("BallIcon", &canvasObject);
    icon = &iconObject.AddComponent<RectTransform>();
    icon->Set(Vector2(0.0f), Vector2(0.0f), Vector2(0.5f), Vector2(0.0f), Vector2(40.0f));
    direction = &canvasObject.AddComponent<BallDirection>();
    direction->ball = s.ball->gameObject();
    direction->ballIcon = icon;
    // The indicator reads the play flags from the scene's controller, which lets the tests pause
    // play by setting them.
    direction->gameController = s.controller;
  }
  BallScene s;
  RectTransform* icon = nullptr;
  BallDirection* direction = nullptr;
};

TEST(BallDirectionIndicator, ShowsAtTheEdgeWhileTheBallIsOutOfViewAndHidesOtherwise) {
  IndicatorScene scene;
  BallScene& s = scene.s;
  s.tw.Step();
  EXPECT_EQ(scene.direction->screenWidth, 1000.0f);
  EXPECT_EQ(scene.direction->screenHeight, 1000.0f);

  // In front of the camera: hidden.
  s.body->Teleport(Vector3(0.0f, 1.0f, 10.0f));
  s.tw.Step();
  EXPECT_FALSE(scene.icon->gameObject().activeSelf());

  // Far to the right: at the right edge.
  s.body->Teleport(Vector3(40.0f, 2.0f, 5.0f));
  s.tw.Step();
  ASSERT_TRUE(scene.icon->gameObject().activeSelf());
  const Vector2 right = scene.icon->GetScreenRect().center();
  // The right edge at 1000 less a padding of 10.
  EXPECT_NEAR(right.x, 990.0f, 0.5f);
  // The ball is level with the camera at height 2, so it belongs near the middle, 500. The
  // tolerance is wide because the ball may fall a little during the step.
  EXPECT_NEAR(right.y, 500.0f, 30.0f);

  // Play paused: hidden whatever the ball does.
  s.controller->isGameActive = false;
  // The ball is still far to the right, so only the flag can hide the icon.
  s.tw.Step();
  EXPECT_FALSE(scene.icon->gameObject().activeSelf());
  s.controller->isGameActive = true;
  s.controller->isGameOver = true;
  // Play was made active again first, so this step tests the game over flag on its own.
  s.tw.Step();
  EXPECT_FALSE(scene.icon->gameObject().activeSelf());
}

TEST(BallDirectionIndicator, FollowsTheWindowWhenItChangesSize) {
  IndicatorScene scene;
  BallScene& s = scene.s;
  s.tw.Step();
  Camera* camera = Camera::main(s.tw.world);
  ASSERT_NE(camera, nullptr);
  // The window grows to 2000 x 1000 (a resize, or fullscreen) after the match started.
  camera->overrideWidth = 2000;
  s.body->Teleport(Vector3(40.0f, 2.0f, 5.0f));
  s.tw.Step();
  // The size is read again while play runs; a value kept from the first step would still be 1000.
  EXPECT_EQ(scene.direction->screenWidth, 2000.0f);
  EXPECT_EQ(scene.direction->screenHeight, 1000.0f);
  EXPECT_TRUE(scene.icon->gameObject().activeSelf());
}

TEST(BallScreenMarker, FollowsTheFreeBallOnScreenAndHidesWhenHeldOrPaused) {
  IndicatorScene scene;
  BallScene& s = scene.s;
  // Shares the canvas of the icon, so the same comparison with camera pixels holds for it.
  GameObject& markerObject = s.tw.Create("BallTarget", scene.icon->gameObject().parent());
  auto& marker = markerObject.AddComponent<RectTransform>();
  marker.Set(Vector2(0.0f), Vector2(0.0f), Vector2(0.5f), Vector2(0.0f), Vector2(40.0f));
  s.ball->ballTarget = &marker;
  Camera* camera = Camera::main(s.tw.world);
  ASSERT_NE(camera, nullptr);

  s.body->Teleport(Vector3(1.0f, 1.0f, 10.0f));
  s.tw.Step();
  // Taken after the step, from the place where the ball ended up, so both sides of the comparison
  // describe the same frame.
  const Vector3 expected = camera->WorldToScreenPoint(s.BallPosition());
  ASSERT_TRUE(markerObject.activeSelf());
  EXPECT_NEAR(marker.GetScreenRect().center().x, expected.x, 0.5f);
  EXPECT_NEAR(marker.GetScreenRect().center().y, expected.y, 0.5f);

  // Behind the camera: parked off screen.
  s.body->Teleport(Vector3(0.0f, 1.0f, -10.0f));
  s.tw.Step();
  // A point behind the camera can still project onto the screen, so the marker is moved far
  // outside the 1000 pixel width instead of following it.
  EXPECT_NEAR(marker.GetScreenRect().center().x, -8000.0f, 0.5f);

  // The camera on a scored net: hidden, logged once.
  s.body->Teleport(Vector3(1.0f, 1.0f, 10.0f));
  s.controller->isCameraFocusingScore = true;
  LogCapture log;
  // Runs for several frames, so a count of one shows that the message is tied to the change and
  // not repeated per frame.
  s.tw.RunFor(0.1);
  EXPECT_FALSE(markerObject.activeSelf());
  EXPECT_EQ(log.Count("Game is not active or camera is focusing score, hiding ball target"), 1);
  s.controller->isCameraFocusingScore = false;
  // The ball is free and in view again, so one step is enough to bring the marker back.
  s.tw.Step();
  EXPECT_TRUE(markerObject.activeSelf());
}

}  // namespace
}  // namespace zf::test
