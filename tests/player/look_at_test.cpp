/*
 * Checks two components that set their object's rotation each frame: one points at a target, the
 * other copies the main camera's rotation and hides its canvas when the camera is near.
 */
#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/ui.h"
#include "platform/http.h"
#include "player/camera_look_at.h"
#include "player/label_look_at.h"
#include "support/test_world.h"

namespace zf {
namespace {

TEST(LookAt, AnObjectKeepsTurnedTowardItsTarget) {
  test::TestWorld tw;
  GameObject& target = tw.Create("Target");
  target.transform().SetPosition({10.0f, 0.0f, 0.0f});
  GameObject& looker = tw.Create("Looker");
  looker.AddComponent<CameraLookAt>().target = ObjectRef(target);
  tw.Step();
  EXPECT_NEAR(glm::distance(looker.transform().forward(), Vector3(1, 0, 0)), 0.0f, 1e-4);
  // The target moves to a different side and one frame must be enough, so the turn is immediate
  // and not eased.
  target.transform().SetPosition({0.0f, 0.0f, -5.0f});
  tw.Step();
  EXPECT_NEAR(glm::distance(looker.transform().forward(), Vector3(0, 0, -1)), 0.0f, 1e-4);
}

TEST(LookAt, ANameLabelFacesTheScreenAndHidesCloserThan4Units) {
  test::TestWorld tw;
  GameObject& cam = tw.Create("MainCamera");
  cam.tag = "MainCamera";
  cam.AddComponent<Camera>();
  cam.transform().SetRotation(math::Euler(20.0f, 135.0f, 0.0f));
  GameObject& label = tw.Create("NameLabel");
  auto& surface = tw.Create("Surface", &label).AddComponent<Canvas>();
  label.AddComponent<LabelLookAt>();
  struct Case {
    float distance;
    bool shown;
  };
  for (const Case c : {Case{10.0f, true}, Case{4.0f, true}, Case{3.9f, false}, Case{6.0f, true}}) {
    // The offset runs along world z while the camera faces elsewhere, so what counts is the plain
    // distance and not the depth along the view. Exactly 4 still shows, and 6 after 3.9 proves
    // that a hidden label comes back.
    label.transform().SetPosition(cam.transform().position() + Vector3(0.0f, 0.0f, c.distance));
    tw.Step();
    EXPECT_EQ(surface.enabled(), c.shown) << c.distance;
    EXPECT_NEAR(math::Angle(label.transform().rotation(), cam.transform().rotation()), 0.0f, 1e-3);
  }
}

}  // namespace
}  // namespace zf
