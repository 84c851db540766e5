/*
 * Turns a strength name into a BotStrength, and a strength into the multipliers and sprint chance
 * that the bots play with; it keeps no mutable state, so calls may come in any order.
 */
#include "ai/bot_skill.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace zf {

namespace {

// The two other strengths, tuned with the autopilot on seeds 1-200 (docs/ai.md).
constexpr BotSkill kEasy{.reactionScale = 0.8f,
                         .decisionIntervalScale = 1.5f,
                         .aimErrorScale = 1.8f,
                         .sprintChance = 0.3f,
                         .keeperReachScale = 1.0f};
constexpr BotSkill kHard{.reactionScale = 1.4f,
                         .decisionIntervalScale = 0.7f,
                         .aimErrorScale = 0.6f,
                         .sprintChance = 0.7f,
                         .keeperReachScale = 1.15f};

}  // namespace

BotSkill SkillOf(BotStrength strength) {
  switch (strength) {
    case BotStrength::Easy:
      return kEasy;
    case BotStrength::Hard:
      return kHard;
    case BotStrength::Normal:
      break;
  }
  // Normal, or a value outside the enum, gets the member defaults from the header, so changing
  // those defaults changes Normal.
  return BotSkill{};
}

std::optional<BotStrength> ParseBotStrength(std::string_view name) {
  std::string lower(name);
  // Taking unsigned char matters: std::tolower is undefined for negative values other than EOF,
  // which a plain char can hold.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "easy") return BotStrength::Easy;
  if (lower == "normal") return BotStrength::Normal;
  if (lower == "hard") return BotStrength::Hard;
  // Only whole words match, so "HARD" parses but "hard " with a trailing space or an empty name
  // gives none.
  return std::nullopt;
}

std::string_view BotStrengthName(BotStrength strength) {
  switch (strength) {
    case BotStrength::Easy:
      return "Easy";
    case BotStrength::Hard:
      return "Hard";
    case BotStrength::Normal:
      break;
  }
  return "Normal";
}

}  // namespace zf
