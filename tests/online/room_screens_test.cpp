// The online pages of the real menu against a scriptable room: the Online control, creating a
// room and arranging it (invite code, team lists and counts, team, team mode, start), joining by
// a typed code, the switch to the match at the server's start, sharing, and deep links.

#include <gtest/gtest.h>

#include "engine/ui.h"
#include "online/deep_link_controller.h"
#include "online/network_manager.h"
#include "online/room_screens.h"
#include "online/room_server_config.h"
#include "online/share_utility.h"
#include "player/overlay_menu.h"
#include "rules/game_settings.h"
#include "rules/shared_storage.h"
#include "runtime/core/desktop_device.h"
#include "runtime/core/settings_store.h"
#include "scenes/views.h"
#include "support/fake_room.h"
#include "support/scoped_env.h"
#include "support/test_world.h"
#include "ui/popup_manager.h"
#include "ui/view_controller.h"

namespace zf::test {
namespace {

// Drives the menu scene through clicks, typed codes and deep links while a scripted server stands
// in for the room service. A request stays pending until the test accepts or refuses it, so the
// screen can be checked before and after the answer. Tests then change the room's state or deliver
// messages, let the world run, and read the shown texts, the current view and what the room was
// sent. The region index is static state shared by the tests, so the fixture resets it on both
// sides. Tests without the fixture cover server endpoints, full codes and deep-link texts.
class RoomScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    // The region supplies the first digit of every shown code, so the expected "0HXK7M" depends on
    // this reset.
    SharedStorage::regionIndex = 0;
    // Installed before the scene loads, so that nothing created with the scene can pick up another
    // room service.
    tw.world.services().rooms = &factory;
    // A clipboard that takes every text.
    static_cast<DesktopDeviceInfo*>(tw.world.services().device)->shareSink = [](const std::string&) { return true; };
    // The views have to be known before the scene that uses them is loaded.
    scenes::RegisterViews(tw.world);
    tw.world.LoadScene("Menu");
    // Tests switch to the match view, so none may begin until it has loaded. The condition
    // dereferences the controller, which must therefore exist as soon as the scene is loaded.
    ASSERT_TRUE(tw.RunUntil([&] { return tw.world.FindObjectOfType<ViewController>()->isGameViewLoaded(); }, 5.0));
    net = tw.world.FindObjectOfType<NetworkManager>(true);
    ASSERT_NE(net, nullptr);
  }
  // Joining with a code such as 2HXK7M leaves the region at 2, which would otherwise carry over
  // into the next test.
  void TearDown() override { SharedStorage::regionIndex = 0; }

  /// An object by a path of names: the first found anywhere, the rest below it.
  GameObject* At(const std::string& path) {
    // For "CreateRoom/RedHeader/Count" the world is searched for "CreateRoom", and
    // "RedHeader/Count" is then looked up below it. Naming the page first matters because several
    // pages have children of the same name, such as InviteCode.
    const size_t slash = path.find('/');
    GameObject* first = tw.world.Find(path.substr(0, slash), true);
    if (!first || slash == std::string::npos) return first;
    return first->FindChild(path.substr(slash + 1));
  }
  // Presses a control and runs one step so that its effects can be checked right after. A failed
  // assertion in here leaves only this helper, and the calling test continues.
  void Click(const std::string& name) {
    GameObject* o = At(name);
    ASSERT_NE(o, nullptr) << name;
    // Demanding an active object makes every click also a check that the right page is open.
    ASSERT_TRUE(o->activeInHierarchy()) << name;
    // A dropdown is tried before a button and gets a pointer click, which moves it on by one
    // option, as the team mode check relies on.
    if (auto* d = o->GetComponent<Dropdown>()) {
      d->OnPointerClick({});
    } else if (auto* b = o->GetComponent<Button>()) {
      b->Click();
    }
    tw.Step();
  }
  std::string TextOf(const std::string& path) {
    GameObject* o = At(path);
    return o && o->GetComponent<Text>() ? o->GetComponent<Text>()->text : "<none>";
  }
  // Returns the names in the order of the holder's children. The holder and each row's Username
  // text must exist.
  std::vector<std::string> Rows(GameObject& page, const std::string& holder) {
    std::vector<std::string> names;
    for (GameObject* row : page.FindChild(holder)->children())
      names.push_back(row->FindChild("Username")->GetComponent<Text>()->text);
    return names;
  }
  // A hidden box counts as no message, so text left over from an earlier message can't satisfy a
  // check.
  std::string MenuMessage() {
    auto* o = tw.world.FindObjectOfType<OverlayMenu>(true);
    return o->messageEntity->activeSelf() ? o->messageText->text : "";
  }
  // Builds a room with one Red and three Blue players and room for five a side, hence the headers
  // "1/5" and "3/5". The Red player's id is fixed as "me", so pass "me" for the client to be in
  // the list. The room is not yet accepted, which lets a test set more state first.
  std::shared_ptr<FakeRoom> RoomWithPlayers(const std::string& me) {
    auto room = std::make_shared<FakeRoom>("HXK7M", me);
    room->SetQuiet("inviteCode", V("HXK7M"));
    room->SetQuiet("maxTeamSize", V(5.0));
    room->AddPlayer(NetPlayerEntry("me", "Me", "Red"));
    for (const char* id : {"b1", "b2", "b3"}) room->AddPlayer(NetPlayerEntry(id, std::string("Blue ") + id, "Blue"));
    return room;
  }

  TestWorld tw;
  LogCapture log;
  FakeRoomClientFactory factory;
  NetworkManager* net = nullptr;
};

TEST_F(RoomScreens, CreatingARoomShowsItsCodeAndTeamsAndTheServersStartOpensTheMatch) {
  GameSettings* settings = tw.world.FindObjectOfType<GameSettings>(true);
  settings->isMultiplayer = false;  // as after a bot match
  Click("OnlineButton");
  EXPECT_TRUE(settings->isMultiplayer) << "the Online entry switches to online play";
  EXPECT_EQ(TextOf("CreateOrJoin/Region"), "EU");

  Click("CreateRoomButton");
  ASSERT_NE(factory.server->Pending(), nullptr);
  // The flag tells a request for a new room from one that joins an existing room.
  EXPECT_TRUE(factory.server->Pending()->create);
  GameObject* page = tw.world.Find("CreateRoom", true);
  EXPECT_TRUE(page->FindChild("Connecting")->activeSelf()) << "a loading indicator while connecting";
  auto room = RoomWithPlayers("me");
  factory.server->AcceptWith(room);
  tw.RunFor(0.3);
  EXPECT_EQ(TextOf("CreateRoom/InviteCode"), "0HXK7M");
  EXPECT_EQ(TextOf("CreateRoom/RedHeader/Count"), "1/5");
  EXPECT_EQ(TextOf("CreateRoom/BlueHeader/Count"), "3/5");
  EXPECT_EQ(Rows(*page, "RedTeamList"), (std::vector<std::string>{"Me"}));
  EXPECT_EQ(Rows(*page, "BlueTeamList").size(), 3u);

  room->ChangePlayer("b1", "team", V("Purple"));
  tw.RunFor(0.3);
  EXPECT_EQ(Rows(*page, "BlueTeamList").size(), 3u) << "a team other than Red is listed under Blue";
  // The list and the header follow different rules: b1 on "Purple" still has a row, but the header
  // counts only players whose team is exactly Blue, so three rows stand under "2/5".
  EXPECT_EQ(TextOf("CreateRoom/BlueHeader/Count"), "2/5");

  Click("CreateRoom/JoinBlue");
  Click("CreateRoom/TeamMode");
  Click("CreateRoom/StartButton");
  ASSERT_EQ(room->SentOf("selectTeam").size(), 1u);
  EXPECT_EQ(RoomString(RoomField(room->SentOf("selectTeam")[0].payload, "team")), "Blue");
  ASSERT_EQ(room->SentOf("setTeamMode").size(), 1u);
  // One click moves the dropdown from option 0 to option 1, which is sent as the number 1 and
  // shown as "3v3".
  EXPECT_EQ(RoomNumber(RoomField(room->SentOf("setTeamMode")[0].payload, "teamMode")), 1);
  EXPECT_EQ(TextOf("CreateRoom/TeamMode/Text"), "3v3");
  EXPECT_EQ(room->SentOf("start").size(), 1u);

  // Pressing Start only sends a request. The switch to the match is checked after the server's own
  // start message.
  room->Deliver("start", {{"gameMode", V("Normal")}});
  tw.Step();
  EXPECT_EQ(tw.world.FindObjectOfType<ViewController>()->currentView, "Game");
  EXPECT_FALSE(page->activeInHierarchy());
  EXPECT_TRUE(net->isConnected) << "leaving the page does not leave the room";

  // The match's leave control leads back to the menu and out of the room.
  tw.Step();
  Click("LeaveButton");
  EXPECT_EQ(tw.world.FindObjectOfType<ViewController>()->currentView, "Menu");
  EXPECT_FALSE(net->isConnected);
  // Exactly one leave must reach the room, though the control both changes the view and ends the
  // connection.
  EXPECT_EQ(room->leaveCount, 1);
}

TEST_F(RoomScreens, JoiningNeedsACodeAndJoinsTheRoomOfItsRegion) {
  Click("OnlineButton");
  Click("JoinRoomButton");
  Click("JoinButton");
  // With an empty field the page stays open and no request is made, as the next two checks
  // confirm.
  EXPECT_EQ(MenuMessage(), "Please enter a valid invite code.");
  EXPECT_TRUE(tw.world.Find("JoinWithCode", true)->activeInHierarchy());
  EXPECT_EQ(factory.server->Pending(), nullptr);

  tw.world.Find("InviteCodeInput", true)->GetComponent<InputField>()->SetText("2HXK7M");
  Click("JoinButton");
  ASSERT_NE(factory.server->Pending(), nullptr);
  // The typed code is split: the leading 2 selects the region and only "HXK7M" goes to the server
  // as the room's name.
  EXPECT_EQ(factory.server->Pending()->name, "HXK7M");
  EXPECT_EQ(SharedStorage::regionIndex, 2);
  EXPECT_EQ(tw.world.Find("InviteCodeInput", true)->GetComponent<InputField>()->text, "");
  auto room = RoomWithPlayers("me");
  // Set before the room is accepted, so the page must show a mode that was chosen earlier: the
  // number 2 reads "4v4".
  room->SetQuiet("teamMode", V(2.0));
  factory.server->AcceptWith(room);
  tw.RunFor(0.3);
  EXPECT_EQ(TextOf("PrivateRoom/InviteCode"), "2HXK7M");
  EXPECT_EQ(TextOf("PrivateRoom/TeamMode"), "4v4");
  EXPECT_EQ(TextOf("PrivateRoom/BlueHeader/Count"), "3/5");
  Click("PrivateRoom/JoinRed");
  EXPECT_EQ(room->SentOf("selectTeam").size(), 1u);

  // The close control (shown after a second) leaves the room.
  tw.RunFor(1.1);
  Click("CloseButton");
  EXPECT_FALSE(net->isConnected);
  EXPECT_EQ(room->leaveCount, 1);
}

TEST_F(RoomScreens, AWrongCodeOrALostServerReturnsToTheMenuWithAMessage) {
  Click("OnlineButton");
  Click("JoinRoomButton");
  tw.world.Find("InviteCodeInput", true)->GetComponent<InputField>()->SetText("0zzzz");
  Click("JoinButton");
  // The refusal arrives while the join is pending, and the player is told about the code, not
  // about the connection.
  factory.server->Refuse(4212, "no room zzzz");
  tw.Step();
  EXPECT_EQ(MenuMessage(), "Invalid invite code!");
  EXPECT_FALSE(net->isConnected);

  // Clicking Online again also proves that the refusal led back to a usable menu, since Click
  // demands an active control.
  Click("OnlineButton");
  Click("CreateRoomButton");
  auto room = RoomWithPlayers("me");
  factory.server->AcceptWith(room);
  tw.Step();
  // Here the room had been accepted, so its closing is reported as a lost connection.
  room->Close(1006);
  tw.Step();
  EXPECT_EQ(MenuMessage(), "Disconnected from server!");
  EXPECT_EQ(tw.world.FindObjectOfType<ViewController>()->currentView, "Menu");
}

TEST_F(RoomScreens, ShareCopiesTheFullCodeAndSaysSo) {
  Click("OnlineButton");
  Click("CreateRoomButton");
  factory.server->AcceptWith(RoomWithPlayers("me"));
  tw.RunFor(0.3);
  Click("CreateRoom/ShareButton");
  auto* device = static_cast<DesktopDeviceInfo*>(tw.world.services().device);
  ASSERT_FALSE(device->sharedTexts().empty());
  EXPECT_EQ(device->sharedTexts().back(), "0HXK7M");
  EXPECT_EQ(MenuMessage(), "Invite code 0HXK7M copied to the clipboard");
  // Where the game has a link to its rooms (the browser's page), the link is what is shared.
  ShareUtility::SetInviteLinkBase("https://play.example/invite/");
  Click("CreateRoom/ShareButton");
  // The link base is static, so it is cleared straight after the click; otherwise later tests
  // would share links instead of plain codes.
  ShareUtility::SetInviteLinkBase("");
  // The full code is appended directly to the base, which is why the base ends with a slash.
  EXPECT_EQ(device->sharedTexts().back(), "https://play.example/invite/0HXK7M");
  EXPECT_EQ(MenuMessage(), "Invite link for room 0HXK7M shared");
}

TEST(RoomServerEndpoints, ThePagesOriginGivesItsRoomServerBehindEveryOtherChoice) {
  struct Case {
    const char* origin;
    const char* endpoint;
  };
  // A secure page gives wss and a plain one ws. The port and the IPv6 brackets are kept and a
  // trailing slash does not double. An origin without a host gives an empty endpoint.
  for (const Case& c : std::initializer_list<Case>{{"https://play.example", "wss://play.example/rooms"},
                                                   {"http://127.0.0.1:8088", "ws://127.0.0.1:8088/rooms"},
                                                   {"https://[::1]:8443/", "wss://[::1]:8443/rooms"},
                                                   {"file://", ""},
                                                   {"null", ""},
                                                   {"https://", ""}})
    EXPECT_EQ(RoomServerConfig::EndpointOfOrigin(c.origin), c.endpoint) << c.origin;
  // The variable gets no value for this test, because one set on the machine could change which
  // endpoint is chosen.
  ScopedEnv env(RoomServerConfig::ENVIRONMENT_VARIABLE.data(), nullptr);
  MemorySettingsStore settings;
  RoomServerConfig::SetDefaultEndpoint("wss://play.example/rooms");
  settings.SetString("RoomServerURL.US", "wss://us.play.example/rooms");
  const auto endpoints = RoomServerConfig::Endpoints(&settings);
  // The page's default is static too. The list has to be read before this line, and the last check
  // needs it cleared to see the built-in local address.
  RoomServerConfig::SetDefaultEndpoint("");
  ASSERT_EQ(endpoints.size(), 4u);
  EXPECT_EQ(endpoints[0], "wss://play.example/rooms");
  EXPECT_EQ(endpoints[1], "wss://us.play.example/rooms") << "a region's setting still overrides the page's";
  EXPECT_EQ(RoomServerConfig::Endpoints(&settings)[0], "ws://127.0.0.1:2567");
}

TEST_F(RoomScreens, AnInviteLinkJoinsItsRoomOnceTheMenuIsUpAndOnlyShowsItsCodeInARoom) {
  auto* device = static_cast<DesktopDeviceInfo*>(tw.world.services().device);
  device->DeliverDeepLink("zanfara://invite/2hxk7m");
  tw.Step();
  ASSERT_NE(factory.server->Pending(), nullptr) << "the link joins as the Join button does";
  // The link's code is in lower case, yet the room is asked for in upper case, so letter case in a
  // link doesn't matter.
  EXPECT_EQ(factory.server->Pending()->name, "HXK7M");
  EXPECT_EQ(SharedStorage::regionIndex, 2);
  EXPECT_TRUE(tw.world.Find("PrivateRoom", true)->activeInHierarchy());
  factory.server->AcceptWith(RoomWithPlayers("me"));
  tw.RunFor(0.3);
  EXPECT_EQ(TextOf("PrivateRoom/InviteCode"), "2HXK7M");
  // In a room, another link leaves the room alone and shows the code.
  const size_t asked = factory.server->requests.size();
  device->DeliverDeepLink("zanfara://invite/3ABCDE");
  tw.Step();
  // Comparing the number of requests shows that the second link asked for nothing, whatever became
  // of the earlier request.
  EXPECT_EQ(factory.server->requests.size(), asked);
  EXPECT_TRUE(net->isConnected);
  EXPECT_EQ(MenuMessage(), "Invite code: 3ABCDE");
}

TEST_F(RoomScreens, JoiningARoomWhoseMatchRunsGoesToTheMatch) {
  Click("OnlineButton");
  Click("JoinRoomButton");
  tw.world.Find("InviteCodeInput", true)->GetComponent<InputField>()->SetText("2HXK7M");
  Click("JoinButton");
  auto room = RoomWithPlayers("me");
  // The running match is part of the state the client receives on joining. No start message is
  // delivered, so this flag alone has to open the match.
  room->SetQuiet("isGameStarted", V(true));
  factory.server->AcceptWith(room);
  tw.RunFor(0.3);
  EXPECT_EQ(tw.world.FindObjectOfType<ViewController>()->currentView, "Game");
}

TEST_F(RoomScreens, AnInviteLinkDuringABotMatchJoinsWhenTheMenuIsBack) {
  auto* views = tw.world.FindObjectOfType<ViewController>();
  // The match view is opened without any room, as in a match against bots.
  views->SetView("Game");
  tw.Step();
  static_cast<DesktopDeviceInfo*>(tw.world.services().device)->DeliverDeepLink("zanfara://invite/1HXK7M");
  tw.Step();
  EXPECT_EQ(factory.server->Pending(), nullptr) << "the bot match goes on";
  EXPECT_EQ(MenuMessage(), "Invite code: 1HXK7M");
  // The link isn't lost while the match runs: its code is shown at once, and the join follows by
  // itself after the return to the menu.
  views->SetView("Menu");
  tw.Step();
  tw.Step();
  ASSERT_NE(factory.server->Pending(), nullptr);
  EXPECT_EQ(factory.server->Pending()->name, "HXK7M");
}

TEST_F(RoomScreens, AnInviteLinkWithABadCodeSaysSoAndAsksNothing) {
  static_cast<DesktopDeviceInfo*>(tw.world.services().device)->DeliverDeepLink("zanfara://invite/0nope");
  tw.Step();
  // The code is turned down before any request goes out, unlike the typed 0zzzz in the test above,
  // which the server refuses.
  EXPECT_EQ(factory.server->Pending(), nullptr);
  EXPECT_EQ(MenuMessage(), "Invalid invite code!");
}

TEST(InviteCode, FullCodeIsTheRegionDigitAndTheRoomsCode) {
  EXPECT_EQ(FullInviteCode(2, "HXK7M"), "2HXK7M");
  // Without a room code only the region digit remains.
  EXPECT_EQ(FullInviteCode(0, ""), "0");
}

TEST(DeepLinks, InviteLinksShowTheCodeAndOthersSayTheFormatIsWrong) {
  struct Case {
    std::string url, shown;
  };
  for (const Case& c :
       {Case{"zanfara://invite/2HXK7M", "Invite code: 2HXK7M"},
        Case{"zanfara://invite/2HXK7M/extra", "Invite code: 2HXK7M"}, Case{"zanfara://invite/", "Invalid invite code!"},
        Case{"invite/2HXK7M", "Invite code: 2HXK7M"}, Case{"zanfara://invite", "Invalid deep link format"},
        Case{"zanfara://other/2HXK7M", "Invalid deep link format"}, Case{"", "Invalid deep link format"}}) {
    // A new world for each case keeps one link's text and URL from passing for the next one's. It
    // has no network manager, so a valid link can only show its code.
    TestWorld tw;
    LogCapture log;
    GameObject& o = tw.Create("Links");
    auto& menu = o.AddComponent<OverlayMenu>();
    menu.messageEntity = tw.Create("Box");
    menu.messageText = &menu.messageEntity->AddComponent<Text>();
    auto& links = o.AddComponent<DeepLinkController>();
    links.overlay = menu;
    // The placeholder stands until the first link arrives, so it can be told apart from the empty
    // link among the cases.
    EXPECT_EQ(links.deeplinkURL, "[none]");
    // No step follows, so the controller has to answer within the delivery itself.
    static_cast<DesktopDeviceInfo*>(tw.world.services().device)->DeliverDeepLink(c.url);
    EXPECT_EQ(menu.messageText->text, c.shown) << c.url;
    // The URL is kept and logged exactly as received, even when its format is rejected.
    EXPECT_EQ(links.deeplinkURL, c.url);
    EXPECT_TRUE(log.Contains("Received deep link: " + c.url));
    if (c.shown == "Invalid deep link format") {
      EXPECT_TRUE(log.ContainsPrefix("Invalid deep link format: ")) << c.url;
    }
  }
}

}  // namespace
}  // namespace zf::test
