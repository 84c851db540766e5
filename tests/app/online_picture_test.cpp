// The rendered online pictures: the created room's page with both team lists, and an online
// match with a remote avatar of the other side in front of the user. A scripted room plays the
// server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/ui.h"
#include "online/network_manager.h"
#include "runner/screenshot.h"
#include "runtime/desktop/world_renderer.h"
#include "runtime/render/image.h"
#include "support/fake_room.h"
#include "ui/view_controller.h"

namespace zf {
namespace {

using test::FakeRoom;
using test::FakeRoomClientFactory;
using test::NetPlayerEntry;
using test::V;

// UI rows count from the bottom and image rows from the top, so y is flipped: in a picture 720
// rows high, y = 0 reads image row 719. Channels go from 0..255 to 0..1.
glm::vec3 At(const render::Image& img, int x, int y) {
  const glm::u8vec4 p = img.Pixel(x, img.height - 1 - y);
  return glm::vec3(p.r, p.g, p.b) / 255.0f;
}

/// Pixels inside the screen rectangle of the object named `name` that pass `test`.
template <class F>
int CountIn(World& w, const render::Image& img, const std::string& name, F test) {
  // A name inside the create-room page (the join page has columns of the same names).
  GameObject* page = w.Find("CreateRoom", true);
  GameObject* o = page ? page->FindChild(name) : nullptr;
  // The whole world is searched when the page is absent or has no such child, which is how names
  // outside the page still resolve.
  if (!o) o = w.Find(name, true);
  const auto* rt = o ? o->GetComponent<RectTransform>() : nullptr;
  // -1 tells a missing object from one with no matching pixel; both fail the "greater than" checks
  // below.
  if (!rt) return -1;
  const ScreenRect r = rt->GetScreenRect();
  int hits = 0;
  for (int y = std::max(0, int(r.min.y)); y < std::min(img.height, int(r.max.y)); ++y)
    for (int x = std::max(0, int(r.min.x)); x < std::min(img.width, int(r.max.x)); ++x) hits += test(At(img, x, y));
  return hits;
}

bool Light(const glm::vec3& p) { return p.r > 0.75f && p.g > 0.75f && p.b > 0.75f; }
// Ratios between channels survive shading that scales them alike, and the floor of 0.35 drops dark
// pixels. (0.5, 0.2, 0.2) passes because 0.5 > 0.44; with green at 0.25 it fails, as the bound is
// then 0.55.
bool KitRed(const glm::vec3& p) { return p.r > 0.35f && p.r > 2.2f * p.g && p.r > 2.2f * p.b; }
bool KitBlue(const glm::vec3& p) { return p.b > 0.35f && p.b > 2.0f * p.r && p.b > 1.6f * p.g; }

// ASSERT_NE needs a function returning void, and on failure it leaves Click only, not the calling
// test.
void Click(World& w, const char* name) {
  GameObject* o = w.Find(name, true);
  ASSERT_NE(o, nullptr) << name;
  o->GetComponent<Button>()->Click();
}

TEST(OnlinePicture, TheCreatedRoomListsBothTeamsAndThenTheMatchShowsTheRemoteAvatar) {
  ScreenshotOptions o;
  o.view = "menu";
  std::string error;
  auto s = ScreenshotSession::Create(o, error);
  if (!s && error.find("OpenGL") != std::string::npos) GTEST_SKIP() << "no OpenGL 3.3 context on this machine";
  ASSERT_NE(s, nullptr) << error;
  ASSERT_TRUE(s->Advance(error)) << error;
  FakeRoomClientFactory factory;
  World& w = s->world();
  // The scripted factory has to be in place before the clicks below, so that the room they ask for
  // comes from it.
  w.services().rooms = &factory;

  Click(w, "OnlineButton");
  s->Frame();
  Click(w, "CreateRoomButton");
  s->Frame();
  auto room = std::make_shared<FakeRoom>("ab12", "me");
  room->SetQuiet("inviteCode", V("ab12"));
  room->SetQuiet("maxTeamSize", V(2.0));
  room->SetQuiet("authorId", V("me"));
  room->SetQuiet("ballOwnerId", V(""));
  room->AddPlayer(NetPlayerEntry("me", "Ana", "Blue"));
  room->AddPlayer(NetPlayerEntry("r1", "Rui", "Red"));
  room->AddPlayer(NetPlayerEntry("r2", "Rosa", "Red"));
  room->AddPlayer(NetPlayerEntry("b1", "Bea", "Blue"));
  // The room is filled before it is handed over, so the client finds the code, the author and all
  // four players there from the start.
  factory.server->AcceptWith(room);
  for (int i = 0; i < 30; ++i) s->Frame();

  const render::Image page = s->Render();
  if (const char* dir = std::getenv("ZF_KEEP_PICTURES")) render::SavePng(page, std::string(dir) + "/create_room.png");
  EXPECT_EQ(w.Find("CreateRoom", true)->FindChild("InviteCode")->GetComponent<Text>()->text, "0ab12");
  GameObject* createRoom = w.Find("CreateRoom", true);
  // Red has Rui and Rosa; Blue has Bea and the user, who is listed like the others.
  EXPECT_EQ(createRoom->FindChild("RedTeamList")->childCount(), 2);
  EXPECT_EQ(createRoom->FindChild("BlueTeamList")->childCount(), 2);
  EXPECT_GT(CountIn(w, page, "RedTeamList", Light), 100) << "the Red names are written";
  EXPECT_GT(CountIn(w, page, "BlueTeamList", Light), 100) << "the Blue names are written";
  EXPECT_GT(CountIn(w, page, "RedHeader", KitRed), 1000);
  EXPECT_GT(CountIn(w, page, "BlueHeader", KitBlue), 1000);

  room->Deliver("start", {{"gameMode", V("Normal")}});
  // The user stands at x = -6 and the three others share the point x = 2, 8 units away, so their
  // avatars overlap in the picture.
  room->Deliver("respawn",
                {{"sessionId", V("me")}, {"position", V(RoomMap{{"x", V(-6.0)}, {"y", V(1.0)}, {"z", V(0.0)}})}});
  for (const char* id : {"r1", "r2", "b1"})
    room->Deliver("respawn",
                  {{"sessionId", V(id)}, {"position", V(RoomMap{{"x", V(2.0)}, {"y", V(1.0)}, {"z", V(0.0)}})}});
  room->SetQuiet("countDown", V(0));
  room->SetQuiet("gameTime", V(120));
  room->SetField("tick", V(1));
  // Without the switch to the game view, the pictures below would not show the match.
  ASSERT_EQ(w.FindObjectOfType<ViewController>()->currentView, "Game");
  for (int i = 0; i < 60; ++i) s->Frame();
  desktop::WorldLayers scene;
  // Interface, labels and effects are off so that their colours cannot count as kit.
  scene.ui = scene.labels = scene.effects = false;
  s->worldRenderer().SetLayers(scene);
  const render::Image match = s->Render();
  if (const char* dir = std::getenv("ZF_KEEP_PICTURES")) render::SavePng(match, std::string(dir) + "/online_match.png");
  EXPECT_EQ(s->worldRenderer().stats().avatars, 4) << "the user and three remote avatars, no bots online";
  // No frame runs between the two renders, so the scene stands still and the avatars layer is what
  // differs.
  scene.avatars = false;
  s->worldRenderer().SetLayers(scene);
  const render::Image without = s->Render();
  // Counts pixels that are kit red with the avatars drawn and that change when they are not; red
  // things elsewhere in the scene cancel out.
  int red = 0;
  for (int y = 0; y < match.height; ++y)
    for (int x = 0; x < match.width; ++x)
      if (glm::length(At(match, x, y) - At(without, x, y)) > 0.06f) red += KitRed(At(match, x, y));
  EXPECT_GT(red, 60) << "the Red remote avatars wear Red";
  s->worldRenderer().SetLayers({});
}

}  // namespace
}  // namespace zf
