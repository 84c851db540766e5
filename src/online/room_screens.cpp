/*
 * Drives the menu's online room pages by reading the session's room state every frame; the match
 * start is what arrives as an event. Enabling a room page runs FindSession, which has to succeed
 * before the page creates or joins a room. From then on its Update waits for HasPlayersMap to
 * confirm a room, because UpdateLabels and UpdateTeamLists dereference the session and its room
 * unchecked. User actions go the other way, as requests to the session, and show up on the page
 * once the room state has changed.
 */
#include "online/room_screens.h"

#include "engine/ui.h"
#include "online/network_manager.h"
#include "online/share_utility.h"
#include "player/overlay_menu.h"
#include "rules/game_settings.h"
#include "rules/shared_storage.h"
#include "ui/popup_manager.h"
#include "ui/view_controller.h"

namespace zf {

namespace {

constexpr const char* kNoSession = "NetworkManager not found in the scene.";

void SetText(const Ref<Text>& label, const std::string& text) {
  if (label) label->text = text;
}

/// The shortest decimal form of a state number (5 shows as "5", 2.5 as "2.5").
std::string ShortNumber(float v) {
  // "%g" keeps at most six significant digits, so any float fits the buffer; from 1000000 on the
  // text turns to exponent form ("1e+06").
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

}  // namespace

// Joined without a separator, so the prefix stays a single digit for indices 0 to 9 only.
std::string FullInviteCode(int regionIndex, const std::string& inviteCode) {
  return std::to_string(regionIndex) + inviteCode;
}

// ---- Create or join ---------------------------------------------------------------------------

void UICreateOrJoin::OnEnable() {
  for (GameSettings* settings : world().FindObjectsOfType<GameSettings>(true)) settings->isMultiplayer = true;
}

void UICreateOrJoin::Update() {
  const auto& regions = SharedStorage::regions;
  const int index = SharedStorage::regionIndex;
  // An index outside the region list leaves the label with its previous text.
  if (index >= 0 && static_cast<size_t>(index) < regions.size()) SetText(regionText, regions[index]);
}

// ---- Both room pages --------------------------------------------------------------------------

bool UIRoomScreen::FindSession() {
  if (!networkManager) {
    if (auto* found = world().FindObjectOfType<NetworkManager>(true)) networkManager = *found;
  }
  if (!networkManager) {
    Log::Error(kNoSession);
    return false;
  }
  // Fills an empty slot only: an indicator the session already has is kept.
  if (!networkManager->loadingEntity && loadingIndicator) networkManager->loadingEntity = loadingIndicator;
  // One subscription per page: enabling it again replaces the last one.
  if (subscribedTo_) subscribedTo_->onGameStartedEvent.Unsubscribe(startSubscription_);
  // The session holds this callback, not the page, so the captured Ref is tested before each call
  // through it.
  Ref<UIRoomScreen> self = *this;
  startSubscription_ = networkManager->onGameStartedEvent.Subscribe([self] {
    if (self) self->OnGameStart();
  });
  // Remembers which session holds the subscription id, so the next enable unsubscribes from that
  // one even if networkManager points elsewhere by then.
  subscribedTo_ = networkManager;
  return true;
}

void UIRoomScreen::OnGameStart() {
  // Set before the popup is hidden: hiding can disable the page, and the joined page's OnDisable
  // reads this flag.
  isStarted = true;
  if (popupManager) popupManager->Hide();
  if (viewController) {
    viewController->SetView(std::string(ViewController::GAME_VIEW));
  } else {
    Log::Error("No view controller: the match cannot be shown");
  }
}

void UIRoomScreen::SelectTeam(Side team) {
  if (!networkManager) {
    Log::Error(kNoSession);
    return;
  }
  networkManager->SelectTeam(team);
}

std::string UIRoomScreen::GetFullInviteCode() {
  if (!networkManager) {
    Log::Error(kNoSession);
    return {};
  }
  // Not logged, unlike a missing session: the page is already open while its room is still being
  // created or joined.
  if (!networkManager->room) return {};
  const RoomMap& state = networkManager->room->state();
  return FullInviteCode(SharedStorage::regionIndex, RoomString(RoomField(state, "inviteCode")));
}

void UIRoomScreen::ShareInviteLink() {
  const std::string code = GetFullInviteCode();
  const std::string text = ShareUtility::InviteText(code);
  // InviteText returns the bare code when there is no link to build, so equality with the code
  // selects the clipboard wording. A failed share or an empty code shows no notice.
  if (ShareUtility::ShareText(world(), text) && overlay && !code.empty())
    overlay->ShowMessage(text == code ? "Invite code " + code + " copied to the clipboard"
                                      : "Invite link for room " + code + " shared");
}

bool UIRoomScreen::HasPlayersMap(size_t& entries) const {
  // Reset first so that callers read 0 on every early return. The created page also waits for a
  // first entry, while the joined page accepts an empty map.
  entries = 0;
  if (!networkManager || !networkManager->room) return false;
  const RoomMap* players = RoomMapOf(RoomField(networkManager->room->state(), "players"));
  if (!players) return false;
  entries = players->size();
  return true;
}

void UIRoomScreen::UpdateLabels() {
  const RoomMap& state = networkManager->room->state();
  SetText(inviteCodeText, GetFullInviteCode());
  // An entry whose team does not parse counts for neither side. Two red users, one blue user and a
  // blue bot with maxTeamSize 3 show as "2/3" and "1/3".
  int red = 0, blue = 0;
  if (const RoomMap* players = RoomMapOf(RoomField(state, "players"))) {
    for (const auto& [key, entry] : *players) {
      if (IsBotSessionId(key)) continue;  // the users of the room; bots only fill matches
      const std::optional<Side> team = ParseSide(RoomString(RoomField(entry, "team")));
      red += team == Side::Red ? 1 : 0;
      blue += team == Side::Blue ? 1 : 0;
    }
  }
  const std::string max = ShortNumber(static_cast<float>(RoomNumber(RoomField(state, "maxTeamSize"))));
  SetText(blueTeamPlayerCountText, std::to_string(blue) + "/" + max);
  SetText(redTeamPlayerCountText, std::to_string(red) + "/" + max);
  const std::string me = networkManager->room->sessionId();
  // Without the empty check, a session with no id yet would match a goalkeeper field that is empty
  // too.
  const bool inGoal = !me.empty() && (RoomString(RoomField(state, "redGoalKeeper")) == me ||
                                      RoomString(RoomField(state, "blueGoalKeeper")) == me);
  SetText(keepGoalText, inGoal ? "In goal" : "In the field");
}

void UIRoomScreen::ToggleKeepGoal() {
  if (!networkManager || !networkManager->room) {
    Log::Error(kNoSession);
    return;
  }
  const RoomMap& state = networkManager->room->state();
  const std::string me = networkManager->room->sessionId();
  const bool inGoal =
      RoomString(RoomField(state, "redGoalKeeper")) == me || RoomString(RoomField(state, "blueGoalKeeper")) == me;
  // Asks for the opposite of what the room state shows; no local flag is kept, so the label
  // changes when the state does.
  networkManager->KeepGoal(!inGoal);
}

void UIRoomScreen::UpdateTeamLists() {
  const double now = world().time().gameTime();
  // The initial -1 lets the first call through at once. After a rebuild at 10.0, a call at 10.2
  // returns here and one at 10.25 rebuilds.
  if (lastPlayersUpdate >= 0.0 && now - lastPlayersUpdate < PLAYERS_UPDATE_INTERVAL) return;
  // Old rows go before the players are checked, so an empty or missing map leaves empty lists
  // instead of stale names.
  for (const ObjectRef& holder : {redTeamHolder, blueTeamHolder}) {
    if (!holder) continue;
    for (GameObject* row : holder->children()) world().Destroy(row);
  }
  lastPlayersUpdate = now;
  const RoomMap* players = RoomMapOf(RoomField(networkManager->room->state(), "players"));
  if (!players || players->empty() || !rowTemplate) return;
  for (const auto& [key, entry] : *players) {
    if (IsBotSessionId(key)) continue;
    GameObject* holder =
        ParseSide(RoomString(RoomField(entry, "team"))) == Side::Red ? redTeamHolder.get() : blueTeamHolder.get();
    if (!holder) continue;
    GameObject& row = world().Instantiate(rowTemplate, holder);
    if (GameObject* label = row.FindChild("Username")) {
      if (auto* text = label->GetComponent<Text>()) text->text = RoomString(RoomField(entry, "username"));
    }
    // Activated last, once the name has been filled in.
    row.SetActive(true);
  }
}

// ---- The created room -------------------------------------------------------------------------

void UICreateRoom::OnEnable() {
  // The same component serves every showing of the page, so the flag of an earlier match has to be
  // cleared.
  isStarted = false;
  if (!FindSession()) return;
  networkManager->CreateRoom();
}

void UICreateRoom::Update() {
  size_t entries = 0;
  // Until the first player entry arrives, the labels and lists keep what they last showed.
  if (!HasPlayersMap(entries) || entries == 0) return;
  UpdateLabels();
  UpdateTeamLists();
  SetText(botsText, networkManager->RoomHasBots() ? "Bots: On" : "Bots: Off");
}

void UICreateRoom::ToggleBots() {
  if (!networkManager || !networkManager->room) {
    Log::Error(kNoSession);
    return;
  }
  networkManager->SetBots(!networkManager->RoomHasBots());
}

void UICreateRoom::StartMatch() {
  if (!networkManager) {
    Log::Error(kNoSession);
    return;
  }
  networkManager->StartMatch();
}

void UICreateRoom::SetTeamMode() {
  if (!networkManager) {
    Log::Error(kNoSession);
    return;
  }
  // Without a dropdown the mode falls back to index 0.
  networkManager->SetTeamMode(gameModeDropdown ? gameModeDropdown->value() : 0);
}

// ---- The joined room --------------------------------------------------------------------------

void UIPrivateRoom::OnEnable() {
  const std::string code = inviteCodeInputField ? inviteCodeInputField->text : std::string();
  // Checked before the session is looked up, so an empty code neither subscribes nor joins; it
  // returns the user to the code popup.
  if (code.empty()) {
    if (popupManager) popupManager->Show("JoinWithCode");
    if (overlay) overlay->ShowMessage("Please enter a valid invite code.");
    return;
  }
  isStarted = false;
  if (!FindSession()) {
    if (popupManager) popupManager->Show("JoinWithCode");
    if (overlay) overlay->ShowMessage("Network has an issue!");
    return;
  }
  networkManager->JoinRoom(code);
  // A non-empty code proves the field exists, so no null check is needed. The code was copied
  // above; clearing the field makes the next enable ask for a new one.
  inviteCodeInputField->SetText("");
}

void UIPrivateRoom::OnDisable() {
  // Covers leaving before a match start, including the paths where OnEnable returned without
  // clearing the field.
  if (!isStarted && inviteCodeInputField) inviteCodeInputField->SetText("");
}

void UIPrivateRoom::Update() {
  if (!networkManager) {
    Log::Error(kNoSession);
    return;
  }
  size_t entries = 0;
  if (!HasPlayersMap(entries)) return;
  UpdateLabels();
  SetText(gameModeText, NetworkManager::GetTeamModeByInt(
                            static_cast<int>(RoomNumber(RoomField(networkManager->room->state(), "teamMode")))));
  UpdateTeamLists();
}

// ---- The match's leave control ------------------------------------------------------------------

void ShowWhileConnected::Update() {
  const bool connected = networkManager && networkManager->isConnected;
  // Compares first so that SetActive runs on a change of connection, not every frame.
  if (target && target->activeSelf() != connected) target->SetActive(connected);
}

}  // namespace zf
