/*
 * Draws overlay shapes over black in a 320 by 180 frame and counts the resulting pixels by colour.
 * A fixture test passes a lambda to Draw, which runs it between BeginFrame and EndFrame and reads
 * the pixels back, so the test sees one finished frame. Expected counts for plain shapes are areas
 * worked out by hand, while text is checked with ranges because glyph shapes depend on the font.
 * The last test builds its own renderer to cover the case without a font.
 */
#include <gtest/gtest.h>

#include "runtime/render/gl_fixture.h"

namespace zf::render::testing {
namespace {

// A Region holds two corners, the upper one exclusive, while a Rect holds a corner and a size:
// Region {100, 40, 220, 100} covers Rect {100, 40, 120, 60}.
constexpr Region kWhole{0, 0, 320, 180};
// The thresholds leave out blended edge pixels: one at half brightness counts as none of the three
// colours.
bool White(const glm::vec4& c) { return c.r > 0.8f && c.g > 0.8f && c.b > 0.8f; }
bool Red(const glm::vec4& c) { return c.r > 0.8f && c.g < 0.2f && c.b < 0.2f; }
bool Blue(const glm::vec4& c) { return c.b > 0.8f && c.r < 0.2f && c.g < 0.2f; }

class Overlay : public RenderTest {
 protected:
  // A frame with a black overlay background, then whatever `draw` puts on top.
  template <typename F>
  Image Draw(F draw) {
    R().BeginFrame(ViewFrom({0, 1, 5}, {0, 1, 0}));
    R().DrawRect({0, 0, 320, 180}, {0, 0, 0, 1});
    draw(R());
    R().EndFrame();
    return R().ReadPixels();
  }
};

TEST_F(Overlay, OriginIsTheBottomLeftCorner) {
  const Image image = Draw([](Renderer& r) { r.DrawRect({0, 0, 40, 20}, {1, 0, 0, 1}); });
  EXPECT_EQ(CountPixels(image, {0, 0, 40, 20}, Red), 40 * 20);
  EXPECT_EQ(CountPixels(image, {0, 20, 320, 180}, Red), 0);
  // In picture rows (top first) the red block is at the bottom.
  EXPECT_EQ(image.Pixel(5, image.height - 5).r, 255);
  // Pixel counts rows from the top: row 5 is y = 174 in overlay terms, well above the block, while
  // row 175 is y = 4, inside it.
  EXPECT_EQ(image.Pixel(5, 5).r, 0);
}

TEST_F(Overlay, TextIsDrawnInsideItsMeasuredBox) {
  if (!R().HasFont()) GTEST_SKIP() << "no font installed";
  const std::string text = "Zanfara 4:00";
  // The anchor is the left end of the baseline, so the box below reaches down by the descent and
  // up by the ascent; the added 1 makes up for truncation to whole pixels.
  const glm::vec2 anchor(20.0f, 70.0f);
  const TextMetrics m = R().MeasureText(text, 40.0f);
  const Region box{static_cast<int>(anchor.x), static_cast<int>(anchor.y - m.descent),
                   static_cast<int>(anchor.x + m.width) + 1, static_cast<int>(anchor.y + m.ascent) + 1};
  const Image image = Draw([&](Renderer& r) { r.DrawText(text, anchor, 40.0f, {1, 1, 1, 1}); });
  const int inside = CountPixels(image, box, White);
  const int all = CountPixels(image, kWhole, White);
  const int area = (box.x1 - box.x0) * (box.y1 - box.y0);
  EXPECT_GT(inside, area / 8) << "the glyphs are filled";
  EXPECT_LT(inside, area * 2 / 3) << "glyphs, not a block";
  const Region padded{box.x0 - 3, box.y0 - 3, box.x1 + 3, box.y1 + 3};
  EXPECT_EQ(all, CountPixels(image, padded, White)) << "nothing white outside the text's box";
  const Image bold = Draw([&](Renderer& r) {
    r.DrawText(text, anchor, 40.0f, {1, 1, 1, 1}, TextAlign::Left, FontWeight::Bold);
  });
  EXPECT_GT(CountPixels(bold, kWhole, White), all) << "bold strokes are heavier";
}

TEST_F(Overlay, CentredTextSitsInTheMiddleOfItsRectangle) {
  if (!R().HasFont()) GTEST_SKIP() << "no font installed";
  const Rect button{100, 40, 120, 60};
  const Image image = Draw([&](Renderer& r) { r.DrawTextInRect("Pass", button, 28.0f, {1, 1, 1, 1}); });
  // The button is cut at its middle, x = 160 and y = 70. Off-centre text would fill one half more
  // than the other; the limits are a third of the total sideways and half of it vertically.
  const int left = CountPixels(image, {100, 40, 160, 100}, White),
            right = CountPixels(image, {160, 40, 220, 100}, White);
  const int below = CountPixels(image, {100, 40, 220, 70}, White),
            above = CountPixels(image, {100, 70, 220, 100}, White);
  EXPECT_GT(left, 20);
  EXPECT_GT(right, 20);
  EXPECT_LT(std::abs(left - right), (left + right) / 3);
  EXPECT_LT(std::abs(below - above), (below + above) / 2);
  EXPECT_EQ(CountPixels(image, kWhole, White), CountPixels(image, {100, 40, 220, 100}, White));
}

TEST_F(Overlay, RoundedCornersRingsAndClipsShapeWhatIsFilled) {
  const Image image = Draw([](Renderer& r) {
    r.DrawRect({10, 10, 100, 100}, {1, 1, 1, 1}, 30.0f);
    r.DrawCircle({220, 90}, 50, {1, 1, 1, 1}, 8.0f);
  });
  // With a radius of 30 the corner's arc is centred at (40, 40). The nearest pixel of this region
  // is about 35 away from there, so the region stays empty.
  EXPECT_EQ(CountPixels(image, {10, 10, 16, 16}, White), 0) << "the corner is cut round";
  EXPECT_EQ(CountPixels(image, {40, 40, 80, 80}, White), 40 * 40);
  EXPECT_EQ(CountPixels(image, {210, 80, 230, 100}, White), 0) << "a ring is hollow";
  EXPECT_GT(CountPixels(image, {170, 85, 180, 95}, White), 50) << "its band is filled";
  EXPECT_EQ(CountPixels(image, {272, 0, 320, 180}, White), 0) << "and ends at its radius";
  const Image clipped = Draw([](Renderer& r) {
    r.PushClip({50, 50, 40, 30});
    r.PushClip({70, 0, 100, 180});  // nested: only the overlap remains
    r.DrawRect({0, 0, 320, 180}, {1, 1, 1, 1});
    r.PopClip();
    r.PopClip();
    r.DrawRect({300, 0, 20, 10}, {1, 0, 0, 1});
  });
  // The first clip spans x 50 to 90 and y 50 to 80, and the second starts at x 70, so 20 by 30
  // pixels remain.
  EXPECT_EQ(CountPixels(clipped, kWhole, White), 20 * 30);
  EXPECT_EQ(CountPixels(clipped, {70, 50, 90, 80}, White), 20 * 30);
  EXPECT_EQ(CountPixels(clipped, {300, 0, 320, 10}, Red), 200) << "drawing after PopClip is not clipped";
}

TEST_F(Overlay, ImagesShowTheirTopRowAtTheTop) {
  Image picture = Image::Filled(2, 2, {255, 0, 0, 255});
  for (int x = 0; x < 2; ++x) {
    // Row 1 starts at pixel 2, so x = 0 writes bytes 8 to 10: red and green 0, blue 255, alpha
    // untouched.
    for (int k = 0; k < 3; ++k) picture.rgba[(2 + x) * 4 + k] = k == 2 ? 255 : 0;  // bottom row blue
  }
  const TextureId texture = R().UploadTexture(picture, false);
  ASSERT_TRUE(texture);
  EXPECT_EQ(R().TextureSize(texture), glm::ivec2(2, 2));
  const Image image = Draw([&](Renderer& r) { r.DrawImage(texture, {100, 100, 40, 40}); });
  EXPECT_EQ(CountPixels(image, {100, 120, 140, 140}, Red), 800);
  EXPECT_EQ(CountPixels(image, {100, 100, 140, 120}, Blue), 800);
  // The old id is used again on purpose: drawing with it must leave the frame as it was.
  R().ReleaseTexture(texture);
  const Image after = Draw([&](Renderer& r) { r.DrawImage(texture, {100, 100, 40, 40}); });
  EXPECT_EQ(CountPixels(after, kWhole, Red), 0) << "a released texture is not drawn";
}

TEST_F(Overlay, FlatShapesAreTurnedAndScaled) {
  const MeshData arrow = MakeIndicatorArrow({1, 1, 1, 1});
  // Pointing up (a quarter turn from +x): the tip is above the centre, not beside it.
  const Image image = Draw([&](Renderer& r) { r.DrawShape(arrow, {160, 90}, 60.0f, 1.5707964f); });
  EXPECT_GT(CountPixels(image, {150, 105, 170, 118}, White), 20);
  EXPECT_EQ(CountPixels(image, {185, 80, 200, 100}, White), 0);
  EXPECT_EQ(CountPixels(image, {0, 0, 320, 55}, White), 0);
}

TEST_F(Overlay, OverlayBatchesBreakOnlyForTextures) {
  const Image picture = Image::Filled(4, 4, {0, 255, 0, 255});
  const TextureId texture = R().UploadTexture(picture);
  Draw([&](Renderer& r) {
    for (int i = 0; i < 30; ++i) r.DrawRect({static_cast<float>(i * 10), 10, 8, 8}, {1, 1, 1, 1}, 2.0f);
    for (int i = 0; i < 30; ++i) r.DrawText("Blue bot", {static_cast<float>(i * 10), 60}, 14.0f, {1, 1, 1, 1});
    r.DrawCircle({50, 50}, 20, {1, 0, 0, 1});
  });
  EXPECT_EQ(R().Stats().overlayDrawCalls, 1) << "shapes and text share one batch";
  Draw([&](Renderer& r) {
    r.DrawImage(texture, {0, 0, 10, 10});
    r.DrawText("Red", {20, 60}, 14.0f, {1, 1, 1, 1});
    r.DrawImage(texture, {40, 0, 10, 10});
  });
  // The background joins the first image, the text needs the font's texture, and the second image
  // switches back, which makes three batches. Without a font the text is skipped and the rest
  // shares one.
  EXPECT_EQ(R().Stats().overlayDrawCalls, R().HasFont() ? 3 : 1);
  R().ReleaseTexture(texture);
}

TEST(OverlayWithoutFont, TextIsSkippedWhenNoFontIsLoaded) {
  GlContext& gl = SharedGl();
  if (!gl.renderer) GTEST_SKIP() << "no OpenGL 3.3 context can be created on this machine";
  RendererOptions options;
  options.loadFonts = false;
  auto bare = Renderer::Create(*gl.window, options);
  ASSERT_NE(bare, nullptr);
  EXPECT_FALSE(bare->HasFont());
  EXPECT_EQ(bare->MeasureText("Shoot", 20.0f).width, 0.0f);
  FrameView view;
  view.viewportSize = {320, 180};
  bare->BeginFrame(view);
  bare->DrawRect({0, 0, 320, 180}, {0, 0, 0, 1});
  bare->DrawText("Shoot", {10, 50}, 40.0f, {1, 1, 1, 1});
  bare->DrawTextInRect("Pass", {0, 0, 320, 180}, 40.0f, {1, 1, 1, 1});
  bare->EndFrame();
  EXPECT_EQ(CountPixels(bare->ReadPixels(), kWhole, White), 0);
  // The extra renderer is destroyed first, then the shared window's context is made current again
  // for tests that follow.
  bare.reset();
  gl.window->MakeCurrent();
}

}  // namespace
}  // namespace zf::render::testing
