/*
 * Fills the result screen when a match result event arrives while the component is enabled. An
 * offline result is read from the match controller, an online one from the room's result message,
 * or from the event's own scores when there is no message. Both paths clear the old rows, write
 * the two totals, add one row per player through AddRow and finish with the match figures.
 */
#include "ui/result.h"

#include "engine/ui.h"
#include "match/game_controller.h"
#include "rules/match_authority.h"
#include "rules/match_events.h"
#include "rules/result_message.h"
#include "rules/team_player.h"
#include "ui/match_figures.h"

namespace zf {

void Result::OnEnable() {
  if (!matchEvents) return;
  // Remembers the very source subscribed to, so that OnDisable unsubscribes from that one even if
  // matchEvents has been pointed elsewhere since.
  listening_ = matchEvents;
  // The callback holds a Ref instead of a bare this, and checks it before use, in case an event
  // arrives after the component is gone.
  subscription_ = matchEvents->Subscribe([self = Ref<Result>(this)](const MatchEvent& e) {
    if (self && e.kind == MatchEventKind::Result) self->OnMatchResult(e);
  });
}

void Result::OnDisable() {
  if (listening_) listening_->Unsubscribe(subscription_);
  listening_.reset();
}

void Result::OnMatchResult(const MatchEvent& e) {
  if (!e.online) {
    ShowResults();
    return;
  }
  if (const ResultMessage* data = matchAuthority ? matchAuthority->ResultsData() : nullptr) {
    ShowResultsWithData(*data);
    return;
  }
  Log::Warning("No match result from the room: the result screen shows the last known scores");
  // Only the two totals are known here, so the screen shows them without any player rows.
  ResultMessage known;
  known.redScore = e.redScore;
  known.blueScore = e.blueScore;
  ShowResultsWithData(known);
}

void Result::ClearHolder(GameObject* holder) {
  if (!holder) return;
  for (GameObject* row : holder->children()) world().Destroy(row);
}

void Result::ClearBoth() {
  ClearHolder(redTeamHolder.get());
  ClearHolder(blueTeamHolder.get());
}

void Result::ShowResults() {
  // Clearing comes before the controller check, so rows of an earlier match do not remain even
  // when this result turns out empty.
  ClearBoth();
  if (!gameController) {
    Log::Warning("Result: no match controller, the offline result is empty");
    return;
  }
  if (redScoreResultText) redScoreResultText->text = std::to_string(gameController->redScore);
  if (blueScoreResultText) blueScoreResultText->text = std::to_string(gameController->blueScore);
  for (TeamPlayer* player : gameController->GetPlayersAllPlayers()) CreateScore(*player);
  ShowFigures();
}

void Result::ShowFigures() {
  const MatchFigures* f = figures.get();
  if (!f) return;
  if (redScorersText) redScorersText->text = f->ScorersText(Side::Red);
  if (blueScorersText) blueScorersText->text = f->ScorersText(Side::Blue);
  const auto write = [&](const std::array<Ref<Text>, FIGURE_COUNT>& texts, const SideFigures& s, Side side) {
    // The order here must match the order of the text references in redFigureTexts and
    // blueFigureTexts, since both are walked by the same index. Seven completed passes from nine
    // attempts read "7 of 9". A text that is not set is skipped.
    const std::string values[FIGURE_COUNT] = {
        std::to_string(s.shots),
        std::to_string(s.shotsOnTarget),
        std::to_string(s.passesCompleted) + " of " + std::to_string(s.passAttempts),
        std::to_string(s.tackles),
        std::to_string(s.saves),
        std::to_string(f->PossessionPercent(side)) + "%"};
    for (int i = 0; i < FIGURE_COUNT; ++i)
      if (Text* t = texts[static_cast<size_t>(i)].get()) t->text = values[i];
  };
  write(redFigureTexts, f->red(), Side::Red);
  write(blueFigureTexts, f->blue(), Side::Blue);
}

void Result::ShowResultsWithData(const ResultMessage& data) {
  ClearBoth();
  if (redScoreResultText) redScoreResultText->text = std::to_string(data.redScore);
  if (blueScoreResultText) blueScoreResultText->text = std::to_string(data.blueScore);
  for (const PlayerScoreMessage& player : data.scores) CreateScoreByData(player);
  ShowFigures();
}

void Result::CreateScore(const TeamPlayer& player) { AddRow(player.username, player.team, player.score, player.isYou); }

void Result::CreateScoreByData(const PlayerScoreMessage& player) {
  // Without a session id of our own no row is ours (an empty id would match every empty one).
  const std::string mine = matchAuthority ? matchAuthority->LocalSessionId() : std::string();
  const bool isYou = !mine.empty() && player.sessionId == mine;
  AddRow(player.username, player.team, player.score, isYou);
}

void Result::AddRow(const std::string& username, std::optional<Side> team, int score, bool isYou) {
  // A row of no side this game knows is listed with Blue.
  const bool red = team == Side::Red;
  GameObject* holder = red ? redTeamHolder.get() : blueTeamHolder.get();
  if (!holder || !scoreTemplate) {
    Log::Warning("Result: no row template or list, the row of " + username + " is not shown");
    return;
  }
  GameObject& row = world().Instantiate(scoreTemplate, holder);
  if (Image* tint = row.GetComponent<Image>()) tint->color = red ? redColor : blueColor;
  // The parts are found by object name, so renaming a child of the template silently drops that
  // part from the rows.
  if (GameObject* name = row.FindChild("Username"))
    if (Text* text = name->GetComponent<Text>()) text->text = username;
  if (GameObject* points = row.FindChild("Score"))
    if (Text* text = points->GetComponent<Text>()) text->text = std::to_string(score);
  if (GameObject* you = row.FindChild("You")) you->SetActive(isYou);
  // Activated explicitly, so the row shows whether or not the template itself is active.
  row.SetActive(true);
}

}  // namespace zf
