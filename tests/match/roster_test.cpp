// Sides and rosters: the standard offline roster, the kick-off reset with its rotating spawn
// points and single kick-off taker, and the team queries.

#include <gtest/gtest.h>

#include "match/match_scene.h"

namespace zf::test {
namespace {

int CountTeam(const std::vector<TeamPlayer*>& players, Side team) {
  int n = 0;
  for (TeamPlayer* p : players) n += p->team == team ? 1 : 0;
  return n;
}

// Slot 0 of each roster is the keeper. The order matters because the purposes are matched to the
// bots by the same index.
TEST(Roster, OfflineMatchFieldsFiveBotsForRedAndFourForBlueKeepersFirst) {
  TestWorld tw;
  MatchScene scene(tw.world);
  scene.Open();

  // Blue gets one bot fewer because the local avatar fills its fifth place: 5 + 4 + 1 gives the
  // ten avatars counted below.
  const struct {
    TeamManager* manager;
    Side team;
    size_t bots;
  } sides[] = {{scene.redManager, Side::Red, 5}, {scene.blueManager, Side::Blue, 4}};
  for (const auto& side : sides) {
    ASSERT_EQ(side.manager->players.size(), side.bots) << side.team;
    for (size_t i = 0; i < side.bots; ++i) {
      AIPlayer* bot = side.manager->players[i].get();
      ASSERT_NE(bot, nullptr);
      TeamPlayer* member = bot->gameObject().GetComponent<TeamPlayer>();
      ASSERT_NE(member, nullptr);
      EXPECT_EQ(member->team, side.team);
      EXPECT_EQ(member->isKeeper, i == 0) << side.team << " slot " << i;
      EXPECT_EQ(bot->playerType, i == 0 ? "Keeper" : "Player");
      EXPECT_EQ(bot->purpose, side.manager->purposes[i]) << "purposes are handed out by roster slot";
      EXPECT_EQ(bot->gameObject().parent(), scene.holder);
    }
  }
  const auto everyone = scene.controller->GetPlayersAllPlayers();
  EXPECT_EQ(everyone.size(), 10u);
  EXPECT_EQ(CountTeam(everyone, Side::Red), 5);
  EXPECT_EQ(CountTeam(everyone, Side::Blue), 5) << "the local avatar completes Blue";
  EXPECT_FALSE(scene.player->isGoalKeeper) << "offline the user plays in the field";
}

TEST(Roster, NoBotsWhenSpawningIsOffAndAFreshRosterForEveryMatch) {
  TestWorld tw;
  MatchScene scene(tw.world);
  // The flag has to be set before Open, because opening the scene starts the match that builds the
  // roster. The same holds for the second Open, which follows a Close.
  scene.controller->spawnPlayers = false;
  scene.Open();
  tw.Step();
  EXPECT_TRUE(scene.Bots().empty());

  scene.Close();
  scene.controller->spawnPlayers = true;
  scene.Open();
  tw.Step();
  const auto first = scene.Bots();
  ASSERT_EQ(first.size(), 9u);
  // The entries of the first roster must not be used once it has been rebuilt. The ObjectRef can
  // still be asked, as it turns false when its object is destroyed.
  const ObjectRef oneOfThem(first.front());
  scene.controller->CreateTeamPlayers();
  tw.Step();
  EXPECT_EQ(scene.Bots().size(), 9u) << "the old roster is removed before the new one is built";
  EXPECT_FALSE(oneOfThem) << "the previous bots are destroyed";
  EXPECT_EQ(scene.redManager->players.size(), 5u);
}

TEST(Roster, AViewWithoutBotTemplatesPlaysWithoutBotsAndSaysSoOnce) {
  TestWorld tw;
  // The capture is created before Open, since the message about the missing holder is logged while
  // the match is being set up.
  LogCapture log;
  MatchScene scene(tw.world, {.bots = false});
  scene.Open();
  EXPECT_EQ(log.Count("Cannot create the bots: no bot holder"), 1);
  EXPECT_TRUE(scene.redManager->players.empty());
  EXPECT_EQ(scene.controller->GetPlayersAllPlayers().size(), 1u);
  EXPECT_TRUE(scene.controller->isGameActive) << "the match runs anyway";
}

TEST(Roster, AShortPurposeListIsReportedAndStopsTheHandOut) {
  TestWorld tw;
  MatchScene scene(tw.world);
  // Red is the bots' side of the match setup; its role list is two words short of its five bots.
  scene.settings->setup.botSideRoles = {"Defend", "Attack"};
  LogCapture log;
  scene.Open();
  // A short list costs no bots. All five are still built, and only the slots from 2 on go without
  // a handed-out purpose.
  ASSERT_EQ(scene.redManager->players.size(), 5u);
  EXPECT_TRUE(log.ContainsPrefix("TeamManager Red: 5 bots but only 2 purposes"));
  EXPECT_EQ(scene.redManager->players[0]->purpose, "Defend");
  EXPECT_EQ(scene.redManager->players[1]->purpose, "Attack");
  EXPECT_EQ(scene.redManager->players[2]->purpose, "Attack") << "no purpose: keeps its own default";
}

TEST(Roster, SpawnPointsRotateFromTheStartIndexAndWrap) {
  TestWorld tw;
  MatchScene scene(tw.world, {.bots = false, .ball = false});
  GameController& gc = *scene.controller;
  // Avatars are placed one unit above their marker, so every expected position in these tests is
  // the marker's position plus this offset.
  const Vector3 up(0.0f, 1.0f, 0.0f);
  for (Side team : {Side::Blue, Side::Red}) {
    const bool blue = team == Side::Blue;
    // With the kick-off on the other side, asking for this team's spawn positions must not claim
    // the kick-off spot. That is why isKickOffSet is still false after five calls.
    gc.kickOffTeam = blue ? Side::Red : Side::Blue;  // the other side kicks off
    gc.isKickOffSet = false;
    (blue ? gc.blueSpawnIndex : gc.redSpawnIndex) = 2;
    const auto& points = blue ? scene.blueSpawns : scene.redSpawns;
    // The stored index is that of the point handed out last. Starting from 2, the first call wraps
    // to 0, and the next ones give 1, 2, 0 and 1.
    for (int expected : {0, 1, 2, 0, 1}) {
      EXPECT_EQ(gc.GetSpawnPosition(team), points[expected]->transform().position() + up) << team;
    }
    EXPECT_FALSE(gc.isKickOffSet);
  }
}

// Two enabling orders and four seeds give eight separate matches. The placement must come out
// right whether the controller is enabled before or after the other objects.
TEST(Roster, EveryAvatarIsPlacedAndExactlyOneFieldPlayerOfTheKickOffSideTakesTheSpot) {
  for (bool controllerFirst : {false, true}) {
    for (uint64_t seed : {1u, 2u, 3u, 4u}) {
      SCOPED_TRACE((controllerFirst ? "controller enabled first, seed " : "controller enabled last, seed ") +
                   std::to_string(seed));
      TestWorld tw(seed);
      MatchScene scene(tw.world, {.controllerFirst = controllerFirst});
      scene.Open();
      GameController& gc = *scene.controller;
      // The kick-off side is read from the controller instead of being assumed, so the checks hold
      // whichever side a seed produces.
      const Side side = gc.kickOffTeam;
      const Vector3 up(0.0f, 1.0f, 0.0f);
      const Vector3 spot = (side == Side::Blue ? scene.blueKickOff : scene.redKickOff)->transform().position() + up;
      // Accepts the spawn points of the avatar's own side plus one special point: the keeper point
      // for a keeper, the kick-off spot for a field player. A position on the other side's markers
      // therefore fails. The tolerance of 0.01 absorbs rounding in the float positions.
      auto placedOn = [&](const TeamPlayer* p) {
        std::vector<GameObject*> points = p->team == Side::Blue ? scene.blueSpawns : scene.redSpawns;
        points.push_back(p->isKeeper ? (p->team == Side::Blue ? scene.blueKeeper : scene.redKeeper)
                                     : (p->team == Side::Blue ? scene.blueKickOff : scene.redKickOff));
        for (GameObject* point : points)
          if (glm::distance(p->transform().position(), point->transform().position() + up) < 0.01f) return true;
        return false;
      };

      const auto everyone = gc.GetPlayersAllPlayers();
      ASSERT_EQ(everyone.size(), 10u);
      int onSpot = 0;
      int takers = 0;
      for (TeamPlayer* p : everyone) {
        EXPECT_TRUE(placedOn(p)) << p->gameObject().name << " of " << p->team;
        // Keepers and the whole other side must stay off the spot. They are skipped afterwards, so
        // the two counters cover only the field players who may take the kick-off.
        if (p->team != side || p->isKeeper) {
          EXPECT_GT(glm::distance(p->transform().position(), spot), 0.01f);
          continue;
        }
        // Position and flag are counted separately, because an avatar could stand on the spot
        // without being marked as the taker, or be marked and stand elsewhere. Both counts must
        // end at exactly one.
        onSpot += glm::distance(p->transform().position(), spot) < 0.01f ? 1 : 0;
        takers += p->isKickOffPlayer ? 1 : 0;
      }
      EXPECT_EQ(onSpot, 1);
      EXPECT_EQ(takers, 1);
      EXPECT_TRUE(gc.isKickOffSet);
      EXPECT_FALSE(gc.IsKickOffPlayer(side)) << "the spot is taken for the rest of the kick-off";
      EXPECT_FALSE(gc.IsKickOffPlayer(Opposite(side)));
      EXPECT_EQ(gc.allPositions.size(), 4u) << "markers are collected even before they are active";
    }
  }
}

TEST(Roster, KeepersStandOnTheirKeeperPoint) {
  TestWorld tw;
  MatchScene scene(tw.world, {.bots = false, .ball = false});
  GameController& gc = *scene.controller;
  const Vector3 up(0.0f, 1.0f, 0.0f);
  // Keeper positions do not rotate like the spawn points: each side has one fixed marker, raised
  // by the same offset.
  EXPECT_EQ(gc.GetKeeperPosition(Side::Blue), scene.blueKeeper->transform().position() + up);
  EXPECT_EQ(gc.GetKeeperPosition(Side::Red), scene.redKeeper->transform().position() + up);
}

TEST(TeamQueries, ClosestPlayerPrefersTheFirstListedOnATieAndIsNoneForAnEmptySide) {
  TestWorld tw;
  GameObject& controllerObj = tw.Create("GameController");
  controllerObj.SetActive(false);  // a controller that is not enabled starts no match
  GameController& gc = controllerObj.AddComponent<GameController>();
  auto avatar = [&](const char* name, Side team, Vector3 at) {
    GameObject& o = tw.Create(name);
    o.transform().SetPosition(at);
    TeamPlayer& p = o.AddComponent<TeamPlayer>();
    p.team = team;
    // The avatar's own GetTeammates is called below, so each avatar is given its controller by
    // hand.
    p.gameController = &gc;
    return &p;
  };
  TeamPlayer* first = avatar("A", Side::Blue, {2.0f, 0.0f, 0.0f});
  TeamPlayer* second = avatar("B", Side::Blue, {-2.0f, 0.0f, 0.0f});
  TeamPlayer* far = avatar("C", Side::Blue, {9.0f, 0.0f, 0.0f});
  avatar("D", Side::Red, {0.5f, 0.0f, 0.0f});

  // A and B are both 2 units from the origin, so list order decides for A. D is only 0.5 away but
  // plays for Red and must not be considered. From x = -1, B is 1 away and A 3; from x = 8, C is 1
  // away and A 6.
  EXPECT_EQ(gc.GetClosestPlayer({0.0f, 0.0f, 0.0f}, Side::Blue), first);
  EXPECT_EQ(gc.GetClosestPlayer({-1.0f, 0.0f, 0.0f}, Side::Blue), second);
  EXPECT_EQ(gc.GetClosestPlayer({8.0f, 0.0f, 0.0f}, Side::Blue), far);
  EXPECT_EQ(gc.GetTeammates(Side::Blue).size(), 3u);
  EXPECT_EQ(first->GetTeammates().size(), 3u) << "team mates include the avatar itself";
  EXPECT_EQ(gc.GetTeammates(Side::Red).size(), 1u);
}

TEST(TeamQueries, NetsOfTheSidesAndTheClosestNet) {
  TestWorld tw;
  MatchScene scene(tw.world, {.bots = false, .ball = false});
  GameController& gc = *scene.controller;
  Transform* blue = &scene.blueNet->transform();
  Transform* red = &scene.redNet->transform();
  EXPECT_EQ(gc.GetNetPositionBasedOnTeam(Side::Blue), blue);
  EXPECT_EQ(gc.GetNetPositionBasedOnTeam(Side::Red), red);
  // The blue net lies on the negative x side and the red net on the positive one. A point at x = 0
  // is equally far from both whatever its z, which makes the last query a tie.
  EXPECT_EQ(gc.GetClosestNet({-10.0f, 0.0f, 0.0f}), blue);
  EXPECT_EQ(gc.GetClosestNet({10.0f, 0.0f, 0.0f}), red);
  EXPECT_EQ(gc.GetClosestNet({0.0f, 0.0f, 5.0f}), red) << "equally far: the red net";
}

TEST(TeamPlayerEvents, ResetEventFiresEveryTimeAndTheCatchEventOnlyOnce) {
  TestWorld tw;
  TeamPlayer& p = tw.Create("Avatar").AddComponent<TeamPlayer>();
  int resets = 0;
  int catches = 0;
  p.onResetEvent.Subscribe([&] { ++resets; });
  // Two subscribers are added so that the first trigger has to reach both before the list is
  // emptied. The count goes to 2, stays there on the second trigger, and reaches 3 once a new
  // subscriber is added.
  p.onCatchEvent.Subscribe([&] { ++catches; });
  p.onCatchEvent.Subscribe([&] { ++catches; });
  // Reset keeps its subscribers, unlike the catch event, so a single subscription counts all three
  // calls.
  for (int i = 0; i < 3; ++i) p.Reset();
  EXPECT_EQ(resets, 3);
  p.TriggerOnCatchEvent();
  p.TriggerOnCatchEvent();
  EXPECT_EQ(catches, 2) << "both subscribers once, then none";
  EXPECT_TRUE(p.onCatchEvent.empty());
  p.onCatchEvent.Subscribe([&] { ++catches; });
  p.TriggerOnCatchEvent();
  EXPECT_EQ(catches, 3);
}

TEST(TeamPlayerEvents, TeamColourTintAndGoalsLabel) {
  const struct {
    Side team;
    Color expected;
  } cases[] = {{Side::Red, {1, 0, 0, 1}}, {Side::Blue, {0, 0, 1, 1}}};
  for (const auto& c : cases) {
    TestWorld tw;
    GameObject& o = tw.Create("Avatar");
    // The object stays off while its fields are filled, so the team, the image, the label and the
    // goals are in place before the avatar becomes active for the first time.
    o.SetActive(false);
    TeamPlayer& p = o.AddComponent<TeamPlayer>();
    Image& image = o.AddComponent<Image>();
    // The starting grey differs from both team colours, so a match with the expected colour proves
    // that the tint was applied.
    image.color = {0.5f, 0.5f, 0.5f, 1};
    Text& label = o.AddComponent<Text>();
    p.team = c.team;
    p.teamColorImage = &image;
    p.scoreText = &label;
    p.goals = 3;
    o.SetActive(true);
    tw.Step();
    EXPECT_EQ(image.color, c.expected) << c.team;
    EXPECT_EQ(label.text, "3");
  }
}

TEST(Roster, TheAvatarListHoldsThisWorldsLiveSwitchedOnAvatarsInCreationOrder) {
  TestWorld tw;
  // A second world exists at the same time to show that the list belongs to one world and is not
  // shared by all avatars in the process.
  TestWorld other;
  GameObject& controller = tw.world.CreateObject("GameController");
  controller.SetActive(false);  // the list needs no match running
  GameController& gc = controller.AddComponent<GameController>();
  auto avatar = [](World& w, const char* name, Side team, GameObject* parent = nullptr) -> TeamPlayer& {
    TeamPlayer& p = w.CreateObject(name, parent).AddComponent<TeamPlayer>();
    p.team = team;
    // The name's first letter sets the x position: a stands at 0, c at 2, e at 4 and f at 5. The
    // distance queries below rely on this.
    p.gameObject().transform().SetPosition({static_cast<float>(name[0] - 'a'), 0.0f, 0.0f});
    return p;
  };
  TeamPlayer& a = avatar(tw.world, "a", Side::Red);
  GameObject& off = tw.world.CreateObject("Off");
  off.SetActive(false);
  avatar(tw.world, "b", Side::Red, &off);
  TeamPlayer& c = avatar(tw.world, "c", Side::Red);
  c.SetEnabled(false);
  avatar(other.world, "d", Side::Red);
  TeamPlayer& e = avatar(tw.world, "e", Side::Blue);
  TeamPlayer& f = avatar(tw.world, "f", Side::Red);
  // No step runs between this call and the queries that follow, so a destroyed avatar has to leave
  // the list at once.
  tw.world.Destroy(&f.gameObject());

  auto names = [&gc] {
    std::string out;
    for (TeamPlayer* p : gc.GetPlayersAllPlayers()) out += p->gameObject().name;
    return out;
  };
  EXPECT_EQ(names(), "ae") << "not under a switched-off parent, disabled, of another world or destroyed";
  // Measured from x = 10, f would be 5 away and c 8, but neither counts any more. That leaves a,
  // at a distance of 10, as the only Red avatar.
  EXPECT_EQ(gc.GetClosestPlayer({10.0f, 0.0f, 0.0f}, Side::Red), &a) << "the destroyed f stood nearer";
  EXPECT_EQ(gc.GetClosestPlayer({10.0f, 0.0f, 0.0f}, Side::Blue), &e);
  EXPECT_EQ(gc.GetTeammates(Side::Blue), std::vector<Transform*>{&e.transform()});

  tw.Step();
  avatar(tw.world, "g", Side::Red);
  off.SetActive(true);
  c.SetEnabled(true);
  // b and c are switched on after g was created, yet they keep their earlier places. d still
  // belongs to the other world and f is gone.
  EXPECT_EQ(names(), "abceg") << "creation order, whatever switched on when";
}

}  // namespace
}  // namespace zf::test
