// Two games in one process joined through a scripted room that relays their snapshots as the
// server does: the ball is simulated by exactly one of them at a time, by the rules of the room
// state, and the other shows it where the simulating one has it; each game shows the other's
// avatar where its owner moves it.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>

#include "ball/ball.h"
#include "ball/net.h"
#include "engine/physics.h"
#include "engine/ui.h"
#include "match/game_controller.h"
#include "online/network_manager.h"
#include "online/player_entity.h"
#include "online/room_records.h"
#include "player/player.h"
#include "runner/headless_app.h"
#include "support/fake_room.h"
#include "ui/view_controller.h"

namespace zf::test {
namespace {

/// One game and its end of the scripted room.
struct Client {
  explicit Client(const std::string& id) : session(id) {
    HeadlessOptions o;
    o.network = false;
    o.autopilot = false;
    app = std::make_unique<HeadlessApp>(o);
    app->world().services().rooms = &factory;
    room = std::make_shared<FakeRoom>("ab12", id);
    factory.server->autoAccept = [this](const FakeRoomRequest&) { return room; };
    factory.server->onPoll = [this] {
      while (!inbox.empty()) {
        auto m = std::move(inbox.front());
        inbox.pop_front();
        room->Deliver(m.first, m.second);
      }
    };
  }
  World& world() { return app->world(); }
  Ball& ball() { return *world().FindObjectOfType<Ball>(true); }
  NetworkManager& net() { return *world().FindObjectOfType<NetworkManager>(true); }
  Vector3 LocalAvatar() { return world().FindObjectOfType<Player>(true)->transform().position(); }

  std::string session;
  FakeRoomClientFactory factory;
  std::unique_ptr<HeadlessApp> app;
  std::shared_ptr<FakeRoom> room;
  /// Messages relayed to this game, delivered at its next poll (as they arrive over the wire).
  std::deque<std::pair<std::string, RoomMap>> inbox;
};

class TwoClients : public ::testing::Test {
 protected:
  void SetUp() override {
    for (Client* c : {&a, &b}) {
      ASSERT_TRUE(c->app->Boot());
      c->world().Find("OnlineButton")->GetComponent<Button>()->Click();
      c->app->Frame();
      c->world().Find("CreateRoomButton", true)->GetComponent<Button>()->Click();
      c->app->Frame();
      ASSERT_TRUE(c->net().isConnected);
      // The server relays snapshots to the other game with the sender's id.
      Client* other = c == &a ? &b : &a;
      c->room->onSend = [c, other](const FakeRoom::Sent& s) {
        if (s.type == "p") {
          RoomMap relayed = s.payload;
          relayed["i"] = V(c->session);
          other->inbox.emplace_back("p", relayed);
        } else if (s.type == "bp") {
          other->inbox.emplace_back("bp", s.payload);
        }
      };
    }
    Both([](FakeRoom& r) {
      r.SetQuiet("authorId", V("a"));
      r.SetQuiet("ballOwnerId", V(""));
      r.SetQuiet("bp", V(RoomMap{{"x", V(0.0)}, {"y", V(0.0)}, {"z", V(0.0)}}));
      r.AddPlayer(NetPlayerEntry("a", "Ann", "Red"));
      r.AddPlayer(NetPlayerEntry("b", "Bo", "Blue"));
    });
    Both([](FakeRoom& r) { r.Deliver("start", {{"gameMode", V("Normal")}}); });
    Both([](FakeRoom& r) {
      for (const auto& [id, x] : std::vector<std::pair<std::string, double>>{{"a", 6.0}, {"b", -6.0}})
        r.Deliver("respawn",
                  {{"sessionId", V(id)}, {"position", V(RoomMap{{"x", V(x)}, {"y", V(1.0)}, {"z", V(0.0)}})}});
      r.SetQuiet("countDown", V(0));
      r.SetQuiet("gameTime", V(100));
      r.SetField("tick", V(1));
    });
    Run(30);
  }
  void Both(const std::function<void(FakeRoom&)>& f) {
    f(*a.room);
    f(*b.room);
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) {
      a.app->Frame();
      b.app->Frame();
    }
  }
  static float Flat(const Vector3& p, const Vector3& q) { return glm::length(Vector3(p.x - q.x, 0.0f, p.z - q.z)); }

  Client a{"a"}, b{"b"};
};

TEST_F(TwoClients, TheBallIsSimulatedByItsHolderOrTheCreatorAndFollowedByTheOther) {
  ASSERT_EQ(a.world().FindObjectOfType<ViewController>()->currentView, "Game");
  // Free ball: the room's creator simulates it.
  EXPECT_FALSE(a.ball().controlledByNetwork);
  EXPECT_TRUE(b.ball().controlledByNetwork);
  a.ball().gameObject().GetComponent<Rigidbody>()->Teleport({3.0f, 0.3f, 2.0f});
  Run(40);
  EXPECT_LT(Flat(b.ball().transform().position(), Vector3(3.0f, 0.3f, 2.0f)), 0.3f)
      << "the follower shows the creator's ball";
  EXPECT_FALSE(b.room->SentOf("bp").size() > 0) << "a follower sends no ball snapshots";

  // The other game's user holds it now: that game simulates, the creator follows.
  Both([](FakeRoom& r) { r.SetQuiet("ballOwnerId", V("b")); });
  Run(2);
  EXPECT_TRUE(a.ball().controlledByNetwork);
  EXPECT_FALSE(b.ball().controlledByNetwork);
  b.ball().gameObject().GetComponent<Rigidbody>()->Teleport({-4.0f, 0.3f, -3.0f});
  Run(40);
  EXPECT_LT(Flat(a.ball().transform().position(), Vector3(-4.0f, 0.3f, -3.0f)), 0.3f)
      << "the creator follows the holder";
  EXPECT_GT(b.room->SentOf("bp").size(), 10u);
}

TEST_F(TwoClients, EachGameShowsTheOtherUsersAvatarWhereItsOwnerMovesIt) {
  PlayerEntity* annOnB = b.net().GetPlayerById("a");
  ASSERT_NE(annOnB, nullptr);
  EXPECT_TRUE(annOnB->controlledByNetwork);
  a.world().FindObjectOfType<Player>(true)->transform().SetPosition({2.0f, 1.0f, 5.0f});
  Run(40);
  EXPECT_LT(Flat(annOnB->transform().position(), a.LocalAvatar()), 0.5f);
  EXPECT_EQ(annOnB->username, "Ann");
  EXPECT_EQ(b.net().GetPlayerById("b"), b.net().myPlayerEntity.get()) << "the local avatar is the user's own";
}

TEST_F(TwoClients, BothNetsClaimTheGoalAndTheServersOneGoalIsCelebratedOnBoth) {
  // The server counts one goal however many claims come; here it answers once both games have
  // claimed it (a server further away would see both claims before answering too).
  int goals = 0;
  std::set<std::string> claimed;
  for (Client* c : {&a, &b}) {
    auto previous = c->room->onSend;
    c->room->onSend = [this, c, previous, &goals, &claimed](const FakeRoom::Sent& s) {
      if (previous) previous(s);
      if (s.type != "goal") return;
      claimed.insert(c->session);
      if (claimed.size() < 2 || goals > 0) return;
      ++goals;
      for (Client* to : {&a, &b}) {
        to->room->SetQuiet("blueScore", V(1));
        to->inbox.emplace_back("goal",
                               RoomMap{{"team", V(RoomString(RoomField(s.payload, "team")))}, {"scoredBy", V("b")}});
      }
    };
  }
  // The creator simulates the free ball and puts it in the net that Red defends.
  const Vector3 mouth = a.world().FindObjectOfType<GameController>(true)->redNetTransform->transform().position();
  a.ball().gameObject().GetComponent<Rigidbody>()->Teleport(mouth + Vector3(1.0f, -0.3f, 0.0f));
  Run(30);
  EXPECT_GE(a.room->SentOf("goal").size(), 1u) << "the simulating game's net claims";
  EXPECT_GE(b.room->SentOf("goal").size(), 1u) << "the following game's net sees the same ball and claims too";
  EXPECT_EQ(RoomString(RoomField(a.room->SentOf("goal")[0].payload, "team")), "Blue");
  EXPECT_EQ(goals, 1);
  for (Client* c : {&a, &b}) {
    GameController& gc = *c->world().FindObjectOfType<GameController>(true);
    EXPECT_EQ(gc.goalNet, Side::Red) << c->session;
    EXPECT_EQ(gc.blueScore, 1) << c->session;
    EXPECT_FALSE(gc.isGameActive) << "play pauses for the celebration on " << c->session;
  }
}

}  // namespace
}  // namespace zf::test
