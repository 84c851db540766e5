// Headless online play against a scripted room: the creator goes through the room pages,
// prints the full invite code, picks its side, starts once both sides have someone, plays to
// the server's result and reports it, then leaves the room.

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "engine/log.h"
#include "online/room_records.h"
#include "runner/headless_online.h"
#include "support/fake_room.h"

namespace zf::test {
namespace {

// Runs the online client against a fake room server inside the process and compares its report,
// its printed output and the messages it sent with a script. In the first test the fake room
// answers a message by queueing steps, and the poll callback runs them, then counts polls to stage
// possession, a goal and the end. The other tests cover refusals, one by the server after a join
// request and one of malformed codes before a match can begin.
TEST(HeadlessOnline, TheCreatorPrintsTheCodeStartsWhenBothSidesHaveSomeoneAndReportsTheResult) {
  HeadlessOptions options;
  options.network = false;
  HeadlessApp app(options);
  FakeRoomClientFactory factory;
  app.world().services().rooms = &factory;
  ASSERT_TRUE(app.Boot());

  // Held outside the callbacks because the request handler, the queued steps, the poll script and
  // the final checks share it. It is null until the create request arrives.
  std::shared_ptr<FakeRoom> room;
  std::deque<std::function<void()>> later;  // the server answers on its next poll
  // -1 means not started. The start step sets 0 and the same poll goes on to raise it to 1, so the
  // script below counts polls from the start.
  int framesSinceStart = -1;
  factory.server->autoAccept = [&](const FakeRoomRequest& r) {
    EXPECT_TRUE(r.create);
    room = std::make_shared<FakeRoom>("ab12", "me");
    room->SetQuiet("inviteCode", V("ab12"));
    room->SetQuiet("maxTeamSize", V(2.0));
    room->SetQuiet("authorId", V("me"));
    room->SetQuiet("ballOwnerId", V(""));
    room->SetQuiet("bp", V(RoomMap{{"x", V(0.0)}, {"y", V(0.0)}, {"z", V(0.0)}}));
    room->AddPlayer(NetPlayerEntry("me", "Me", ""));
    room->onSend = [&](const FakeRoom::Sent& s) {
      if (s.type == "selectTeam") {
        // Copied out of the message because the queued step runs after this callback has returned,
        // when the message may be gone.
        const std::string team = RoomString(RoomField(s.payload, "team"));
        later.push_back([&, team] { room->ChangePlayer("me", "team", V(team)); });
        // Queued after the user's own side, so Red and Blue both have someone once this step has
        // run, which is what the creator waits for.
        later.push_back([&] { room->AddPlayer(NetPlayerEntry("b1", "Bea", "Blue")); });
      } else if (s.type == "start") {
        later.push_back([&] {
          room->Deliver("start", {{"gameMode", V("Normal")}});
          room->Deliver("respawn", {{"sessionId", V("me")},
                                    {"position", V(RoomMap{{"x", V(5.0)}, {"y", V(1.0)}, {"z", V(0.0)}})}});
          room->SetQuiet("countDown", V(0));
          room->SetQuiet("gameTime", V(3));
          room->SetField("tick", V(1));
          framesSinceStart = 0;
        });
      }
    };
    return room;
  };
  factory.server->onPoll = [&] {
    while (!later.empty()) {
      // Moved out and popped before it runs, so a step that makes the client send again can add to
      // the queue without disturbing this one. The loop then runs the added steps in the same
      // poll.
      auto step = std::move(later.front());
      later.pop_front();
      step();
    }
    if (framesSinceStart < 0) return;
    ++framesSinceStart;
    if (framesSinceStart == 30) room->SetQuiet("ballOwnerId", V("b1"));
    if (framesSinceStart == 40) room->SetQuiet("ballOwnerId", V("me"));
    // An empty owner means a free ball; the report's list of holders is expected to hold just b1
    // and me.
    if (framesSinceStart == 50) room->SetQuiet("ballOwnerId", V(""));
    if (framesSinceStart == 60) {
      // Set before the goal is announced, so a handler that reads the score finds it already
      // raised.
      room->SetQuiet("blueScore", V(1));
      room->Deliver("goal", {{"team", V("Blue")}, {"scoredBy", V("b1")}});
    }
    if (framesSinceStart == 180) {
      RoomArray rows{V(RoomMap{{"username", V("Me")}, {"team", V("Red")}, {"score", V(2)}, {"sessionId", V("me")}}),
                     V(RoomMap{{"username", V("Bea")}, {"team", V("Blue")}, {"score", V(10)}, {"sessionId", V("b1")}})};
      room->Deliver("end", {{"redScore", V(0)}, {"blueScore", V(1)}, {"scores", V(rows)}});
    }
  };

  HeadlessOnlineOptions online;
  online.mode = "create";
  online.team = Side::Red;
  online.teamMode = 2;
  online.roomSize = 2;
  online.waitSeconds = 20;
  OnlineMatchReport report;
  testing::internal::CaptureStdout();
  const bool played = PlayOnlineMatch(app, online, report);
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_TRUE(played);
  // The printed code is the region digit 0 followed by the room's own code, ab12.
  EXPECT_NE(out.find("Invite code: 0ab12"), std::string::npos) << out;
  EXPECT_EQ(report.inviteCode, "0ab12");
  EXPECT_EQ(report.sessionId, "me");
  ASSERT_TRUE(room);
  EXPECT_EQ(room->SentOf("start").size(), 1u) << "started once both sides had someone";
  // Asserted because the next line reads the first element.
  ASSERT_EQ(room->SentOf("setTeamMode").size(), 1u) << "the team mode is picked on the page";
  EXPECT_EQ(RoomNumber(RoomField(room->SentOf("setTeamMode")[0].payload, "teamMode")), 2.0);
  EXPECT_GT(room->SentOf("p").size(), 20u) << "the autopilot's avatar sends its snapshots";
  EXPECT_EQ(report.match.blueScore, 1);
  EXPECT_EQ(report.match.goals.size(), 1u);
  // Tabs separate name, side, score and session id, and the rows keep the order in which the
  // server sent them.
  EXPECT_EQ(report.resultRows, (std::vector<std::string>{"Me\tRed\t2\tme", "Bea\tBlue\t10\tb1"}));
  EXPECT_EQ(report.ballHolders, (std::vector<std::string>{"b1", "me"}));
  EXPECT_TRUE(report.match.returnedToMenu);
  EXPECT_EQ(room->leaveCount, 1) << "the room is left at the end";
  const std::string text = FormatOnlineReport(report, false);
  EXPECT_NE(text.find("Row Bea\tBlue\t10\tb1"), std::string::npos);
}

TEST(HeadlessOnline, AJoinTheServerRefusesEndsAtOnceWithItsMessage) {
  HeadlessOptions options;
  options.network = false;
  HeadlessApp app(options);
  FakeRoomClientFactory factory;
  app.world().services().rooms = &factory;
  ASSERT_TRUE(app.Boot());
  // A null room is the fake server's refusal.
  factory.server->autoAccept = [](const FakeRoomRequest&) { return std::shared_ptr<FakeRoom>(); };
  HeadlessOnlineOptions online;
  online.mode = "join";
  online.code = "0ZZ99Q";
  online.waitSeconds = 60;
  OnlineMatchReport report;
  LogCapture log;
  const uint64_t framesBefore = app.world().time().frameCount();
  EXPECT_FALSE(PlayOnlineMatch(app, online, report));
  // At 60 frames per second, waiting out the 60 seconds would take about 3600 frames, so fewer
  // than 60 shows the refusal ended the run.
  EXPECT_LT(app.world().time().frameCount() - framesBefore, 60u) << "no waiting out the minute";
  EXPECT_TRUE(log.Contains("The room could not be joined: Invalid invite code!"));
  ASSERT_FALSE(factory.server->requests.empty());
  // The leading 0 picks the region and is cut off before the room is asked for.
  EXPECT_EQ(factory.server->requests.back()->name, "ZZ99Q");
}

TEST(HeadlessOnline, AMalformedCodeIsRefusedBeforeAnythingStarts) {
  for (const char* code : {"", "0", "0nope", "7HXK7M"}) {
    HeadlessOnlineOptions online;
    online.mode = "join";
    online.code = code;
    // Made anew for each code, so a message logged for an earlier one cannot satisfy this check.
    LogCapture log;
    EXPECT_EQ(RunHeadlessOnline(HeadlessOptions{}, online), 2) << code;
    EXPECT_TRUE(log.ContainsPrefix("--online join needs a room's full invite code")) << code;
  }
}

}  // namespace
}  // namespace zf::test
