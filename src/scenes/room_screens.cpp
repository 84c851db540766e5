// The online pages of the menu. Each is a popup page; showing the create-room page creates a
// room, showing the joined-room page joins the code typed on the join page.

#include "scenes/room_screens.h"

#include "online/deep_link_controller.h"
#include "online/network_manager.h"
#include "online/room_failures.h"
#include "online/room_screens.h"
#include "player/overlay_menu.h"
#include "scenes/scene_kit.h"
#include "ui/popup_manager.h"
#include "ui/view_controller.h"

namespace zf::scenes {

namespace {
using namespace kit;

const Color kPageButton{0.2f, 0.25f, 0.35f, 1.0f};

/// One user's row in a team list.
Template RowTemplate() {
  return Template{"PlayerRow", [](GameObject& row) {
                    World& w = row.world();
                    row.AddComponent<RectTransform>().sizeDelta = {420, 56};
                    Image& bg = row.AddComponent<Image>();
                    bg.color = Color(1, 1, 1, 0.12f);
                    // The background is only decoration, so it takes no part in pointer hits.
                    bg.raycastTarget = false;
                    // The name starts empty; whoever creates a row from the template finds this
                    // label as "Username" and fills it in.
                    Label(w, row, "Username", "", kCenter, {0, 0}, {400, 56}, 32);
                  }};
}

// Makes a click open a popup page by name. The name is captured by value because callers pass
// literals, whose temporary string is gone when the click comes. It is looked up only on the
// click, so a button may be wired before its page is built.
void ShowOnClick(Button& b, PopupManager& popups, const std::string& page) {
  Ref<PopupManager> ref = popups;
  b.onClick.AddListener([ref, page] {
    if (ref) ref->Show(page);
  });
}

/// A team column: header, count, the rows' holder and the join control.
void TeamColumn(World& world, GameObject& page, UIRoomScreen& screen, Side side, float x) {
  const bool red = side == Side::Red;
  // The side's name goes into both the object names and the visible texts, so changing what
  // SideName returns changes both.
  const std::string team = SideName(side);
  Image& head = Panel(world, page, team + "Header", kTop, {x, -200}, {440, 70}, red ? colors::kRed : colors::kBlue, 16);
  Label(world, head.gameObject(), "Name", team, kLeft, {110, 0}, {200, 70}, 38, colors::kWhite, true);
  // The label is stored through a conditional that picks the screen's field for this side, so one
  // function serves both columns without mixing their counts.
  Text& count = Label(world, head.gameObject(), "Count", "0/0", kRight, {-80, 0}, {140, 70}, 36, colors::kWhite, true);
  (red ? screen.redTeamPlayerCountText : screen.blueTeamPlayerCountText) = count;
  // The pivot at the top centre pins the list's upper edge 245 units below the page's top. With a
  // height of 300 it reaches down to 545, and rows fill it from the top.
  GameObject& rows = Rect(world, page, team + "TeamList", kTop, {x, -245}, {440, 300}, {0.5f, 1.0f});
  rows.AddComponent<VerticalLayoutGroup>().spacing = 6;
  (red ? screen.redTeamHolder : screen.blueTeamHolder) = rows;
  Button& join = ButtonWithLabel(world, page, "Join" + team, "Play for " + team, kTop, {x, -570}, {300, 70},
                                 red ? colors::kRed : colors::kBlue, 32);
  // The handler keeps a Ref to the screen and a copy of the side, since both parameters are gone
  // by the time of a click.
  Ref<UIRoomScreen> ref = screen;
  join.onClick.AddListener([ref, side] {
    if (ref) ref->SelectTeam(side);
  });
}

/// What both room pages show: the invite code with its share control, both teams, and the
/// connecting indicator.
void RoomPage(World& world, GameObject& page, UIRoomScreen& screen, PopupManager& popups, ViewController& views,
              OverlayMenu& overlay) {
  // These fields belong to the base UIRoomScreen, so the created and the joined room are both set
  // up here. What differs between them is added by BuildRoomScreens after this call.
  screen.popupManager = popups;
  screen.viewController = views;
  screen.overlay = overlay;
  screen.rowTemplate = RowTemplate();
  Label(world, page, "InviteLabel", "Invite code", kTop, {-330, -110}, {300, 60}, 34, colors::kWhite, false,
        TextAlign::Left);
  screen.inviteCodeText = Label(world, page, "InviteCode", "", kTop, {-60, -110}, {300, 70}, 50, colors::kAccent, true);
  Button& share = ButtonWithLabel(world, page, "ShareButton", "Share", kTop, {190, -110}, {170, 64}, kPageButton, 30);
  Ref<UIRoomScreen> ref = screen;
  share.onClick.AddListener([ref] {
    if (ref) ref->ShareInviteLink();
  });
  // Where the user plays: in the field, or in goal when they choose it (a side's bot keeper then
  // stands down).
  Button& goal =
      ButtonWithLabel(world, page, "KeepGoalButton", "In the field", kBottom, {-330, 20}, {240, 64}, kPageButton, 28);
  // ButtonWithLabel puts its label on a child named "Text". The lookup depends on that name, and
  // the stored Text lets the screen change the caption later.
  screen.keepGoalText = *goal.gameObject().FindChild("Text")->GetComponent<Text>();
  goal.onClick.AddListener([ref] {
    if (ref) ref->ToggleKeepGoal();
  });
  // Offsets of 250 either way with lists 440 wide put Red at -470 to -30 and Blue at 30 to 470,
  // leaving a gap of 60 around the centre. A wider column needs larger offsets.
  TeamColumn(world, page, screen, Side::Red, -250);
  TeamColumn(world, page, screen, Side::Blue, 250);
  Text& connecting =
      Label(world, page, "Connecting", "Connecting...", kCenter, {0, 0}, {600, 80}, 44, colors::kWhite, true);
  connecting.gameObject().SetActive(false);
  // The screen keeps a reference to the hidden object, so it can switch the indicator on while it
  // waits.
  screen.loadingIndicator = connecting.gameObject();
}

}  // namespace

// The page name passed here has to match the object BuildRoomScreens creates under the page
// holder.
void OnlineButton(World& world, GameObject& menuCanvas, PopupManager& popups) {
  Button& online = ButtonWithLabel(world, menuCanvas, "OnlineButton", "Online", kCenter, {160, -10}, {420, 100},
                                   colors::kButton, 40);
  ShowOnClick(online, popups, "CreateOrJoin");
}

// Builds four pages under the holder and leaves each one inactive, to be opened by name through
// the popup manager. From "CreateOrJoin" a user goes either to "CreateRoom", or to "JoinWithCode"
// and on to "PrivateRoom". The join page has to be built before the joined room, which needs its
// input field.
void BuildRoomScreens(World& world, GameObject& app, GameObject& pages, PopupManager& popups, ViewController& views,
                      OverlayMenu& overlay) {
  // Create or join.
  GameObject& choice = Stretch(world, pages, "CreateOrJoin");
  auto& createOrJoin = choice.AddComponent<UICreateOrJoin>();
  Label(world, choice, "RegionLabel", "Region", kTop, {-80, -120}, {200, 60}, 38);
  createOrJoin.regionText = Label(world, choice, "Region", "", kTop, {80, -120}, {160, 60}, 44, colors::kAccent, true);
  ShowOnClick(ButtonWithLabel(world, choice, "CreateRoomButton", "Create Room", kCenter, {-230, -20}, {400, 120}),
              popups, "CreateRoom");
  ShowOnClick(ButtonWithLabel(world, choice, "JoinRoomButton", "Join Room", kCenter, {230, -20}, {400, 120}), popups,
              "JoinWithCode");
  choice.SetActive(false);

  // The created room.
  GameObject& created = Stretch(world, pages, "CreateRoom");
  auto& createRoom = created.AddComponent<UICreateRoom>();
  RoomPage(world, created, createRoom, popups, views, overlay);
  // The caption starts with mode 0, the same text as the dropdown's first option.
  Button& modeButton = ButtonWithLabel(world, created, "TeamMode", NetworkManager::GetTeamModeByInt(0), kTop,
                                       {390, -110}, {150, 64}, kPageButton, 32);
  auto& dropdown = modeButton.gameObject().AddComponent<Dropdown>();
  // The position in this list is the mode number. onValueChanged passes that index back to
  // GetTeamModeByInt, so reordering the options would make the caption disagree with the choice.
  dropdown.options = {NetworkManager::GetTeamModeByInt(0), NetworkManager::GetTeamModeByInt(1),
                      NetworkManager::GetTeamModeByInt(2), NetworkManager::GetTeamModeByInt(3)};
  createRoom.gameModeDropdown = dropdown;
  Ref<UICreateRoom> createRef = createRoom;
  // The button's caption doubles as the dropdown's display, so the change handler has to update it
  // itself.
  Ref<Text> modeLabel = *modeButton.gameObject().FindChild("Text")->GetComponent<Text>();
  dropdown.onValueChanged.AddListener([createRef, modeLabel](int index) {
    if (modeLabel) modeLabel->text = NetworkManager::GetTeamModeByInt(index);
    // SetTeamMode gets no index; the page reaches the dropdown through its own gameModeDropdown
    // field, which is why that is set above.
    if (createRef) createRef->SetTeamMode();
  });
  // Bots in the seats nobody takes: on with the room's creation, the author may turn them off.
  Button& botsButton =
      ButtonWithLabel(world, created, "BotsButton", "Bots: On", kTop, {390, -185}, {150, 64}, kPageButton, 28);
  // The page holds the caption so that it can be rewritten when the bots are switched; "Bots: On"
  // is just the starting text.
  createRoom.botsText = *botsButton.gameObject().FindChild("Text")->GetComponent<Text>();
  botsButton.onClick.AddListener([createRef] {
    if (createRef) createRef->ToggleBots();
  });
  // The listener is chained onto the returned button because nothing else here needs a reference
  // to it.
  ButtonWithLabel(world, created, "StartButton", "Start", kBottom, {0, 20}, {300, 80}, Color(0.2f, 0.7f, 0.35f, 0.95f),
                  40)
      .onClick.AddListener([createRef] {
        if (createRef) createRef->StartMatch();
      });
  created.SetActive(false);

  // The join page: the code, typed.
  GameObject& join = Stretch(world, pages, "JoinWithCode");
  Label(world, join, "Prompt", "Invite code", kTop, {0, -120}, {600, 60}, 40);
  GameObject& field = Rect(world, join, "InviteCodeInput", kCenter, {0, 30}, {520, 100});
  field.AddComponent<Image>().color = Color(1, 1, 1, 0.15f);
  // This one field is shared by the join page, the joined room and the deep-link controller, which
  // all refer to the same typed text.
  auto& input = field.AddComponent<InputField>();
  input.placeholder = "e.g. " + ExampleInviteCode();
  input.characterLimit = 16;
  // The click only opens the next page and passes no code along; the joined room gets at the code
  // through inviteCodeInputField.
  ShowOnClick(ButtonWithLabel(world, join, "JoinButton", "Join", kCenter, {0, -120}, {300, 100}), popups,
              "PrivateRoom");
  join.SetActive(false);

  // The joined room.
  GameObject& joined = Stretch(world, pages, "PrivateRoom");
  auto& privateRoom = joined.AddComponent<UIPrivateRoom>();
  RoomPage(world, joined, privateRoom, popups, views, overlay);
  privateRoom.inviteCodeInputField = input;
  // In a joined room the mode is a plain label, where the created room has a dropdown.
  privateRoom.gameModeText =
      Label(world, joined, "TeamMode", "", kTop, {390, -110}, {150, 64}, 36, colors::kAccent, true);
  joined.SetActive(false);

  // The controller goes on the app object and not on a page, so it does not become inactive with
  // the pages.
  auto& links = app.AddComponent<DeepLinkController>();
  links.overlay = overlay;
  links.inviteCodeField = input;
  links.popupManager = popups;
}

}  // namespace zf::scenes
