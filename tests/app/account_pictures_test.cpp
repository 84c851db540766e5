// The account's views as a player sees them, on the screenshot mode's sample account: the
// closet shows the character beside the item cards, the leaderboard its rows with their flags,
// the profile page the account's figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "backend/closet.h"
#include "backend/leaderboard.h"
#include "engine/ui.h"
#include "runner/screenshot.h"
#include "runtime/render/image.h"

namespace zf {
namespace {

using Pixel = glm::vec3;

// Screen y runs opposite to the image's row index, so the row is turned over: in an image 720
// high, y = 0 reads row 719.
Pixel At(const render::Image& img, int x, int y) {
  const glm::u8vec4 p = img.Pixel(x, img.height - 1 - y);
  return Pixel(p.r, p.g, p.b) / 255.0f;
}

template <class Test>
float Share(const render::Image& img, const ScreenRect& r, Test test) {
  int hits = 0, total = 0;
  for (int y = std::max(0, int(r.min.y)); y < std::min(img.height, int(r.max.y)); ++y)
    for (int x = std::max(0, int(r.min.x)); x < std::min(img.width, int(r.max.x)); ++x) {
      ++total;
      hits += test(At(img, x, y));
    }
  // A rectangle that is empty or wholly outside the image gives 0 instead of a division by zero.
  return total ? float(hits) / float(total) : 0.0f;
}

bool White(const Pixel& p) { return p.r > 0.8f && p.g > 0.8f && p.b > 0.8f; }
// A distance of 0.12 is about 30 of 255 steps in a single channel, which leaves room for blending
// and rounding.
bool Near(const Pixel& p, const Pixel& q) { return glm::length(p - q) < 0.12f; }

// An object without a RectTransform gives a default rectangle, so no null pointer is followed.
ScreenRect RectOf(const GameObject& o) {
  const auto* rt = o.GetComponent<RectTransform>();
  return rt ? rt->GetScreenRect() : ScreenRect{};
}

/// A session driven to an account view, or a skip reason when there is no OpenGL here.
std::unique_ptr<ScreenshotSession> Open(const std::string& view, std::string& skip) {
  // Ends in one of three ways: a session, null with skip filled in, or null with a failure already
  // recorded. Callers therefore look at skip first and only then assert the pointer.
  ScreenshotOptions o;
  o.view = view;
  std::string error;
  auto s = ScreenshotSession::Create(o, error);
  if (!s) {
    // Only the word OpenGL in the error tells a machine without graphics from a real failure to
    // start.
    if (error.find("OpenGL") != std::string::npos)
      skip = "no OpenGL 3.3 context can be created on this machine";
    else
      ADD_FAILURE() << "the " << view << " session did not start: " << error;
    return nullptr;
  }
  if (!s->Advance(error)) {
    ADD_FAILURE() << view << ": " << error;
    return nullptr;
  }
  return s;
}

TEST(ClosetPicture, TheCharacterStandsBesideTheCardsOfTheHairTab) {
  std::string skip;
  auto s = Open("closet", skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(s);
  const render::Image full = s->Render();
  // The same moment is drawn again without avatars, so the pixels that differ between the two
  // pictures are the character's.
  desktop::WorldLayers noAvatars;
  noAvatars.avatars = false;
  s->worldRenderer().SetLayers(noAvatars);
  const render::Image bare = s->Render();
  // Puts the default layers back after the second picture.
  s->worldRenderer().SetLayers({});
  // Changed pixels are counted by half of the screen; the middle column itself goes to the left.
  int right = 0, left = 0;
  for (int y = 0; y < full.height; ++y)
    for (int x = 0; x < full.width; ++x)
      if (glm::length(At(full, x, y) - At(bare, x, y)) > 0.06f) (x > full.width / 2 ? right : left)++;
  EXPECT_GT(right, 20000) << "the character, close up, on the right";
  EXPECT_EQ(left, 0) << "nothing of it under the cards";

  auto* content = s->world().FindObjectOfType<ClosetContent>();
  ASSERT_NE(content, nullptr);
  const auto cards = content->contentHolder->children();
  ASSERT_EQ(cards.size(), 5u) << "the five hair variants";
  for (GameObject* card : cards) {
    const ScreenRect name = RectOf(*card->FindChild("Content/ItemName"));
    // The name must end left of the middle, the half where no pixel of the character was found.
    EXPECT_LT(name.max.x, full.width / 2.0f);
    EXPECT_GT(Share(full, name, White), 0.03f) << "the item's name is written";
  }
}

TEST(LeaderboardPicture, RowsShowTheirFlagsAndTheUsersRowStandsOut) {
  std::string skip;
  auto s = Open("leaderboard", skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(s);
  const render::Image img = s->Render();
  auto* board = s->world().FindObjectOfType<Leaderboard>();
  ASSERT_NE(board, nullptr);
  const ScreenRect view = RectOf(board->scrollRect[0]->gameObject());
  int visible = 0;
  for (GameObject* row : board->contentHolder[0]->children()) {
    const ScreenRect r = RectOf(*row);
    // A row that is only partly inside the list is skipped too, since its name or flag may be cut
    // off.
    if (r.min.y < view.min.y || r.max.y > view.max.y) continue;  // scrolled out of the list
    ++visible;
    const std::string name = row->FindChild("Username")->GetComponent<Text>()->text;
    SCOPED_TRACE(name);
    EXPECT_GT(Share(img, RectOf(*row->FindChild("Username")), White), 0.004f) << "the name is written";
    const auto* flag = row->FindChild("Country")->GetComponent<Image>();
    ASSERT_FALSE(flag->pixels.empty());
    // The flag's own top-left colour is drawn where the flag is.
    const ScreenRect f = RectOf(flag->gameObject());
    // The first three bytes of the flag's pixels are its first pixel's red, green and blue.
    const Pixel corner = Pixel(flag->pixels[0], flag->pixels[1], flag->pixels[2]) / 255.0f;
    // Looks in the top-left quarter of the flag's width and height, one pixel in from the edge. A
    // single matching pixel is enough.
    EXPECT_GT(
        Share(img, {f.min + Vector2(1), f.min + (f.size() * 0.25f)}, [&](const Pixel& p) { return Near(p, corner); }),
        0.0f);
    // Taken 6 pixels in from the row's left edge at half its height, to read the row's own
    // background.
    const Pixel bottomLeftRowColour = At(img, int(r.min.x + 6), int(r.center().y));
    if (name == "Zanfarian") {
      EXPECT_TRUE(Near(bottomLeftRowColour, Pixel(board->playerItemColor))) << "the user's own colour";
    }
  }
  // Without this the loop could skip every row and the test would pass with nothing checked.
  EXPECT_GE(visible, 4);
  // The expected scroll position is 1 - 3/12 = 0.75.
  EXPECT_NEAR(board->scrollRect[0]->normalizedPosition.y, 1.0f - 3.0f / 12.0f, 1e-4f);
}

TEST(ProfilePicture, ThePageShowsTheAccount) {
  std::string skip;
  auto s = Open("profile", skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(s);
  const render::Image img = s->Render();
  for (const char* label : {"ProfileUsername", "ProfileLevel", "ProfileGoals", "ProfileCoins"}) {
    GameObject* o = s->world().Find(label);
    ASSERT_NE(o, nullptr) << label;
    // Thin letters fill little of their rectangle, so a small share of white already shows that
    // something is written.
    EXPECT_GT(Share(img, RectOf(*o), White), 0.002f) << label;
  }
  // White pixels cannot tell which text is drawn, so the exact values are read from the
  // components.
  EXPECT_EQ(s->world().Find("ProfileUsername")->GetComponent<Text>()->text, "Zanfarian");
  EXPECT_EQ(s->world().Find("ProfileLevel")->GetComponent<Text>()->text, "7");
}

}  // namespace
}  // namespace zf
