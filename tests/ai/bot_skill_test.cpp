// The bots' three strengths: Normal is the game's own play, and the other two move every
// knob of skill the same way (Easy slower, looser and less reach; Hard the opposite).
#include "ai/bot_skill.h"

#include <gtest/gtest.h>

#include "ai/ai_player.h"

namespace zf {
namespace {

TEST(BotSkill, NormalLeavesEveryValueAsTheBotHasItAndTheOthersGoOppositeWays) {
  const BotSkill normal = SkillOf(BotStrength::Normal);
  const BotSkill plain{};
  EXPECT_EQ(normal.reactionScale, 1.0f);
  EXPECT_EQ(normal.decisionIntervalScale, 1.0f);
  EXPECT_EQ(normal.aimErrorScale, 1.0f);
  EXPECT_EQ(normal.keeperReachScale, 1.0f);
  EXPECT_EQ(normal.sprintChance, plain.sprintChance);
  EXPECT_EQ(AIPlayer().skill.sprintChance, 0.5f) << "a bot made without a strength plays Normal";

  const BotSkill easy = SkillOf(BotStrength::Easy), hard = SkillOf(BotStrength::Hard);
  EXPECT_LT(easy.reactionScale, 1.0f);
  EXPECT_GT(hard.reactionScale, 1.0f);
  EXPECT_GT(easy.decisionIntervalScale, 1.0f);
  EXPECT_LT(hard.decisionIntervalScale, 1.0f);
  EXPECT_GT(easy.aimErrorScale, 1.0f);
  EXPECT_LT(hard.aimErrorScale, 1.0f);
  EXPECT_LT(easy.sprintChance, 0.5f);
  EXPECT_GT(hard.sprintChance, 0.5f);
  EXPECT_LE(easy.keeperReachScale, 1.0f);
  EXPECT_GT(hard.keeperReachScale, 1.0f);
}

TEST(BotSkill, NamesReadInAnyCaseAndNothingElse) {
  const struct {
    const char* text;
    std::optional<BotStrength> strength;
  } cases[] = {{"easy", BotStrength::Easy}, {"Normal", BotStrength::Normal}, {"HARD", BotStrength::Hard},
               {"", std::nullopt},          {"medium", std::nullopt},        {"hard ", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ParseBotStrength(c.text), c.strength) << '"' << c.text << '"';
  for (BotStrength s : {BotStrength::Easy, BotStrength::Normal, BotStrength::Hard})
    EXPECT_EQ(ParseBotStrength(BotStrengthName(s)), s);
}

}  // namespace
}  // namespace zf
