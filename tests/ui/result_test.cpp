// The result screen's rows: offline from the game view's avatars, online from the server's
// result.

#include <gtest/gtest.h>

#include "match/match_scene.h"
#include "rules/result_message.h"

namespace zf::test {
namespace {

// A copy of what one row displays, so the checks do not hold on to row objects that a later
// showing replaces.
struct Row {
  std::string name, score;
  bool you;
  Color tint;
};

// Reads the rows in child order, which is the order the tests compare. Each row needs an Image of
// its own and children named Username, Score and You, because no lookup is checked. The You child
// exists on every row; whether it is active marks the local player.
std::vector<Row> Rows(GameObject* holder) {
  std::vector<Row> out;
  for (GameObject* row : holder->children())
    out.push_back({row->FindChild("Username")->GetComponent<Text>()->text,
                   row->FindChild("Score")->GetComponent<Text>()->text, row->FindChild("You")->activeSelf(),
                   row->GetComponent<Image>()->color});
  return out;
}

TEST(ResultScreen, OfflineListsTenRowsFivePerSideWithExactlyOneYou) {
  TestWorld tw;
  MatchScene scene(tw.world);
  scene.Open();
  tw.Step();
  GameController& gc = *scene.controller;
  gc.redScore = 1;
  gc.blueScore = 4;
  // Set on the avatar itself; the offline row must pick it up and show "22".
  scene.you->score = 22;
  Result& result = *scene.result;

  for (int shown = 0; shown < 2; ++shown) {  // a second showing leaves one set of rows
    result.ShowResults();
    tw.Step();
    const auto red = Rows(result.redTeamHolder.get());
    const auto blue = Rows(result.blueTeamHolder.get());
    ASSERT_EQ(red.size(), 5u);
    ASSERT_EQ(blue.size(), 5u);
    // Counted across both sides, so a marker on a red row as well as on the blue one would give 2
    // and fail.
    int yous = 0;
    for (const auto& r : red) {
      yous += r.you;
      EXPECT_EQ(r.tint, result.redColor);
    }
    for (const auto& r : blue) {
      yous += r.you;
      EXPECT_EQ(r.tint, result.blueColor);
    }
    EXPECT_EQ(yous, 1);
    EXPECT_EQ(blue.front().name, "You") << "rows keep the order the game view lists its avatars";
    EXPECT_EQ(blue.front().score, "22");
    EXPECT_TRUE(blue.front().you);
    EXPECT_EQ(result.redScoreResultText->text, "1");
    EXPECT_EQ(result.blueScoreResultText->text, "4");
  }
}

TEST(ResultScreen, OnlineRowsFollowTheMessageAndMarkTheLocalSession) {
  TestWorld tw;
  // The scene has no bots here, and the four rows below come from the message's scores.
  MatchScene scene(tw.world, {.bots = false, .ball = false});
  scene.Open();
  // Matches Bo's entry, so his row alone should carry the marker.
  scene.network->sessionId = "s2";
  ResultMessage data;
  data.redScore = 3;
  data.blueScore = 2;
  // A side the room names and this game does not know reads as none (room_records.cpp).
  data.scores = {{"Ana", Side::Red, 30, "s1"},
                 {"Bo", Side::Blue, 12, "s2"},
                 {"Cy", std::nullopt, 5, "s3"},
                 {"Di", Side::Red, 0, ""}};
  scene.result->ShowResultsWithData(data);
  tw.Step();
  const auto red = Rows(scene.result->redTeamHolder.get());
  const auto blue = Rows(scene.result->blueTeamHolder.get());
  ASSERT_EQ(red.size(), 2u);
  ASSERT_EQ(blue.size(), 2u) << "a side other than Red is listed with Blue";
  EXPECT_EQ(red[0].name, "Ana");
  EXPECT_EQ(red[0].score, "30");
  EXPECT_FALSE(red[0].you);
  EXPECT_FALSE(red[1].you) << "an empty session id is nobody's";
  EXPECT_EQ(blue[0].name, "Bo");
  EXPECT_TRUE(blue[0].you);
  EXPECT_EQ(blue[1].name, "Cy");
  EXPECT_EQ(blue[1].tint, scene.result->blueColor);
  EXPECT_EQ(scene.result->redScoreResultText->text, "3");

  // Now the local id is empty, just like Di's. A plain comparison of the two would mark Di as the
  // local player, so an empty id must be ruled out before comparing.
  scene.network->sessionId.clear();
  scene.result->ShowResultsWithData(data);
  tw.Step();
  for (const auto& r : Rows(scene.result->redTeamHolder.get())) EXPECT_FALSE(r.you);
  for (const auto& r : Rows(scene.result->blueTeamHolder.get())) EXPECT_FALSE(r.you);
}

TEST(ResultScreen, ClearHolderRemovesEveryRow) {
  TestWorld tw;
  MatchScene scene(tw.world);
  scene.Open();
  scene.result->ShowResults();
  scene.result->ClearHolder(scene.result->redTeamHolder.get());
  // Checked without a step in between: the rows must be gone from the holder as soon as
  // ClearHolder returns, and the other side keeps its five.
  EXPECT_EQ(scene.result->redTeamHolder->childCount(), 0);
  EXPECT_EQ(scene.result->blueTeamHolder->childCount(), 5);
  // A null holder must be accepted and ignored.
  scene.result->ClearHolder(nullptr);
}

}  // namespace
}  // namespace zf::test
