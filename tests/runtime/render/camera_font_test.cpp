/*
 * Checks how world points become screen pixels, how the sky presets relate to their names, and how
 * the font atlas measures, lays out and bakes glyphs. The camera and sky tests build what they
 * need from plain values. The font tests share one fully baked atlas, loaded once for the suite,
 * and are skipped when it could not be loaded. They mainly compare one measurement or layout with
 * another instead of with fixed pixel figures. The last tests cover staged baking against that
 * shared atlas and the failure paths of loading.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/log.h"
#include "runtime/render/camera.h"
#include "runtime/render/environment.h"
#include "runtime/render/font.h"

namespace zf::render {
namespace {

TEST(Camera, WorldToScreenIsPixelsFromTheBottomLeftWithDepth) {
  const glm::vec2 vp(800.0f, 600.0f);
  const glm::mat4 view = LookAtView({0, 2, 10}, {0, 2, 0});
  const glm::mat4 vpm = PerspectiveProjection(60.0f, vp.x / vp.y, 0.1f, 100.0f) * view;
  const glm::vec3 centre = WorldToScreen(vpm, vp, {0, 2, 0});
  EXPECT_NEAR(centre.x, 400.0f, 1e-2f);
  EXPECT_NEAR(centre.y, 300.0f, 1e-2f);
  EXPECT_NEAR(centre.z, 10.0f, 1e-3f) << "depth is the distance along the view";
  // At depth 10 half the screen, 300 pixels, spans tan(30 deg) * 10 = 5.77 units, so 2 units up
  // lands near y = 404.
  const glm::vec3 above = WorldToScreen(vpm, vp, {0, 4, 0});
  EXPECT_GT(above.y, 300.0f) << "higher in the world is higher on screen, y grows upward";
  // The top edge of the view at 10 units is tan(30 deg) * 10 above the centre.
  const glm::vec3 top = WorldToScreen(vpm, vp, {0, 2 + std::tan(glm::radians(30.0f)) * 10.0f, 0});
  EXPECT_NEAR(top.y, 600.0f, 0.05f);
  // Camera-right is world +x here.
  EXPECT_GT(WorldToScreen(vpm, vp, {1, 2, 0}).x, 400.0f);
  // Behind the camera: negative depth and the point mirrored through the centre.
  const glm::vec3 behind = WorldToScreen(vpm, vp, {1, 3, 20});
  // The point lies 10 units behind the eye, one to the right and one above its axis. Dividing by a
  // negative w flips both offsets, so x and y alone look like an ordinary point on screen; only
  // the sign of z tells them apart.
  EXPECT_LT(behind.z, 0.0f);
  EXPECT_LT(behind.x, 400.0f);
  EXPECT_LT(behind.y, 300.0f);
  EXPECT_NEAR(glm::length(CameraPosition(view) - glm::vec3(0, 2, 10)), 0.0f, 1e-4f);
}

TEST(Environment, PresetsDifferAndMatchTheirMaterial) {
  const SkyMaterial all[] = {SkyMaterial::Sunny, SkyMaterial::Sunset, SkyMaterial::Night, SkyMaterial::Cloudy};
  for (SkyMaterial s : all) {
    EXPECT_EQ(SkyPreset(s).sky, s);
    // The lookup gives an optional, so this fails both for a wrong material and for a name that is
    // not found.
    EXPECT_EQ(SkyMaterialFromName(SkyMaterialName(s)), s);
  }
  EXPECT_GT(SkyPreset(SkyMaterial::Sunny).keyLightIntensity, SkyPreset(SkyMaterial::Night).keyLightIntensity);
  const glm::vec3 sunset = SkyPreset(SkyMaterial::Sunset).fogColour;
  EXPECT_GT(sunset.r, sunset.b) << "sunset fog is warm";
  EXPECT_FALSE(SkyMaterialFromName("Rain").has_value());
}

// Holds the atlas for the whole suite, so the fonts are read and baked once and not per test. The
// tests must leave it unchanged, since later ones compare against it.
class Fonts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { atlas_ = FontAtlas::LoadSystemFonts(); }
  static void TearDownTestSuite() { atlas_.reset(); }
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, which is why the tests dereference atlas_
    // without checking it.
    if (!atlas_) GTEST_SKIP() << "DejaVu fonts are not installed (fonts-dejavu-core)";
  }
  static std::unique_ptr<FontAtlas> atlas_;
};
std::unique_ptr<FontAtlas> Fonts::atlas_;

TEST_F(Fonts, MeasureGrowsWithTextAndScalesWithSize) {
  const TextMetrics one = atlas_->Measure("Shoot", 20.0f);
  const TextMetrics two = atlas_->Measure("Shoot Shoot", 20.0f);
  const TextMetrics big = atlas_->Measure("Shoot", 40.0f);
  EXPECT_GT(one.width, 20.0f);
  // Two words and the space between them, so strictly more than twice one word.
  EXPECT_GT(two.width, one.width * 2.0f);
  EXPECT_NEAR(big.width, one.width * 2.0f, 0.5f);
  EXPECT_NEAR(big.ascent, one.ascent * 2.0f, 0.1f);
  EXPECT_GT(one.ascent, one.descent);
  EXPECT_GT(atlas_->Measure("Shoot", 20.0f, FontWeight::Bold).width, one.width) << "bold is wider";
  EXPECT_EQ(atlas_->Measure("", 20.0f).width, 0.0f);
  EXPECT_EQ(atlas_->Measure("Shoot", 0.0f).width, 0.0f);
}

TEST_F(Fonts, LineBreaksAddLinesBelowTheFirstBaseline) {
  const TextMetrics one = atlas_->Measure("Game", 30.0f);
  const TextMetrics three = atlas_->Measure("Game\nOver\n!", 30.0f);
  EXPECT_EQ(three.lines, 3);
  EXPECT_NEAR(three.ascent, one.ascent, 1e-3f);
  // Ascent and descent are both taken from the first baseline: extra lines leave the ascent alone
  // and add one line height each to the descent.
  EXPECT_NEAR(three.descent, one.descent + 2.0f * one.lineHeight, 1e-3f);
  std::vector<GlyphQuad> quads;
  atlas_->Layout("A\nB", {0, 100}, 30.0f, FontWeight::Regular, TextAlign::Left, quads);
  // The line break takes no quad of its own.
  ASSERT_EQ(quads.size(), 2u);
  // Y grows upward, so the first line has the larger y. Both letters stand on their baselines,
  // which makes their lower edges one line height apart.
  EXPECT_NEAR(quads[0].min.y - quads[1].min.y, one.lineHeight, 1.0f);
}

TEST_F(Fonts, LayoutStaysInsideTheMeasuredBoxForEachAlignment) {
  const std::string text = "Blue scored! 3:59";
  const TextMetrics m = atlas_->Measure(text, 24.0f);
  const glm::vec2 anchor(300.0f, 200.0f);
  for (TextAlign align : {TextAlign::Left, TextAlign::Center, TextAlign::Right}) {
    std::vector<GlyphQuad> quads;
    atlas_->Layout(text, anchor, 24.0f, FontWeight::Regular, align, quads);
    ASSERT_FALSE(quads.empty());
    // The anchor is the left end, the middle or the right end of the line. For a width of 180 and
    // the anchor at 300, the text starts at 300, 210 or 120.
    const float left = align == TextAlign::Left     ? anchor.x
                       : align == TextAlign::Center ? anchor.x - m.width / 2
                                                    : anchor.x - m.width;
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const GlyphQuad& q : quads) {
      minX = std::min(minX, q.min.x);
      maxX = std::max(maxX, q.max.x);
      minY = std::min(minY, q.min.y);
      maxY = std::max(maxY, q.max.y);
      EXPECT_LT(q.uvMin.x, q.uvMax.x);
      EXPECT_LT(q.uvMin.y, q.uvMax.y);
    }
    // Quads carry a few pixels of distance padding round each glyph.
    const float pad = 4.0f;
    EXPECT_GE(minX, left - pad);
    EXPECT_LE(maxX, left + m.width + pad);
    EXPECT_GE(minY, anchor.y - m.descent - pad);
    EXPECT_LE(maxY, anchor.y + m.ascent + pad);
  }
}

TEST_F(Fonts, MissingGlyphsAndBrokenUtf8DrawAsQuestionMarks) {
  const float question = atlas_->Measure("?", 20.0f).width;
  // Three bytes, but one character: it must measure as one question mark, not three.
  EXPECT_NEAR(atlas_->Measure("\xE4\xB8\xAD", 20.0f).width, question, 1e-3f) << "a CJK character the atlas lacks";
  EXPECT_NEAR(atlas_->Measure("\xFF", 20.0f).width, question, 1e-3f) << "a byte that is not UTF-8";
  // 0xC3 opens a two-byte sequence and the text ends there, so the decoder must not read on for
  // the second byte.
  EXPECT_NEAR(atlas_->Measure("\xC3", 20.0f).width, question, 1e-3f) << "a cut-off sequence";
  EXPECT_GT(atlas_->Measure("Jos\xC3\xA9 \xC5\x81ukasz", 20.0f).width, 0.0f);
  EXPECT_NE(atlas_->Measure("\xC3\xA9", 20.0f).width, question) << "Latin-1 letters are baked";
}

/// The sum of the atlas's texels under the one glyph of `text`.
long GlyphInk(const FontAtlas& atlas, std::string_view text) {
  std::vector<GlyphQuad> quads;
  atlas.Layout(text, {0, 0}, 32.0f, FontWeight::Regular, TextAlign::Left, quads);
  // A text that does not give exactly one quad has no single glyph to sum; -1 keeps that apart
  // from a glyph whose texels are still blank, which sums to 0.
  if (quads.size() != 1) return -1;
  const int w = atlas.AtlasWidth(), h = atlas.AtlasHeight();
  long ink = 0;
  // Texture coordinates are fractions of the atlas, so multiplying by its size gives texels. The
  // upper ends are excluded.
  for (int y = static_cast<int>(quads[0].uvMin.y * h); y < static_cast<int>(quads[0].uvMax.y * h); ++y)
    for (int x = static_cast<int>(quads[0].uvMin.x * w); x < static_cast<int>(quads[0].uvMax.x * w); ++x)
      ink += atlas.AtlasPixels()[static_cast<std::size_t>(y) * w + x];
  return ink;
}

TEST_F(Fonts, GlyphsBakedLaterEndAsTheAtlasBakedAtOnce) {
  auto later = FontAtlas::LoadSystemFonts(GlyphBaking::AsciiFirst);
  ASSERT_NE(later, nullptr);
  ASSERT_EQ(later->AtlasHeight(), atlas_->AtlasHeight());
  std::vector<GlyphQuad> a, b;
  // The literal is split because a hex escape takes in every hex digit after it, and the "a" of
  // "and" would be read as part of \x91.
  atlas_->Layout(
      "Zo\xC3\xAB \xC3\x91"
      "and\xC3\xBA \xE2\x86\x92",
      {5, 7}, 20.0f, FontWeight::Bold, TextAlign::Center, a);
  later->Layout(
      "Zo\xC3\xAB \xC3\x91"
      "and\xC3\xBA \xE2\x86\x92",
      {5, 7}, 20.0f, FontWeight::Bold, TextAlign::Center, b);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].min, b[i].min) << i;
    EXPECT_EQ(a[i].uvMax, b[i].uvMax) << i << ": laid out where the atlas baked at once has it";
  }
  // Layout already gives final positions and texture coordinates while the texels are still to
  // come, so quads laid out early stay valid after baking.
  EXPECT_FALSE(later->Complete());
  EXPECT_EQ(GlyphInk(*later, "A"), GlyphInk(*atlas_, "A")) << "ASCII is there at once";
  EXPECT_EQ(GlyphInk(*later, "\xC3\xA9"), 0) << "an accented letter comes later";
  EXPECT_GT(GlyphInk(*atlas_, "\xC3\xA9"), 0);
  int rounds = 0;
  while (later->BakeMore(48) > 0) ++rounds;
  // More than one round shows that a call does only part of the work; a single call that baked
  // everything would fail here.
  EXPECT_GT(rounds, 1);
  EXPECT_TRUE(later->Complete());
  EXPECT_EQ(later->BakeMore(48), 0);
  EXPECT_TRUE(later->AtlasPixels() == atlas_->AtlasPixels()) << "the same atlas, texel for texel";
}

TEST(FontFiles, MissingFontFileIsLoggedAndGivesNoAtlas) {
  // Must be in place before Load runs, or the message would not be captured.
  LogCapture capture;
  EXPECT_EQ(FontAtlas::Load("/nonexistent/Regular.ttf", "/nonexistent/Bold.ttf"), nullptr);
  EXPECT_TRUE(capture.ContainsPrefix("Renderer: font file missing"));
  // Unlike the path above, this one can exist and be read, so the failure comes from parsing its
  // contents.
  EXPECT_EQ(FontAtlas::Load("/etc/hostname", "/etc/hostname"), nullptr) << "a file that is not a font";
  EXPECT_EQ(FontAtlas::FindSystemFont("NoSuchFont.ttf"), "");
}

}  // namespace
}  // namespace zf::render
