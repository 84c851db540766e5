#pragma once
// The result screen: each side's final score and one row per player under its side, with the
// player's name, match points and a marker on the local user's row. Offline the rows come from
// the game view's avatars, online from the room server's "end" message. It fills itself when the
// match announces its result (the match shows the screen first).

#include <array>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "rules/side.h"

namespace zf {

class GameController;
class MatchAuthority;
class MatchFigures;
class MatchEvents;
struct MatchEvent;
class TeamPlayer;
class Text;
struct PlayerScoreMessage;
struct ResultMessage;

class Result : public Component {
 public:
  /// One row: a root with an Image (the row's tint) and the children "Username" (Text), "Score"
  /// (Text) and "You" (shown on the local user's row).
  Template scoreTemplate;
  /// The two lists rows are put into.
  ObjectRef redTeamHolder;
  ObjectRef blueTeamHolder;
  Color redColor{0.85f, 0.2f, 0.2f, 1.0f};
  Color blueColor{0.2f, 0.35f, 0.9f, 1.0f};
  /// Scores of an offline match.
  Ref<GameController> gameController;
  Ref<Text> redScoreResultText;
  Ref<Text> blueScoreResultText;
  /// The local user's session id online, and the room's last result.
  Ref<MatchAuthority> matchAuthority;
  /// The match's announcements; the result fills the screen.
  Ref<MatchEvents> matchEvents;

  // Beside the rows: who scored and when, and the match's figures (optional).
  /// The counts of the match.
  Ref<MatchFigures> figures;
  /// Each side's scorers with their minutes ("Zed 3', Ann 41'").
  Ref<Text> redScorersText;
  Ref<Text> blueScorersText;
  /// The figures in this order: shots, shots on target, passes completed of attempted,
  /// tackles won, saves, possession.
  static constexpr int FIGURE_COUNT = 6;
  std::array<Ref<Text>, FIGURE_COUNT> redFigureTexts;
  std::array<Ref<Text>, FIGURE_COUNT> blueFigureTexts;
  /// Writes the scorers and the figures from `figures`.
  void ShowFigures();

  /// Offline: clears both lists, shows the match controller's scores and one row per avatar of
  /// the game view, in scene order.
  void ShowResults();
  /// Online: the same from the room server's "end" message, rows in the message's order.
  void ShowResultsWithData(const ResultMessage& data);
  /// Destroys every row of one list.
  void ClearHolder(GameObject* holder);
  /// Adds the row of an avatar; "You" shows when it is the local user's.
  void CreateScore(const TeamPlayer& player);
  /// Adds the row of a player of the message; "You" shows when its session id is the local
  /// user's.
  void CreateScoreByData(const PlayerScoreMessage& player);
  /// The match's result: offline ShowResults(); online the room's last result, or (with a
  /// warning) the scores the match knows when the room sent none.
  void OnMatchResult(const MatchEvent& e);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void AddRow(const std::string& username, std::optional<Side> team, int score, bool isYou);
  void ClearBoth();
  Ref<MatchEvents> listening_;
  uint64_t subscription_ = 0;
};

}  // namespace zf
