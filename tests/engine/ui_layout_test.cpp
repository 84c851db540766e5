#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/ui.h"

namespace zf {
namespace {

struct RectCase {
  const char* name;
  Vector2 min;
  Vector2 max;
};

RectTransform& AddRect(GameObject& o, Vector2 aMin, Vector2 aMax, Vector2 pivot, Vector2 pos, Vector2 size) {
  return o.AddComponent<RectTransform>().Set(aMin, aMax, pivot, pos, size);
}

// A 960 x 540 screen under a 1920 x 1080 reference: half a pixel per reference unit, with a
// rectangle three levels deep, a canvas nested inside a rectangle and a rectangle with no
// canvas at all.
struct LayoutScene {
  World world;
  GameObject& canvas = world.CreateObject("Canvas");
  GameObject& panel = world.CreateObject("Panel", &canvas);
  GameObject& box = world.CreateObject("Box", &panel);
  GameObject& badge = world.CreateObject("Badge", &box);
  GameObject& inner = world.CreateObject("Inner", &box);
  GameObject& loose = world.CreateObject("Loose");

  LayoutScene() {
    Canvas& c = canvas.AddComponent<Canvas>();
    c.overrideWidth = 960;
    c.overrideHeight = 540;
    AddRect(canvas, Vector2(0.0f), Vector2(1.0f), Vector2(0.5f), Vector2(0.0f), Vector2(0.0f));
    AddRect(panel, Vector2(0.0f), Vector2(1.0f), Vector2(0.5f), Vector2(0.0f), {-200.0f, -100.0f});
    AddRect(box, Vector2(0.0f), Vector2(0.0f), Vector2(0.0f), {100.0f, 40.0f}, {200.0f, 100.0f});
    AddRect(badge, Vector2(1.0f), Vector2(1.0f), Vector2(1.0f), {-10.0f, -10.0f}, {40.0f, 20.0f});
    inner.AddComponent<Canvas>();
    AddRect(inner, Vector2(0.0f), Vector2(1.0f), Vector2(0.5f), Vector2(0.0f), Vector2(0.0f));
    AddRect(loose, Vector2(0.5f), Vector2(0.5f), Vector2(0.5f), {10.0f, 0.0f}, {100.0f, 100.0f});
  }
  RectTransform& Rect(const char* name) { return *world.Find(name)->GetComponent<RectTransform>(); }
};

TEST(RectLayout, NestedRectanglesLandWhereTheirAnchorsAndScaleSay) {
  LayoutScene scene;
  const RectCase cases[] = {
      {"Canvas", {0.0f, 0.0f}, {960.0f, 540.0f}},
      {"Panel", {50.0f, 25.0f}, {910.0f, 515.0f}},  // the whole screen less 100 x 50 pixels
      {"Box", {100.0f, 45.0f}, {200.0f, 95.0f}},    // from the panel's bottom-left corner
      {"Badge", {175.0f, 80.0f}, {195.0f, 90.0f}},  // hangs from the box's top-right corner
      {"Inner", {100.0f, 45.0f}, {200.0f, 95.0f}},  // a nested canvas fills its parent
      {"Loose", {-40.0f, -50.0f}, {60.0f, 50.0f}},  // no canvas: an empty screen, unscaled
  };
  for (const RectCase& c : cases) {
    const ScreenRect r = scene.Rect(c.name).GetScreenRect();
    EXPECT_FLOAT_EQ(r.min.x, c.min.x) << c.name;
    EXPECT_FLOAT_EQ(r.min.y, c.min.y) << c.name;
    EXPECT_FLOAT_EQ(r.max.x, c.max.x) << c.name;
    EXPECT_FLOAT_EQ(r.max.y, c.max.y) << c.name;
  }
  EXPECT_EQ(scene.Rect("Badge").canvas(), scene.canvas.GetComponent<Canvas>());
  EXPECT_EQ(scene.Rect("Loose").canvas(), nullptr);
}

TEST(RectLayout, SetScreenPositionPutsTheDeepPivotOnThePointAndFollowsItsParent) {
  LayoutScene scene;
  RectTransform& badge = scene.Rect("Badge");
  badge.SetScreenPosition({300.0f, 300.0f});
  EXPECT_FLOAT_EQ(badge.GetScreenRect().max.x, 300.0f);  // the pivot is the top-right corner
  EXPECT_FLOAT_EQ(badge.GetScreenRect().max.y, 300.0f);
  EXPECT_FLOAT_EQ(badge.anchoredPosition.x, 200.0f);  // 105 pixels at half a pixel per unit
  EXPECT_FLOAT_EQ(badge.anchoredPosition.y, 410.0f);

  scene.Rect("Box").anchoredPosition.x += 20.0f;  // 10 pixels
  EXPECT_FLOAT_EQ(badge.GetScreenRect().max.x, 310.0f);

  scene.canvas.GetComponent<Canvas>()->overrideHeight = 1080;  // one pixel per unit now
  EXPECT_FLOAT_EQ(scene.Rect("Panel").GetScreenRect().min.y, 50.0f);
}

}  // namespace
}  // namespace zf
