#pragma once
// The room screens of the menu: the create-or-join page (shows the region), the page of a room
// the user created (full invite code, both teams with their counts, the team mode, start and
// share), and the page of a room joined by code (the same lists, the room's team mode, share).
// They are popup pages: showing one enables its component, which starts the room session; the
// server's match start switches to the game view from whichever of them is open.

#include <string>

#include "engine/engine.h"
#include "rules/side.h"

namespace zf {

class Dropdown;
class GameSettings;
class InputField;
class NetworkManager;
class OverlayMenu;
class PopupManager;
class Text;
class ViewController;

/// The full invite code of a room: the region digit, then the room's own code ("1" + "ab12").
std::string FullInviteCode(int regionIndex, const std::string& inviteCode);

/// The create-or-join page. Entering it switches the match settings to online play, so that a
/// room can be created or joined after a bot match.
class UICreateOrJoin : public Component {
 public:
  /// Shows the current region's name every frame.
  Ref<Text> regionText;

 protected:
  void OnEnable() override;
  void Update() override;
};

/// What both room pages share: the session, the team lists and counts, the invite code, share,
/// and the switch to the game view at the match start.
class UIRoomScreen : public Component {
 public:
  /// Found when the page is enabled.
  Ref<NetworkManager> networkManager;
  Ref<PopupManager> popupManager;
  Ref<ViewController> viewController;
  Ref<Text> inviteCodeText;
  Ref<Text> blueTeamPlayerCountText;
  Ref<Text> redTeamPlayerCountText;
  ObjectRef redTeamHolder;
  ObjectRef blueTeamHolder;
  /// A row with a child label "Username".
  Template rowTemplate;
  /// Shown while the session connects (handed to the session when it has none).
  ObjectRef loadingIndicator;
  /// The menu's message box: the join page's complaints and the share notice.
  Ref<OverlayMenu> overlay;
  /// The match has started from this page.
  bool isStarted = false;
  /// Game time of the last rebuild of the team lists.
  double lastPlayersUpdate = -1.0;

  /// Least game time between two rebuilds of the team lists.
  static constexpr double PLAYERS_UPDATE_INTERVAL = 0.25;

  /// "In goal" or "In the field": where the local user plays in the next match.
  Ref<Text> keepGoalText;

  /// networkManager.SelectTeam(team).
  void SelectTeam(Side team);
  /// The local user keeps its side's goal in the next matches, or plays in the field again
  /// (networkManager.KeepGoal).
  void ToggleKeepGoal();
  /// Shares the full invite code as plain text.
  void ShareInviteLink();
  /// The full invite code; "" without a session or a room.
  std::string GetFullInviteCode();

 protected:
  /// Finds the session and subscribes the game-start step; false (and logged) without one.
  bool FindSession();
  /// The invite code and the count labels.
  void UpdateLabels();
  /// Rebuilds the team lists at most every PLAYERS_UPDATE_INTERVAL.
  void UpdateTeamLists();
  void OnGameStart();
  /// True when the session holds a room whose state has a players map.
  bool HasPlayersMap(size_t& entries) const;

 private:
  uint64_t startSubscription_ = 0;
  Ref<NetworkManager> subscribedTo_;
};

/// The page of a newly created room.
class UICreateRoom : public UIRoomScreen {
 public:
  /// Its selected index is the team-mode index (0 "2v2", 1 "3v3", 2 "4v4", 3 "5v5").
  Ref<Dropdown> gameModeDropdown;
  /// Shows whether the room fills its empty seats with bots ("Bots: On" / "Bots: Off").
  Ref<Text> botsText;

  /// networkManager.StartMatch().
  void StartMatch();
  /// networkManager.SetTeamMode(the dropdown's index).
  void SetTeamMode();
  /// Turns the room's bots off when they are on, on when off (networkManager.SetBots).
  void ToggleBots();

 protected:
  void OnEnable() override;
  void Update() override;
};

/// The page of a room joined by its code.
class UIPrivateRoom : public UIRoomScreen {
 public:
  /// The code the user typed (on the join page).
  Ref<InputField> inviteCodeInputField;
  /// Shows the room's team mode.
  Ref<Text> gameModeText;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
};

/// Shows `target` exactly while the session is in a room (the match's leave control).
class ShowWhileConnected : public Component {
 public:
  Ref<NetworkManager> networkManager;
  ObjectRef target;

 protected:
  void Update() override;
};

}  // namespace zf
