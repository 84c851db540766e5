// What the ball and the possession components announce: catches, won tackles, passes and
// their completion, shots, shots on target, and the keeper's save of a shot on target.

#include <gtest/gtest.h>

#include <vector>

#include "ball/ball.h"
#include "ball/catcher.h"
#include "ball/net.h"
#include "ball_scene.h"
#include "rules/match_events.h"

namespace zf::test {
namespace {

/// A ball scene whose controller announces on MatchEvents, with the Side::Red net at x = 20 (the
/// one Side::Blue attacks) and the Side::Blue net at x = -20; every announcement is recorded.
struct EventScene : BallScene {
  EventScene() {
    events = &controller->gameObject().AddComponent<MatchEvents>();
    controller->matchEvents = events;
    events->Subscribe([this](const MatchEvent& e) { seen.push_back(e); });
    for (Side team : {Side::Red, Side::Blue}) {
      GameObject& obj = tw.Create(SideName(team) + "Net");
      obj.transform().SetPosition(Vector3(team == Side::Red ? 20.0f : -20.0f, 1.41f, 0.0f));
      Net& net = obj.AddComponent<Net>();
      net.team = team;
      (team == Side::Red ? controller->redNetTransform : controller->blueNetTransform) = obj;
    }
  }
  std::vector<MatchEventKind> Kinds() const {
    std::vector<MatchEventKind> out;
    for (const MatchEvent& e : seen) out.push_back(e.kind);
    return out;
  }
  const MatchEvent* Find(MatchEventKind kind) const {
    for (const MatchEvent& e : seen)
      if (e.kind == kind) return &e;
    return nullptr;
  }
  /// Gives the ball to `kicker`, lets the catch lock pass, kicks at a point `aim` with full
  /// power and forgets what was announced until then.
  void KickFrom(const Avatar& kicker, const Vector3& aim) {
    GameObject& target = tw.Create("Aim");
    target.transform().SetPosition(aim);
    KickAt(kicker, target);
  }
  /// The same at an object (a team mate for a pass).
  void KickAt(const Avatar& kicker, GameObject& target) {
    GiveBall(kicker);
    tw.RunFor(0.3);
    kicker.catcher->aimTarget = target;
    seen.clear();
    kicker.catcher->Kick(1.0f, Vector3(0.0f));
    tw.RunFor(0.15);
  }
  MatchEvents* events = nullptr;
  std::vector<MatchEvent> seen;
};

using K = MatchEventKind;

TEST(BallEvents, ACatchAndAWonTackleNameWhoTookTheBallAndFromWhom) {
  EventScene s;
  Avatar blue = s.AddAvatar("Blue1", Side::Blue, s.BallPosition() + Vector3(0.5f, 0.0f, 0.0f));
  Avatar red = s.AddAvatar("Red1", Side::Red, s.BallPosition() + Vector3(-0.5f, 0.0f, 0.0f));
  s.GiveBall(blue);
  ASSERT_EQ(s.Kinds(), std::vector<K>{K::Catch});
  EXPECT_EQ(s.seen[0].player.get(), blue.object);
  EXPECT_EQ(s.seen[0].team, Side::Blue);

  s.tw.RunFor(2.0);  // past the tackle lock
  s.seen.clear();
  red.catcher->Tackle();
  ASSERT_EQ(s.Kinds(), std::vector<K>{K::TackleWon});
  EXPECT_EQ(s.seen[0].player.get(), red.object);
  EXPECT_EQ(s.seen[0].other.get(), blue.object);
  EXPECT_EQ(s.seen[0].team, Side::Red);
}

TEST(BallEvents, APassIsCompletedOnlyWhenAnotherMateOfThePasserTakesTheBall) {
  struct Case {
    const char* name;
    const char* taker;  // who takes the ball after the pass
    bool completed;
  };
  const Case cases[] = {
      {"the aimed mate", "mate", true},
      {"another mate", "other mate", true},
      {"an opponent", "opponent", false},
      {"the passer again", "passer", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventScene s;
    Avatar passer = s.AddAvatar("Passer", Side::Blue, Vector3(0.0f, 0.5f, 0.0f));
    Avatar mate = s.AddAvatar("Mate", Side::Blue, Vector3(0.0f, 0.5f, 12.0f));
    Avatar otherMate = s.AddAvatar("OtherMate", Side::Blue, Vector3(0.0f, 0.5f, -30.0f));
    Avatar opponent = s.AddAvatar("Opponent", Side::Red, Vector3(0.0f, 0.5f, 30.0f));
    s.KickAt(passer, *mate.object);
    ASSERT_NE(s.Find(K::PassAttempt), nullptr);
    EXPECT_EQ(s.Find(K::PassAttempt)->player.get(), passer.object);
    EXPECT_EQ(s.Find(K::PassAttempt)->other.get(), mate.object);
    EXPECT_EQ(s.Find(K::Shot), nullptr) << "a pass is not a shot";

    const std::string who = c.taker;
    const Avatar& taker = who == "mate"         ? mate
                          : who == "other mate" ? otherMate
                          : who == "opponent"   ? opponent
                                                : passer;
    s.seen.clear();
    taker.catcher->OnCatch(*s.ball);
    ASSERT_NE(s.Find(K::Catch), nullptr);
    const MatchEvent* done = s.Find(K::PassCompleted);
    ASSERT_EQ(done != nullptr, c.completed);
    if (done) {
      EXPECT_EQ(done->player.get(), passer.object);
      EXPECT_EQ(done->other.get(), taker.object);
    }
    // A pass completes once: the next take is a plain catch.
    s.seen.clear();
    s.ball->ClearCatcher();
    s.tw.RunFor(0.3);
    mate.catcher->OnCatch(*s.ball);
    EXPECT_EQ(s.Find(K::PassCompleted), nullptr);
  }
}

TEST(BallEvents, AShotIsOnTargetWhenItsPathCrossesTheMouthAndOnlyThenAKeeperCanSaveIt) {
  struct Case {
    const char* name;
    Vector3 aim;
    bool shot;
    bool onTarget;
    bool keeperTakes;  // else a field player of the defending side takes it
    bool saved;
  };
  const Case cases[] = {
      {"at the middle of the mouth, the keeper takes it", {20.0f, 1.0f, 0.0f}, true, true, true, true},
      {"at the middle of the mouth, a defender takes it", {20.0f, 1.0f, 0.0f}, true, true, false, false},
      {"wide of the post, the keeper takes it", {20.0f, 1.0f, 6.0f}, true, false, true, false},
      {"over the bar", {20.0f, 9.0f, 0.0f}, true, false, true, false},
      {"back toward its own net", {-20.0f, 1.0f, 0.0f}, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventScene s;
    Avatar shooter = s.AddAvatar("Shooter", Side::Blue, Vector3(8.0f, 0.5f, 0.0f));
    Avatar keeper = s.AddAvatar("Keeper", Side::Red, Vector3(0.0f, 0.5f, -30.0f));
    keeper.player->isKeeper = true;
    Avatar defender = s.AddAvatar("Defender", Side::Red, Vector3(0.0f, 0.5f, 30.0f));
    s.ball->transform().SetPosition(shooter.object->transform().position());
    s.KickFrom(shooter, c.aim);
    EXPECT_EQ(s.Find(K::Shot) != nullptr, c.shot);
    EXPECT_EQ(s.Find(K::ShotOnTarget) != nullptr, c.onTarget);
    EXPECT_EQ(s.Find(K::PassAttempt), nullptr);
    if (const MatchEvent* shot = s.Find(K::Shot)) {
      EXPECT_EQ(shot->player.get(), shooter.object);
      EXPECT_EQ(shot->team, Side::Blue);
    }

    s.seen.clear();
    (c.keeperTakes ? keeper : defender).catcher->OnCatch(*s.ball);
    const MatchEvent* save = s.Find(K::Save);
    ASSERT_EQ(save != nullptr, c.saved);
    if (save) {
      EXPECT_EQ(save->player.get(), keeper.object);
      EXPECT_EQ(save->other.get(), shooter.object);
      EXPECT_EQ(save->team, Side::Red);
    }
  }
}

}  // namespace
}  // namespace zf::test
