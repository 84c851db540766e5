// The real game view as the app builds it: what the match needs is there and wired, and the
// pitch keeps the ball in.
#include <gtest/gtest.h>

#include "ai/ai_player.h"
#include "ball/ball.h"
#include "ball/net.h"
#include "engine/physics.h"
#include "engine/ui.h"
#include "hud/overlay.h"
#include "match/game_controller.h"
#include "match/match_scene.h"
#include "match/team_manager.h"
#include "player/camera_controller.h"
#include "player/player.h"
#include "rules/account_storage.h"
#include "rules/match_events.h"
#include "rules/move_point.h"
#include "rules/settings.h"
#include "rules/team_player.h"
#include "scenes/views.h"
#include "support/test_world.h"
#include "ui/result.h"
#include "ui/view_controller.h"

namespace zf {
namespace {

class GameViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scenes::RegisterViews(t.world);
    t.world.LoadScene("Menu");
    ASSERT_TRUE(t.RunUntil(
        [&] {
          auto* v = t.world.FindObjectOfType<ViewController>();
          return v && v->isGameViewLoaded();
        },
        5.0));
    gc = t.world.FindObjectOfType<GameController>(true);
    ASSERT_NE(gc, nullptr);
  }
  test::TestWorld t;
  GameController* gc = nullptr;
};

TEST_F(GameViewTest, StartsInTheMenuWithTheGameViewLoadedAndHidden) {
  EXPECT_EQ(t.world.FindObjectOfType<ViewController>()->currentView, "Menu");
  EXPECT_FALSE(gc->gameObject().activeInHierarchy());
  EXPECT_NE(t.world.Find("BotMatchButton"), nullptr);
  EXPECT_EQ(gc->redScore + gc->blueScore, 0);
}

// Objects are looked up by name: each side's team manager and each side's result list must be
// the one object of its name, or a lookup lands on the other.
TEST_F(GameViewTest, TeamManagersAndResultListsAreFoundByTheirOwnNames) {
  auto* result = t.world.FindObjectOfType<Result>(true);
  ASSERT_NE(result, nullptr);
  const struct {
    const char* name;
    std::optional<Side> team;  // the manager's side, or none for a result list
    GameObject* holder;        // the result list, or null for a manager
  } cases[] = {
      {"RedTeam", Side::Red, nullptr},
      {"BlueTeam", Side::Blue, nullptr},
      {"RedTeamHolder", std::nullopt, result->redTeamHolder.get()},
      {"BlueTeamHolder", std::nullopt, result->blueTeamHolder.get()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int named = 0;
    for (GameObject* o : t.world.AllObjects()) named += o->name == c.name;
    EXPECT_EQ(named, 1);
    GameObject* found = t.world.Find(c.name, true);
    ASSERT_NE(found, nullptr);
    if (c.team) {
      auto* manager = found->GetComponent<TeamManager>();
      ASSERT_NE(manager, nullptr);
      EXPECT_EQ(manager->teamName, *c.team);
    } else {
      EXPECT_EQ(found, c.holder);
    }
  }
}

TEST_F(GameViewTest, MarkersSpreadOverThePitchForBothSides) {
  auto markers = t.world.FindObjectsOfType<MovePoint>(true);
  int red = 0, blue = 0;
  float minX = 1e9f, maxX = -1e9f;
  for (MovePoint* m : markers) {
    (m->team == Side::Red ? red : blue)++;
    minX = std::min(minX, m->transform().position().x);
    maxX = std::max(maxX, m->transform().position().x);
  }
  EXPECT_GE(red, 10);
  EXPECT_GE(blue, 10);
  EXPECT_GE(red + blue, 20);
  EXPECT_LT(minX, -12.0f);
  EXPECT_GT(maxX, 12.0f);
}

TEST_F(GameViewTest, TheRedGoalIsAtThePositiveEndAndTheNetsMatchTheirMouths) {
  Transform* red = gc->GetNetPositionBasedOnTeam(Side::Red);
  Transform* blue = gc->GetNetPositionBasedOnTeam(Side::Blue);
  ASSERT_TRUE(red && blue);
  EXPECT_GT(red->position().x, 20.0f);
  EXPECT_LT(blue->position().x, -20.0f);
  for (Net* net : t.world.FindObjectsOfType<Net>(true)) {
    EXPECT_FLOAT_EQ(net->width, 2.9f);
    EXPECT_FLOAT_EQ(net->height, 2.82f);
    EXPECT_TRUE(net->ballEntity);
  }
  // Shot range 30 from a net reaches past the halfway line; the keeper point is close to it.
  const Vector3 keeper = gc->GetKeeperPosition(Side::Red);
  EXPECT_LT(std::abs(red->position().x - keeper.x), 5.0f);
}

TEST_F(GameViewTest, ABotMatchIsAnnouncedToTheAnalyticsAndTheResultScreen) {
  test::RecordingAnalytics analytics;
  auto* events = gc->gameObject().GetComponent<MatchEvents>();
  ASSERT_NE(events, nullptr) << "the announcements live on the controller's object";
  int shots = 0;
  events->Subscribe([&](const MatchEvent& e) { shots += e.kind == MatchEventKind::Shot ? 1 : 0; });

  t.world.Find("BotMatchButton")->GetComponent<Button>()->Click();
  ASSERT_TRUE(t.RunUntil([&] { return gc->gameObject().activeInHierarchy(); }, 2.0));
  EXPECT_EQ(analytics.Count("game:started"), 1);
  t.RunFor(20.0);
  gc->gameTime = 1;
  ASSERT_TRUE(t.RunUntil([&] { return gc->resultEntity->activeInHierarchy(); }, 10.0));
  EXPECT_EQ(analytics.Count("game:ended"), 1);
  EXPECT_GT(shots, 0) << "20 s of bot play has shots";
  auto* result = t.world.FindObjectOfType<Result>(true);
  ASSERT_TRUE(result && result->redTeamHolder);
  EXPECT_EQ(result->redTeamHolder->childCount(), 5) << "the result screen filled itself: the red keeper and 4 bots";
}

TEST_F(GameViewTest, TheUsersAvatarPlaysForBlueWithAllItsControls) {
  TeamPlayer* you = gc->playerEntity.get();
  ASSERT_NE(you, nullptr);
  EXPECT_TRUE(you->isYou);
  EXPECT_EQ(you->team, Side::Blue);
  EXPECT_TRUE(gc->playerScript);
  EXPECT_TRUE(gc->cameraController);
  EXPECT_TRUE(gc->overlay);
  EXPECT_TRUE(gc->aiPlayerTemplate && gc->aiKeeperTemplate);
  ASSERT_EQ(gc->teamManagers.size(), 2u);
  for (const char* control : {"ActionButton", "PassButton", "DribblePad", "JoystickCircle", "StaminaBar"})
    EXPECT_NE(t.world.Find(control, true), nullptr) << control;
}

TEST_F(GameViewTest, AFullPowerKickCannotLeaveThePitch) {
  // Kick the free ball as hard as a shot goes, in every direction, lofted and flat, and let it
  // bounce about: it stays inside the walls.
  Ball* ball = gc->ballEntity.get();
  ASSERT_NE(ball, nullptr);
  GameObject* root = ball->gameObject().parent();
  root->SetActive(true);  // the game view (its match starts, the avatars come out)
  t.Step();
  ball->canCatch = false;  // nobody takes the ball: it is the walls' job here
  auto* rb = ball->rigidbodyComponent.get();
  ASSERT_NE(rb, nullptr);
  for (int angle = 0; angle < 360; angle += 30) {
    for (float lift : {0.0f, 0.4f}) {
      ball->Reset();
      t.Step();
      const float a = static_cast<float>(angle) * math::kDegToRad;
      rb->AddImpulse(glm::normalize(Vector3(std::sin(a), lift, std::cos(a))) * 30.0f);
      for (int i = 0; i < 240; ++i) {
        t.Step();
        const Vector3 p = ball->transform().position();
        ASSERT_LT(std::abs(p.x), 27.0f) << "angle " << angle << " lift " << lift;
        ASSERT_LT(std::abs(p.z), 17.0f) << "angle " << angle << " lift " << lift;
        ASSERT_GT(p.y, -1.0f);
      }
    }
  }
}

// The match camera as a player turns it: a long look up stays above the grass and still sees
// the pitch, a long look down is not a view from straight above, and by the touchline the
// camera stays inside the walls instead of going into the stands.
TEST_F(GameViewTest, TheMatchCameraStaysAboveThePitchAndInsideTheWalls) {
  t.world.Find("BotMatchButton")->GetComponent<Button>()->Click();
  ASSERT_TRUE(t.RunUntil([&] { return gc->gameObject().activeInHierarchy(); }, 2.0));
  t.RunFor(1.0);
  CameraController* cc = gc->cameraController.get();
  ASSERT_NE(cc, nullptr);
  Transform* cam = cc->cameraTransform.transform();
  ASSERT_NE(cam, nullptr);
  auto& input = t.services.input;
  const Vector2 at{1500.0f, 500.0f};
  // A slow drag, as an arrow key held for a few seconds gives, up and then down.
  for (const float step : {-30.0f, 30.0f}) {
    SCOPED_TRACE(step < 0 ? "looking up" : "looking down");
    input.TouchDown(3, at);
    t.Step();
    Vector2 p = at;
    for (int i = 0; i < 120; ++i) {
      p.y += step;
      input.TouchMove(3, p);
      t.Step();
    }
    input.TouchUp(3);
    t.RunFor(0.3);
    const Vector3 forward = cam->rotation() * Vector3(0.0f, 0.0f, 1.0f);
    EXPECT_GT(cam->position().y, 1.0f) << "the camera went under the grass";
    EXPECT_LT(forward.y, 0.0f) << "the camera shows only sky";
    EXPECT_GT(std::acos(std::min(1.0f, -forward.y)) * math::kRadToDeg, 30.0f) << "a view from straight above";
  }
  // The avatar at a touchline with the camera behind it, outside the pitch.
  Transform* avatar = cc->playerEntity.transform();
  Transform* root = cc->originEntity.transform();
  ASSERT_TRUE(avatar && root);
  for (const float side : {-1.0f, 1.0f}) {
    avatar->SetPosition({0.0f, avatar->position().y, side * 14.8f});
    root->SetPosition({0.0f, root->position().y, side * 14.8f});
    cc->Reset();
    t.Step();
    t.Step();
    EXPECT_LT(std::abs(cam->position().z), 15.0f + 1.2f) << "side " << side << ": the camera is in the stands";
  }
}

// The user's avatar carries the account's name of now: one that arrived after the avatar was
// made, and a new one after a rename, on the label and on the result screen.
TEST_F(GameViewTest, TheUsersNameInAMatchIsTheAccountsCurrentName) {
  const std::string before = AccountStorage::username;
  for (const char* name : {"Zed", "Ann"}) {
    SCOPED_TRACE(name);
    AccountStorage::username = name;  // the profile arrived, or the user renamed
    t.world.Find("BotMatchButton")->GetComponent<Button>()->Click();
    ASSERT_TRUE(t.RunUntil([&] { return gc->gameObject().activeInHierarchy(); }, 2.0));
    t.RunFor(1.0);
    EXPECT_EQ(gc->playerEntity->username, name);
    gc->gameTime = 1;
    ASSERT_TRUE(t.RunUntil([&] { return gc->resultEntity->activeInHierarchy(); }, 10.0));
    auto* result = t.world.FindObjectOfType<Result>(true);
    bool listed = false;
    for (GameObject* row : result->blueTeamHolder->children())
      listed = listed || row->FindChild("Username")->GetComponent<Text>()->text == name;
    EXPECT_TRUE(listed) << "the result row carries the name";
    gc->GoBackMenu();
    t.RunFor(0.5);
  }
  AccountStorage::username = before;
}

// A goal's banner names the scorer and is gone when the next kick-off's countdown starts.
TEST_F(GameViewTest, TheGoalBannerNamesTheScorerAndLeavesBeforeTheCountdown) {
  t.world.Find("BotMatchButton")->GetComponent<Button>()->Click();
  ASSERT_TRUE(t.RunUntil([&] { return gc->gameObject().activeInHierarchy(); }, 2.0));
  ASSERT_TRUE(t.RunUntil([&] { return gc->isGameActive && gc->countDown <= 0; }, 10.0));
  auto* events = gc->gameObject().GetComponent<MatchEvents>();
  bool kickOff = false;
  events->Subscribe([&](const MatchEvent& e) { kickOff = kickOff || e.kind == MatchEventKind::KickOff; });
  gc->Goal(Side::Blue, gc->playerEntity.get());
  GameObject* holder = gc->overlay->notificationHolder.get();
  ASSERT_NE(holder, nullptr);
  ASSERT_EQ(holder->childCount(), 1);
  EXPECT_EQ(holder->GetChild(0)->FindChild("Background/Text")->GetComponent<Text>()->text,
            gc->playerEntity->username + " scored!");
  ASSERT_TRUE(t.RunUntil([&] { return kickOff; }, 15.0));
  for (GameObject* note : holder->children()) EXPECT_FALSE(note->activeSelf()) << "the banner is still up";
}

// The stored strength plays the other side's bots; the user's own side keeps Normal.
TEST_F(GameViewTest, TheStoredBotStrengthIsTheOtherSidesAndTheUsersMatesPlayNormal) {
  Settings::SetVariable(t.world, Settings::BOT_STRENGTH_KEY, "Hard", 0);
  t.world.Find("BotMatchButton")->GetComponent<Button>()->Click();
  ASSERT_TRUE(t.RunUntil([&] { return gc->gameObject().activeInHierarchy(); }, 2.0));
  t.RunFor(0.5);
  int red = 0, blue = 0;
  gc->ForEachPlayer([&](TeamPlayer& p) {
    auto* bot = p.gameObject().GetComponent<AIPlayer>();
    if (!bot) return;
    if (p.team == Side::Red) {
      ++red;
      EXPECT_EQ(bot->skill.aimErrorScale, SkillOf(BotStrength::Hard).aimErrorScale);
      EXPECT_EQ(bot->skill.sprintChance, SkillOf(BotStrength::Hard).sprintChance);
    } else {
      ++blue;
      EXPECT_EQ(bot->skill.aimErrorScale, 1.0f);
      EXPECT_EQ(bot->skill.sprintChance, 0.5f);
    }
  });
  EXPECT_EQ(red, 5);
  EXPECT_EQ(blue, 4);
  EXPECT_EQ(t.services.settings->GetString("BotStrength"), "Hard");
  Settings::ResetToDefaults();
}

// In a tall, narrow window (600 x 700) the Pass button keeps clear of the joystick, of the
// joystick's sprint hint (drawn past its lower right corner), of the action button and of the
// dribble pad; in a wide one it stands where it always did.
TEST_F(GameViewTest, InANarrowWindowThePassButtonCoversNoOtherControl) {
  auto rectOf = [&](const char* name) {
    GameObject* o = t.world.Find(name, true);
    return o ? o->GetComponent<RectTransform>()->GetScreenRect() : ScreenRect{};
  };
  auto overlap = [](const ScreenRect& a, const ScreenRect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
  };
  t.world.Find("BotMatchButton")->GetComponent<Button>()->Click();
  ASSERT_TRUE(t.RunUntil([&] { return gc->gameObject().activeInHierarchy(); }, 2.0));
  for (const auto& [w, h] : {std::pair{600, 700}, {1920, 1080}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    t.services.input.SetScreenSize(w, h);
    t.Step();
    t.Step();
    const ScreenRect pass = rectOf("PassButton");
    ASSERT_GT(pass.max.x - pass.min.x, 0.0f);
    const float scale = static_cast<float>(h) / 1080.0f;
    ScreenRect stick = rectOf("JoystickCircle");
    // The sprint hint: a key cap and its caption right of and below the ring's corner.
    const ScreenRect sprintHint{{stick.max.x - 20.0f * scale, stick.min.y - 60.0f * scale},
                                {stick.max.x + 200.0f * scale, stick.min.y + 10.0f * scale}};
    EXPECT_FALSE(overlap(pass, stick)) << "the Pass button crowds the joystick";
    EXPECT_FALSE(overlap(pass, sprintHint)) << "the Pass button covers the sprint hint";
    EXPECT_FALSE(overlap(pass, rectOf("ActionButton")));
    EXPECT_FALSE(overlap(pass, rectOf("DribblePad")));
  }
  EXPECT_EQ(t.world.Find("PassButton", true)->GetComponent<RectTransform>()->anchoredPosition, Vector2(-430.0f, 140.0f))
      << "a wide window keeps the usual place";
}

}  // namespace
}  // namespace zf
