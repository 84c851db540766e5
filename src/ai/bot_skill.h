#pragma once
// How well the bots play: three strengths of the same rules. A strength changes only what a
// player would call skill (how fast a bot reacts to where its target went, how often it may
// tackle or sidestep, how far its shots stray, how often it sprints, how far its keeper
// reaches); the physics, the ball and the rules stay the same for everybody. Normal is the
// game's own play: every value of its skill leaves the bots exactly as they are.

#include <optional>
#include <string_view>

namespace zf {

enum class BotStrength { Easy, Normal, Hard };

struct BotSkill {
  /// × the rate at which a bot's smoothed target follows its target (its reaction).
  float reactionScale = 1.0f;
  /// × the least time between two tackles, two slides and two sidesteps (its decisions).
  float decisionIntervalScale = 1.0f;
  /// × the scatter of its shots around the aimed point (its aim).
  float aimErrorScale = 1.0f;
  /// The chance that a sprint choice is a sprint (its effort).
  float sprintChance = 0.5f;
  /// × the keeper's guard circle and dive reach.
  float keeperReachScale = 1.0f;
};

/// The skill of a strength (see docs/ai.md for the figures they give).
BotSkill SkillOf(BotStrength strength);
/// "easy", "normal", "hard" (any case) or none.
std::optional<BotStrength> ParseBotStrength(std::string_view name);
/// "Easy", "Normal" or "Hard".
std::string_view BotStrengthName(BotStrength strength);

}  // namespace zf
