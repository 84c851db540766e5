#pragma once
// The "Leaderboard" popup's content: the all-time goals ranking. Two layouts: the top 100 (the
// user's row is in the list) and beyond 100 (a separate row for the user). Rows alternate two
// colours, the user's row has its own, each shows a flag, and after the list is built it
// scrolls so that the user's row is in view.

#include <array>
#include <optional>
#include <string>

#include "engine/engine.h"

namespace zf {

struct LeaderboardResult;
class AccountController;
class ScrollRect;

class Leaderboard : public Component {
 public:
  /// Positions above this use the beyond-100 layout.
  static constexpr int TOP_LIST_SIZE = 100;
  /// Height of a row, in layout units.
  static constexpr float ROW_HEIGHT = 90.0f;
  /// Flag pictures are resources under this path, named by the backend's country text.
  static constexpr std::string_view FLAG_PATH = "Textures/Flags/";

  /// Index 0: the top-100 layout; index 1: the beyond-100 layout.
  std::array<Ref<ScrollRect>, 2> scrollRect;
  std::array<ObjectRef, 2> contentHolder;
  /// The row template: "Background" (image), "Rank", "Username", "Goals", "GamesPlayed"
  /// (texts) and "Country" (image).
  Template itemEntity;
  /// The user's own row in the beyond-100 layout.
  ObjectRef yourRankEntity;
  ObjectRef greaterThan100Entity;
  ObjectRef lessThan100Entity;
  Color oddItemColor{0.16f, 0.2f, 0.3f, 1.0f};
  Color evenItemColor{0.1f, 0.13f, 0.2f, 1.0f};
  Color playerItemColor{0.9f, 0.6f, 0.1f, 1.0f};
  /// Wait before scrolling to the user's row, in seconds of game time.
  float scrollDelay = 0.1f;
  Ref<AccountController> accountController;
  /// The layout in use (0 = top 100, 1 = beyond 100).
  int contentView = 0;

  /// Sends "get_goals_leaderboard_alltime_v2" with the account's session.
  void LoadLeaderboardData();
  /// Rebuilds the list in the layout the user's position asks for, then scrolls to the user.
  void OnLeaderboardResponse(const std::optional<LeaderboardResult>& data, const std::string& error);
  /// Removes every row of the layout in use.
  void ClearMapList();
  /// After `scrollDelay`, puts the list's vertical position at 1 - index / total.
  Routine ScrollToPlayerPosition(int playerItemIndex, int totalItems);

 protected:
  void OnEnable() override { LoadLeaderboardData(); }
};

}  // namespace zf
