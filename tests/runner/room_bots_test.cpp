// The room's bots in the real views against a scripted room: the author's game plays them (the
// match's own bots, placed where the room puts them, "spawned", snapshots and flags sent naming
// each), holds a bot's ball itself, gives them back to their remote avatars when another user
// becomes the author and takes them over again from where they are shown.

#include <gtest/gtest.h>

#include "ai/ai_player.h"
#include "ball/ball.h"
#include "ball/catcher.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "online/network_manager.h"
#include "online/player_entity.h"
#include "online/room_bots.h"
#include "online/room_records.h"
#include "rules/team_player.h"
#include "runner/headless_app.h"
#include "support/fake_room.h"

namespace zf::test {
namespace {

constexpr int kBots = 8;

std::string BotId(int k) { return "bot:" + std::to_string(k); }

Vector3 Spawn(int k) { return {k <= 4 ? 4.0f + k : -4.0f - (k - 4), 0.0f, 2.0f * (k % 3) - 2.0f}; }

void Click(World& w, const char* name) {
  if (GameObject* o = w.Find(name, true))
    if (auto* b = o->GetComponent<Button>()) b->Click();
}

struct BotsRoom {
  FakeRoomClientFactory factory;
  HeadlessApp app{[] {
    HeadlessOptions o;
    o.network = false;
    return o;
  }()};
  std::shared_ptr<FakeRoom> room;
  NetworkManager* net = nullptr;
  RoomBots* bots = nullptr;

  BotsRoom() {
    Log::SetConsoleEnabled(false);
    app.world().services().rooms = &factory;
    EXPECT_TRUE(app.Boot());
    World& w = app.world();
    Click(w, "OnlineButton");
    app.Frame();
    Click(w, "CreateRoomButton");
    app.Frame();
    room = std::make_shared<FakeRoom>("ab12", "me");
    room->SetQuiet("inviteCode", V("ab12"));
    room->SetQuiet("maxTeamSize", V(5.0));
    room->SetQuiet("authorId", V("me"));
    room->SetQuiet("ballOwnerId", V(""));
    room->SetQuiet("redGoalKeeper", V(BotId(1)));
    room->SetQuiet("blueGoalKeeper", V(BotId(5)));
    room->SetQuiet("bp", V(RoomMap{{"x", V(0.0)}, {"y", V(0.22)}, {"z", V(0.0)}}));
    room->AddPlayer(NetPlayerEntry("me", "Me", "Red"));
    room->AddPlayer(NetPlayerEntry("u0", "Ann", "Blue"));
    factory.server->AcceptWith(room);
    app.Frame();
    net = w.FindObjectOfType<NetworkManager>(true);
    bots = net ? net->roomBots.get() : nullptr;
    // As the room does it: the match starts, the bots' placements come before their entries.
    room->Deliver("start", {{"gameMode", V("private")}});
    for (int k = 1; k <= kBots; ++k) {
      const Vector3 at = Spawn(k);
      room->Deliver("respawn", {{"sessionId", V(BotId(k))},
                                {"position", V(RoomMap{{"x", V(at.x)}, {"y", V(at.y)}, {"z", V(at.z)}})}});
    }
    for (int k = 1; k <= kBots; ++k)
      room->AddPlayer(NetPlayerEntry(BotId(k), "Bot" + std::to_string(k), k <= 4 ? "Red" : "Blue"));
    room->SetQuiet("countDown", V(3));
    room->SetQuiet("gameTime", V(200));
    room->SetField("tick", V(1));
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) app.Frame();
  }
  /// The avatars named by the messages of `type` sent so far (under `key`; the user's own name none).
  std::vector<std::string> NamedIn(const std::string& type, const char* key) const {
    std::vector<std::string> out;
    for (const auto& s : room->SentOf(type))
      if (const std::string id = RoomString(RoomField(s.payload, key)); !id.empty()) out.push_back(id);
    return out;
  }
};

TEST(RoomBots, TheAuthorsGamePlaysTheBotsWhereTheRoomPutsThemAndSpeaksForEach) {
  BotsRoom r;
  ASSERT_TRUE(r.bots);
  r.Frames(10);  // the match view comes up; the countdown holds everybody
  ASSERT_EQ(r.bots->PlayedCount(), kBots);
  for (int k = 1; k <= kBots; ++k) {
    const AIPlayer* ai = r.bots->Played(BotId(k));
    ASSERT_TRUE(ai) << BotId(k);
    EXPECT_LT(glm::distance(ai->transform().position(), Spawn(k)), 0.01f)
        << BotId(k) << " placed where the room put it";
    EXPECT_EQ(ai->playerType, k == 1 || k == 5 ? "Keeper" : "Player") << BotId(k);
    ASSERT_TRUE(ai->teamPlayer);
    EXPECT_EQ(ai->teamPlayer->sessionId, BotId(k));
    EXPECT_EQ(ai->teamPlayer->username, "Bot" + std::to_string(k)) << "the room's name, not a generated one";
    EXPECT_TRUE(ai->catcherEntity && ai->catcherEntity->playedHere);
    // Its remote avatar is out of sight while it is played here.
    const PlayerEntity* remote = r.net->GetPlayerById(BotId(k));
    ASSERT_TRUE(remote);
    EXPECT_FALSE(remote->gameObject().activeSelf());
  }
  // Each placement answered once, for the bot; snapshots for every bot, naming it.
  std::vector<std::string> spawned = r.NamedIn("spawned", "sessionId");
  std::sort(spawned.begin(), spawned.end());
  std::vector<std::string> want;
  for (int k = 1; k <= kBots; ++k) want.push_back(BotId(k));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(spawned, want);
  const std::vector<std::string> snapshots = r.NamedIn("p", "i");
  for (const std::string& id : want) EXPECT_NE(std::find(snapshots.begin(), snapshots.end(), id), snapshots.end());

  // The room gives a bot the ball: its possession component holds it, and this game simulates it.
  r.room->SetQuiet("ballOwnerId", V(BotId(2)));
  r.room->Deliver("attachBall", {{"sessionId", V(BotId(2))}});
  r.Frames(2);
  const AIPlayer* holder = r.bots->Played(BotId(2));
  ASSERT_TRUE(holder && holder->catcherEntity);
  EXPECT_TRUE(holder->catcherEntity->catchedBall);
  ASSERT_TRUE(r.net->ballEntity);
  EXPECT_FALSE(r.net->ballEntity->controlledByNetwork);
  // Its kick is released for the bot, not for the user.
  r.room->sent.clear();
  r.net->OnBallLeaveOwner();
  EXPECT_EQ(r.NamedIn("ballLeave", "sessionId"), std::vector<std::string>{BotId(2)});
}

TEST(RoomBots, AnotherAuthorTakesThemAndTheyComeBackFromWhereTheyAreShown) {
  BotsRoom r;
  r.Frames(10);
  ASSERT_EQ(r.bots->PlayedCount(), kBots);
  const Vector3 was = r.bots->Played(BotId(3))->transform().position();

  r.room->SetQuiet("authorId", V("u0"));
  r.Frames(2);
  EXPECT_EQ(r.bots->PlayedCount(), 0);
  PlayerEntity* remote = r.net->GetPlayerById(BotId(3));
  ASSERT_TRUE(remote);
  EXPECT_TRUE(remote->gameObject().activeSelf()) << "shown again";
  EXPECT_LT(glm::distance(remote->transform().position(), was), 0.01f) << "from where it stood";
  r.room->sent.clear();
  r.Frames(6);
  EXPECT_TRUE(r.NamedIn("p", "i").empty()) << "nothing said for bots played elsewhere";

  // The other game reports the bot a little farther on; it becomes this game's again.
  const Vector3 there = was + Vector3{1.0f, 0.0f, 0.5f};
  for (int n = 0; n < 3; ++n) {
    RoomArray a;
    for (float v : {there.x, 0.0f, there.z, 0.0f, 0.0f, 0.0f, 90.0f, 10.0f + 0.05f * n}) a.push_back(V(double(v)));
    r.room->Deliver("p", {{"i", V(BotId(3))}, {"a", V(a)}});
    r.Frames(3);
  }
  r.Frames(10);  // the remote avatar settles on its newest snapshot
  const Vector3 shown = remote->transform().position();
  r.room->SetQuiet("authorId", V("me"));
  r.Frames(1);
  ASSERT_EQ(r.bots->PlayedCount(), kBots);
  const AIPlayer* again = r.bots->Played(BotId(3));
  ASSERT_TRUE(again);
  EXPECT_LT(glm::distance(again->transform().position(), shown), 0.3f) << "taken over where it was shown";
  EXPECT_FALSE(remote->gameObject().activeSelf());
}

TEST(RoomBots, ABotTakenOverWithTheBallInItsHandsHoldsItHere) {
  // Played elsewhere while the room gives bot 3 the ball; then this game becomes the author.
  // The ball's holder was a remote avatar, switched off now: without taking the ball the bot
  // would run on while the ball lay where the avatar was, and the room would refuse every
  // snapshot of a held ball that far from its holder.
  BotsRoom r;
  r.Frames(10);
  r.room->SetQuiet("authorId", V("u0"));
  r.Frames(2);
  ASSERT_EQ(r.bots->PlayedCount(), 0);
  r.room->SetQuiet("ballOwnerId", V(BotId(3)));
  r.room->Deliver("attachBall", {{"sessionId", V(BotId(3))}});
  r.Frames(2);
  r.room->SetQuiet("authorId", V("me"));
  r.Frames(3);
  const AIPlayer* holder = r.bots->Played(BotId(3));
  ASSERT_TRUE(holder && holder->catcherEntity);
  EXPECT_TRUE(holder->catcherEntity->catchedBall) << "the bot holds the ball in this game";
  ASSERT_TRUE(r.net->ballEntity);
  EXPECT_FALSE(r.net->ballEntity->controlledByNetwork) << "and this game simulates it";
  for (int k = 0; k < kBots; ++k) {
    const AIPlayer* other = r.bots->Played(BotId(k));
    if (k != 3 && other && other->catcherEntity) {
      EXPECT_FALSE(other->catcherEntity->catchedBall) << BotId(k);
    }
  }
}

}  // namespace
}  // namespace zf::test
