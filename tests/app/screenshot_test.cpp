// The rendered game, checked by properties of its pictures: what a player must see in the
// menu, during a match, after a goal and on the result screen, and the four sky presets.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ball/ball.h"
#include "engine/camera.h"
#include "engine/ui.h"
#include "match/game_controller.h"
#include "runner/desktop_app.h"
#include "runner/screenshot.h"
#include "runtime/render/image.h"
#include "ui/promotion_manager.h"
#include "ui/result.h"

// Mesa keeps allocations of its own until the process ends; they are not the game's leaks.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace zf {
namespace {

using Pixel = glm::vec3;
using PixelTest = std::function<bool(const Pixel&)>;

// A pixel in UI coordinates (origin bottom-left), channels 0..1.
Pixel At(const render::Image& img, int x, int y) {
  // Image rows run from the top down while UI rows run from the bottom up, hence the flip: in a
  // picture 720 high, y = 0 reads row 719. The position is not checked here; CountIn clamps it
  // before calling.
  const glm::u8vec4 p = img.Pixel(x, img.height - 1 - y);
  return Pixel(p.r, p.g, p.b) / 255.0f;
}

// Pixels of a screen rectangle (UI coordinates) that pass a test, and the rectangle's size.
struct Count {
  int hits = 0;
  int total = 0;
  // An empty rectangle gives 0 instead of a division by zero. A check that asks for more than some
  // share then fails on it, but one that asks for less passes, so an upper bound needs a lower
  // bound or a size check beside it.
  float share() const { return total ? static_cast<float>(hits) / static_cast<float>(total) : 0.0f; }
};

// Edges are cut to whole pixels and the upper ones are left out: x from 10.7 to 20.2 visits
// columns 10 to 19. Parts outside the picture are dropped, and a rectangle wholly outside gives a
// total of 0. The test is called exactly once per visited pixel, which Mean relies on.
Count CountIn(const render::Image& img, const ScreenRect& r, const PixelTest& test) {
  Count c;
  const int x0 = std::max(0, static_cast<int>(r.min.x)), x1 = std::min(img.width, static_cast<int>(r.max.x));
  const int y0 = std::max(0, static_cast<int>(r.min.y)), y1 = std::min(img.height, static_cast<int>(r.max.y));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      ++c.total;
      if (test(At(img, x, y))) ++c.hits;
    }
  return c;
}

ScreenRect Whole(const render::Image& img) { return {{0.0f, 0.0f}, {float(img.width), float(img.height)}}; }

// Green is compared with the other channels by ratio, so shaded grass still counts, and the floor
// of 0.15 keeps near-black pixels out. For example (0.2, 0.3, 0.1) passes: 0.3 is above 0.23,
// 0.115 and 0.15.
bool Grass(const Pixel& p) { return p.g > p.r * 1.15f && p.g > p.b * 1.15f && p.g > 0.15f; }
bool White(const Pixel& p) { return p.r > 0.78f && p.g > 0.78f && p.b > 0.78f; }
// Judged by the brightest channel, so a dark but strongly coloured pixel is not black: (0.05, 0.3,
// 0.05) fails.
bool Black(const Pixel& p) { return std::max({p.r, p.g, p.b}) < 0.16f; }
bool KitRed(const Pixel& p) { return p.r > 0.35f && p.r > 2.2f * p.g && p.r > 2.2f * p.b; }
// The bound against green is looser than the one against red, so a blue leaning to cyan still
// counts: (0.2, 0.3, 0.6) passes, as 0.6 is above both 0.4 and 0.48.
bool KitBlue(const Pixel& p) { return p.b > 0.35f && p.b > 2.0f * p.r && p.b > 1.6f * p.g; }
// A yellow to orange tone. The upper bounds on green and blue keep white out.
bool Accent(const Pixel& p) { return p.r > 0.8f && p.g > 0.55f && p.g < 0.9f && p.b < 0.4f; }

// The weights sum to 1, so a grey pixel's luminance equals its channel value and the limits in the
// tests can be read on the same 0 to 1 scale.
float Luminance(const Pixel& p) { return 0.2126f * p.r + 0.7152f * p.g + 0.0722f * p.b; }

// Uses CountIn only to walk the clamped rectangle: the lambda collects the sum and its answer is
// ignored. An empty rectangle gives black.
Pixel Mean(const render::Image& img, const ScreenRect& r) {
  Pixel sum(0.0f);
  int n = 0;
  CountIn(img, r, [&](const Pixel& p) {
    sum += p;
    ++n;
    return false;
  });
  return n ? sum / static_cast<float>(n) : sum;
}

// A missing object, or one without a RectTransform, gives a default rectangle instead of a crash,
// so a renamed object shows up in the caller's own checks.
ScreenRect RectOf(World& world, const char* name) {
  GameObject* o = world.Find(name);
  const auto* rt = o ? o->GetComponent<RectTransform>() : nullptr;
  return rt ? rt->GetScreenRect() : ScreenRect{};
}

// One session per view for the whole suite: booting and playing to the moment is the slow part.
std::unique_ptr<ScreenshotSession> Open(const std::string& view, std::string& skip) {
  // There are three outcomes: a session at its moment, null with skip filled in, or null with a
  // failure already recorded. Callers must look at skip before the pointer, or a machine without
  // OpenGL would count as a failure.
  ScreenshotOptions o;
  o.view = view;
  o.seed = 3;
  std::string error;
  auto s = ScreenshotSession::Create(o, error);
  if (!s) {
    // Only the word "OpenGL" in the error separates a skip from a failure, so rewording that
    // message changes the outcome of these tests.
    if (error.find("OpenGL") != std::string::npos) {
      skip = "no OpenGL 3.3 context can be created on this machine";
      return nullptr;
    }
    // ADD_FAILURE is used because gtest's fatal assertions need a function that returns void.
    ADD_FAILURE() << "the " << view << " session did not start: " << error;
    return nullptr;
  }
  if (!s->Advance(error)) {
    ADD_FAILURE() << "the " << view << " moment was not reached: " << error;
    return nullptr;
  }
  return s;
}

// Every test of this fixture draws the same session, opened once for the suite. Layers are reset
// around each test, but changes to the world itself are not undone: a test that makes them must
// put them back.
class MatchPicture : public ::testing::Test {
 protected:
  // The raw static pointer owns the session from here until TearDownTestSuite deletes it. It stays
  // null after a skip or a failed start.
  static void SetUpTestSuite() { session_ = Open("match", skip_).release(); }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  void SetUp() override {
    // The skip comes first because it leaves the session null too. Stopping here also keeps the
    // test body from running, which is what lets S() dereference the pointer unchecked.
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_NE(session_, nullptr);
    session_->worldRenderer().SetLayers({});
  }
  void TearDown() override {
    // gtest calls TearDown even when SetUp skipped or failed, so the session may be null here.
    if (session_) session_->worldRenderer().SetLayers({});
  }
  // The layers stay as set after the call, so a later plain Render in the same test would use them
  // too.
  static render::Image RenderWith(const desktop::WorldLayers& layers) {
    session_->worldRenderer().SetLayers(layers);
    return session_->Render();
  }
  static ScreenshotSession& S() { return *session_; }
  static ScreenshotSession* session_;
  static std::string skip_;
};
ScreenshotSession* MatchPicture::session_ = nullptr;
std::string MatchPicture::skip_;

TEST_F(MatchPicture, PitchFillsTheLowerHalf) {
  const render::Image img = S().Render();
  // The rectangles below are written in pixels of this size, so another size ends the test.
  ASSERT_EQ(img.width, 1280);
  ASSERT_EQ(img.height, 720);
  const Count grass = CountIn(img, {{0.0f, 0.0f}, {1280.0f, 360.0f}}, Grass);
  EXPECT_GT(grass.share(), 0.45f) << "the lower half shows the pitch";
  const Count top = CountIn(img, {{0.0f, 600.0f}, {1280.0f, 720.0f}}, Grass);
  EXPECT_LT(top.share(), 0.2f) << "the sky and the stands above it";
}

TEST_F(MatchPicture, BothKitsShowOnTheAvatars) {
  desktop::WorldLayers scene;
  scene.ui = scene.labels = scene.effects = false;
  const render::Image with = RenderWith(scene);
  EXPECT_EQ(S().worldRenderer().stats().avatars, 10) << "five against five";
  scene.avatars = false;
  const render::Image without = RenderWith(scene);
  // Only the avatars (and their shadows) differ between the two: the crowd's shirts do not count.
  int red = 0, blue = 0, changed = 0;
  for (int y = 0; y < with.height; ++y)
    for (int x = 0; x < with.width; ++x) {
      const Pixel a = At(with, x, y), b = At(without, x, y);
      // This is the distance between the two colours: a change of 0.03 in every channel gives
      // about 0.052 and is ignored, 0.04 gives about 0.069 and counts.
      if (glm::length(a - b) < 0.06f) continue;
      ++changed;
      // The colour is read from the picture with avatars; each true test adds 1.
      red += KitRed(a);
      blue += KitBlue(a);
    }
  EXPECT_GT(changed, 2000) << "avatars are drawn";
  EXPECT_GT(red, 60) << "red kits";
  EXPECT_GT(blue, 60) << "blue kits";
}

TEST_F(MatchPicture, BallIsDrawnWhereTheCameraProjectsIt) {
  auto* ball = S().world().FindObjectOfType<Ball>();
  const Camera* camera = Camera::main(S().world());
  ASSERT_TRUE(ball && camera);
  const Vector3 centre = ball->transform().position();
  const Vector3 screen = camera->WorldToScreenPoint(centre);
  ASSERT_GT(screen.z, 1.0f) << "the ball is in front of the camera";
  ASSERT_TRUE(screen.x > 20 && screen.x < 1260 && screen.y > 20 && screen.y < 700) << "the ball is in view";
  // Its radius on screen: the projection of a point on its rim.
  const Vector3 rim = camera->WorldToScreenPoint(centre + camera->transform().right() * BallBodyDef{}.radius);
  // The rim point lies sideways as the camera sees it, so its distance from the centre on screen
  // is the radius in pixels. The floor of 3 keeps enough pixels to count when the ball is far
  // away.
  const float r = std::max(3.0f, glm::length(Vector2(rim) - Vector2(screen)));

  desktop::WorldLayers scene;
  // Avatars are hidden so that none can cover the ball or add dark pixels of its own.
  scene.avatars = scene.ui = scene.labels = scene.effects = false;
  const render::Image img = RenderWith(scene);
  // A square with a half side of 0.7 r has its corners 0.99 r from the centre, so it stays just
  // within the ball's outline.
  const ScreenRect disc{Vector2(screen) - Vector2(r * 0.7f), Vector2(screen) + Vector2(r * 0.7f)};
  // The white patches may be in the ball's own shadow: light and colourless, not green.
  const auto hexagon = [](const Pixel& p) {
    return std::min({p.r, p.g, p.b}) > 0.3f && std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) < 0.12f;
  };
  EXPECT_GT(CountIn(img, disc, hexagon).share(), 0.15f) << "white patches at " << screen.x << "," << screen.y;
  EXPECT_GT(CountIn(img, disc, Black).share(), 0.04f) << "black patches at " << screen.x << "," << screen.y;
  // Beside it, on the grass, there is no black: the patches are the ball's.
  const float side = screen.x < 640 ? 6.0f * r : -6.0f * r;
  const ScreenRect beside{disc.min + Vector2(side, 0.0f), disc.max + Vector2(side, 0.0f)};
  EXPECT_LT(CountIn(img, beside, Black).share(), 0.02f);
}

TEST_F(MatchPicture, HudShowsTheClockAndScoreBoards) {
  const render::Image img = S().Render();
  const ScreenRect clock = RectOf(S().world(), "GameTime");
  ASSERT_GT(clock.size().x, 10.0f);
  const Count ink = CountIn(img, clock, White);
  EXPECT_GT(ink.share(), 0.04f) << "the clock's digits";
  // Both bounds are needed: the lower one fails if nothing is drawn, the upper one if the whole
  // area is filled.
  EXPECT_LT(ink.share(), 0.6f) << "digits, not a white block";
  EXPECT_GT(CountIn(img, RectOf(S().world(), "RedBoard"), KitRed).share(), 0.5f);
  EXPECT_GT(CountIn(img, RectOf(S().world(), "BlueBoard"), KitBlue).share(), 0.5f);
  EXPECT_GT(S().worldRenderer().stats().texts, 5);
}

TEST_F(MatchPicture, FourSkyPresetsLookClearlyDifferentAndNightIsDarkest) {
  auto* sky = RenderSettings::Current(S().world());
  Light* light = S().world().FindObjectOfType<Light>();
  ASSERT_TRUE(sky && light);
  // Night must stay at index 2, since the darkness check at the end picks it by position.
  const SkyPreset presets[] = {SUNNY_PRESET, SUNSET_PRESET, NIGHT_PRESET, CLOUDY_PRESET};
  desktop::WorldLayers scene;
  scene.ui = scene.labels = false;
  Pixel mean[4];
  for (int i = 0; i < 4; ++i) {
    // As the preset switch leaves the scene: the material, its fog and the key light's intensity.
    sky->skyMaterial = presets[i].material;
    sky->fogColor = ToColor(presets[i].fog);
    light->intensity = presets[i].intensity;
    const render::Image img = RenderWith(scene);
    // The mean covers the top 240 rows only, which keeps most of the pitch out of the comparison.
    mean[i] = Mean(img, {{0.0f, 480.0f}, {1280.0f, 720.0f}});
  }
  // The session is shared, so the sunny values go back before the checks, for whichever test comes
  // next.
  sky->skyMaterial = SUNNY_PRESET.material;
  sky->fogColor = ToColor(SUNNY_PRESET.fog);
  light->intensity = SUNNY_PRESET.intensity;
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) {
      // The differences of the three channels are added up: two skies 0.05 apart in each give 0.15
      // and pass.
      const Pixel d = glm::abs(mean[a] - mean[b]);
      EXPECT_GT(d.r + d.g + d.b, 0.12f) << presets[a].material << " and " << presets[b].material;
    }
  for (int i : {0, 1, 3})
    EXPECT_LT(Luminance(mean[2]), Luminance(mean[i]) - 0.05f) << "night is darker than " << presets[i].material;
}

TEST(MenuPicture, TitleAndBotMatchControlAreDrawn) {
  std::string skip;
  auto s = Open("menu", skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(s);
  const render::Image img = s->Render();
  const ScreenRect title = RectOf(s->world(), "Title");
  const Count letters = CountIn(img, title, Accent);
  EXPECT_GT(letters.share(), 0.12f) << "the title's letters";
  EXPECT_LT(letters.share(), 0.8f);
  const ScreenRect button = RectOf(s->world(), "BotMatchButton");
  EXPECT_GT(CountIn(img, button, [](const Pixel& p) { return p.b > 0.7f && p.r < 0.3f; }).share(), 0.5f);
  EXPECT_GT(CountIn(img, button, White).share(), 0.03f) << "the button's label";
  EXPECT_TRUE(s->worldRenderer().stats().camera) << "the menu's stage camera";
  EXPECT_EQ(s->worldRenderer().stats().avatars, 1) << "the user's character on its turntable";
}

TEST(GoalPicture, TheGoalIsAnnounced) {
  std::string skip;
  auto s = Open("goal", skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(s);
  const auto* gc = s->world().FindObjectOfType<GameController>();
  ASSERT_TRUE(gc);
  EXPECT_EQ(gc->redScore + gc->blueScore, 1);
  const render::Image img = s->Render();
  GameObject* holder = s->world().Find("Notifications");
  ASSERT_TRUE(holder);
  // Fatal, because GetChild(0) below needs the child to exist.
  ASSERT_EQ(holder->childCount(), 1) << "one notification";
  const auto* rt = holder->GetChild(0)->GetComponent<RectTransform>();
  ASSERT_TRUE(rt);
  EXPECT_GT(CountIn(img, rt->GetScreenRect(), White).share(), 0.03f) << "\"... scored!\"";
  EXPECT_GT(s->worldRenderer().stats().particles, 50) << "the goal's confetti and fireworks";
}

TEST(ResultPicture, ShowsTheFinalScoreAndEachSidesRows) {
  std::string skip;
  auto s = Open("result", skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(s);
  const render::Image img = s->Render();
  World& w = s->world();
  EXPECT_GT(CountIn(img, RectOf(w, "RedHeader"), KitRed).share(), 0.4f);
  EXPECT_GT(CountIn(img, RectOf(w, "BlueHeader"), KitBlue).share(), 0.4f);
  for (const char* team : {"Red", "Blue"}) {
    auto* result = w.FindObjectOfType<Result>();
    ASSERT_TRUE(result);
    GameObject* holder = std::string(team) == "Red" ? result->redTeamHolder.get() : result->blueTeamHolder.get();
    ASSERT_TRUE(holder) << team;
    EXPECT_GE(holder->childCount(), 5) << team << " lists its players";
    int drawn = 0;
    for (GameObject* row : holder->children()) {
      GameObject* name = row->FindChild("Username");
      const auto* rt = name ? name->GetComponent<RectTransform>() : nullptr;
      // Rows without a name object are passed over, and one readable name per side is enough.
      if (rt && CountIn(img, rt->GetScreenRect(), White).share() > 0.03f) ++drawn;
    }
    EXPECT_GE(drawn, 1) << team << ": user names are drawn in the rows";
  }
  EXPECT_GT(CountIn(img, RectOf(w, "ContinueButton"), White).share(), 0.03f) << "the continue control";
  EXPECT_GT(CountIn(img, RectOf(w, "PlayAgainButton"), White).share(), 0.03f) << "Play again beside it";
  EXPECT_LT(Luminance(Mean(img, Whole(img))), 0.3f) << "the match is shaded behind the result";
  // "Full Time" is read on the result's own ground: the match's scoreboard (its red and blue
  // boxes at the top) does not show through or over it.
  const Count kits = CountIn(img, RectOf(w, "Title"), [](const Pixel& p) { return KitRed(p) || KitBlue(p); });
  EXPECT_LT(kits.share(), 0.01f) << "the scoreboard shows in the title";
  // This lower bound also backs the check before it, which an empty title rectangle would pass.
  EXPECT_GT(CountIn(img, RectOf(w, "Title"), White).share(), 0.05f) << "the title is drawn";
  // The figures are drawn under the rows, with their names.
  EXPECT_GT(CountIn(img, RectOf(w, "Figure0Name"), [](const Pixel& p) { return Luminance(p) > 0.4f; }).share(), 0.02f);
  GameObject* lastRow = w.FindObjectOfType<Result>()->redTeamHolder->children().back();
  const ScreenRect row = lastRow->GetComponent<RectTransform>()->GetScreenRect();
  // UI y grows upward, so the top of the figure's name must lie below the bottom of the last row,
  // with one pixel allowed for rounding.
  EXPECT_LT(RectOf(w, "Figure0Name").max.y, row.min.y + 1.0f) << "the figures run into the last row";
}

TEST(ScreenshotCommand, WritesThePictureOrSaysWhyNot) {
  DesktopOptions d;
  d.screenshotView = "menu";
  d.screenshotFrames = 1;
  const auto path =
      std::filesystem::temp_directory_path() / ("zf_app_test_menu_" + std::to_string(::getpid()) + ".png");
  // A file left from an earlier run would otherwise pass for this run's picture.
  std::filesystem::remove(path);
  d.screenshotPath = path.string();
  HeadlessOptions h;
  const int rc = RunDesktop(d, h);
  if (rc != 0 && !std::filesystem::exists(path)) {
    // Either no GL here, or a real failure: tell them apart with a window of our own.
    std::string skip;
    // If the probe opens, or fails for another reason than OpenGL, skip stays empty and the
    // assertion on rc below reports the failure.
    auto probe = Open("menu", skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
  }
  ASSERT_EQ(rc, 0);
  const auto picture = render::LoadImageFile(path.string());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 1280);
  EXPECT_EQ(picture->height, 720);
  std::filesystem::remove(path);

  d.screenshotPath = "/nonexistent-folder/shot.png";
  EXPECT_EQ(RunDesktop(d, h), 1);
  // The path is writable again and its file was removed above, so the last check shows that a
  // refused view leaves no picture behind.
  d.screenshotPath = path.string();
  d.screenshotView = "garden";
  EXPECT_EQ(RunDesktop(d, h), 1) << "an unknown view is refused";
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace zf
