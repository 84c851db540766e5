// The menu view: the view controller that starts the app, the popups, the event system that
// serves every view, and the main menu page with the bot-match control.
#include "engine/animation.h"
#include "engine/camera.h"
#include "match/game_mode_controller.h"
#include "match/game_modes.h"
#include "platform/device.h"
#include "player/overlay_menu.h"
#include "rules/account_storage.h"
#include "rules/settings.h"
#include "rules/shared_storage.h"
#include "scenes/account_views.h"
#include "scenes/animation_controllers.h"
#include "scenes/avatar.h"
#include "scenes/reporting.h"
#include "scenes/room_screens.h"
#include "scenes/scene_kit.h"
#include "scenes/views.h"
#include "ui/controls_help.h"
#include "ui/field_option.h"
#include "ui/field_options.h"
#include "ui/field_slider.h"
#include "ui/focus_order.h"
#include "ui/menu_navigation.h"
#include "ui/pause_menu.h"
#include "ui/popup_manager.h"
#include "ui/promotion_manager.h"
#include "ui/region_label.h"
#include "ui/rotate.h"
#include "ui/view_controller.h"

namespace zf::scenes {

namespace {
using namespace kit;

/// The pause page of an offline match: resume, the settings, leave the match.
void PausePage(World& world, GameObject& pages, PauseMenu& pause) {
  GameObject& page = Stretch(world, pages, std::string(PauseMenu::PAUSE_PAGE));
  Label(world, page, "PausedLabel", "The match is paused", kTop, {0, -150}, {800, 60}, 38, colors::kWhite, true);
  Ref<PauseMenu> pauseRef = pause;
  const struct {
    const char* name;
    const char* label;
    float y;
    Color color;
    void (PauseMenu::*action)();
  } controls[] = {{"ResumeButton", "Resume", -250, colors::kButton, &PauseMenu::Resume},
                  {"PauseSettingsButton", "Settings", -355, Color(0.2f, 0.25f, 0.35f, 1.0f), &PauseMenu::OpenSettings},
                  {"PauseControlsButton", "Controls", -460, Color(0.2f, 0.25f, 0.35f, 1.0f), &PauseMenu::OpenControls},
                  {"LeaveMatchButton", "Leave the match", -565, colors::kRed, &PauseMenu::LeaveMatch}};
  for (const auto& c : controls) {
    Button& b = ButtonWithLabel(world, page, c.name, c.label, kTop, {0, c.y}, {460, 90}, c.color, 40);
    const auto action = c.action;
    b.onClick.AddListener([pauseRef, action] {
      if (PauseMenu* p = pauseRef.get()) (p->*action)();
    });
  }
  page.AddComponent<FocusOrder>().parts = {page};
  page.SetActive(false);
}

/// Hides its object for good once the player has gone from the menu to another view.
class ShownOnce : public Component {
 protected:
  void OnEnable() override {
    if (seen_) gameObject().SetActive(false);
  }
  void OnDisable() override {
    // The menu is also hidden and shown again while the app starts: only a view of its own counts.
    const auto* views = world().FindObjectOfType<ViewController>(true);
    if (views && views->currentView != ViewController::MENU_VIEW) seen_ = true;
  }

 private:
  bool seen_ = false;
};

/// What the menu and the volume rows say where no sound output device could be opened.
constexpr const char* kNoOutputText = "No sound output found";

/// The popup frame's height: the settings' nine rows fit in it.
constexpr float kPopupFrameHeight = 940.0f;

/// The message box's canvas draws above the popups' (50) and below the loading screen (90).
constexpr int kMessageCanvasOrder = 60;

/// The controls help: the actions and how they are done, for the device in use.
void ControlsHelpPage(World& world, GameObject& pages) {
  GameObject& page = Stretch(world, pages, std::string(PauseMenu::CONTROLS_PAGE));
  auto& help = page.AddComponent<ControlsPage>();
  const Color caption(1, 1, 1, 0.65f);
  help.deviceTitle = Label(world, page, "DeviceTitle", "", kTop, {40, -130}, {360, 44}, 30, colors::kAccent, true);
  help.gamepadTitle = Label(world, page, "GamepadTitle", "", kTop, {370, -130}, {300, 44}, 30, colors::kAccent, true);
  // Eight lines of 30 points in boxes tall enough for them.
  const float top = -170.0f, height = 420.0f;
  help.actionsText = Label(world, page, "Actions", "", kTop, {-330, top - height * 0.5f}, {300, height}, 30, caption,
                           false, TextAlign::Left);
  help.deviceText = Label(world, page, "DeviceControls", "", kTop, {40, top - height * 0.5f}, {400, height}, 30,
                          colors::kWhite, false, TextAlign::Left);
  help.gamepadText = Label(world, page, "GamepadControls", "", kTop, {370, top - height * 0.5f}, {300, height}, 30,
                           colors::kWhite, false, TextAlign::Left);
  page.SetActive(false);
}

/// The colour of a settings choice that is not the chosen one.
const Color kOptionColor{0.2f, 0.25f, 0.35f, 1.0f};

/// A row of options for one stored preference: a button per value, the chosen one filled.
void OptionRow(World& world, GameObject& page, const std::string& key, const std::string& namePrefix,
               std::vector<std::pair<std::string, std::string>> valuesAndLabels, float y) {
  GameObject& holder = Rect(world, page, key + "Options", kCenter, {0, 0}, {10, 10});
  auto& options = holder.AddComponent<FieldOptions>();
  options.variableKey = key;
  Ref<FieldOptions> optionsRef = options;
  // Two choices take wide pills, three narrower ones: the row stays inside the frame.
  const bool three = valuesAndLabels.size() > 2;
  const float width = three ? 170.0f : 250.0f;
  const float step = three ? 190.0f : 280.0f;
  float x = three ? -20.0f : 40.0f;
  for (const auto& [value, label] : valuesAndLabels) {
    Button& b = ButtonWithLabel(world, page, namePrefix + value + "Option", label, kTop, {x, y}, {width, 70},
                                kOptionColor, three ? 28.0f : 32.0f);
    auto& option = b.gameObject().AddComponent<FieldOption>();
    option.value = value;
    option.toggleColor = b.gameObject().GetComponent<Image>();
    // The chosen option is a filled blue pill, the other keeps the plain button colour: a white
    // tint would hide the white label.
    option.activeColor = colors::kButton;
    option.inactiveColor = kOptionColor;
    Image& check = Panel(world, b.gameObject(), "Check", kRight, {-24, 0}, {26, 26}, colors::kAccent, 13);
    check.circle = true;
    check.raycastTarget = false;
    option.toggleCheckIcon = check.gameObject();
    options.fields.push_back(option);
    const std::string v = value;
    b.onClick.AddListener([optionsRef, v] {
      if (optionsRef) optionsRef->SetOption(v);
    });
    x += step;
  }
}

/// The settings page: camera perspective (two options), look sensitivity (a slider with its
/// number), and the sky of the pitch.
void SettingsPage(World& world, GameObject& pages) {
  GameObject& page = Stretch(world, pages, "Settings");
  // One row every kRow pixels from the top, a label on the left and the control on the right.
  constexpr float kRow = 76.0f;
  float y = -130.0f;
  auto rowLabel = [&](const char* name, const char* text) {
    Label(world, page, name, text, kTop, {-300, y}, {360, 60}, 34, colors::kWhite, true, TextAlign::Left);
  };
  rowLabel("PerspectiveLabel", "Camera");
  OptionRow(world, page, "CameraPerspective", "", {{"Center", "Centred"}, {"Player", "Shoulder"}}, y);
  y -= kRow;
  rowLabel("FollowLabel", "Camera follows play");
  OptionRow(world, page, "CameraFollow", "Follow", {{"On", "On"}, {"Off", "Off"}}, y);
  y -= kRow;

  auto sliderRow = [&](const char* name, const char* text, const char* key, int minValue, int maxValue) {
    rowLabel((std::string(name) + "Label").c_str(), text);
    Slider& slider = Bar(world, page, std::string(name) + "Slider", kTop, {150, y}, {420, 34}, colors::kButton);
    slider.interactable = true;
    slider.wholeNumbers = true;
    slider.minValue = static_cast<float>(minValue);
    slider.maxValue = static_cast<float>(maxValue);
    slider.gameObject().GetComponent<Image>()->raycastTarget = true;
    // The keys reach the bar as a control of its own: it takes the focus ring, and left and
    // right move it.
    slider.gameObject().AddComponent<Button>();
    auto& field = page.AddComponent<FieldSlider>();
    field.variableKey = key;
    // The field sets the slider's range each time the page is shown: it must be the row's.
    field.minValue = static_cast<float>(minValue);
    field.maxValue = static_cast<float>(maxValue);
    field.slider = slider;
    field.sliderValue =
        Label(world, page, std::string(name) + "Value", "0", kTop, {420, y}, {110, 60}, 34, colors::kAccent, true);
    Ref<FieldSlider> fieldRef = field;
    slider.onValueChanged.AddListener([fieldRef](float) {
      if (fieldRef) fieldRef->SetSliderValue();
    });
    y -= kRow;
  };
  sliderRow("Sensitivity", "Look sensitivity", "Sensitivity", -100, 100);

  rowLabel("SkyLabel", "Sky");
  // The sky is a stored choice like the others: the group marks what is stored each time the
  // page is shown, and a pick also changes the pitch's and the menu stage's sky at once.
  GameObject& skyHolder = Rect(world, page, "SkyOptions", kCenter, {0, 0}, {10, 10});
  auto& skyOptions = skyHolder.AddComponent<FieldOptions>();
  skyOptions.variableKey = std::string(Settings::SKY_KEY);
  Ref<FieldOptions> skyRef = skyOptions;
  const char* skies[] = {"Day", "Sunset", "Night", "Cloudy"};
  for (int i = 0; i < 4; ++i) {
    Button& b = ButtonWithLabel(world, page, std::string(skies[i]) + "Sky", skies[i], kTop, {-20.0f + 160.0f * i, y},
                                {150, 70}, kOptionColor, 30);
    auto& option = b.gameObject().AddComponent<FieldOption>();
    option.value = skies[i];
    option.toggleColor = b.gameObject().GetComponent<Image>();
    option.activeColor = colors::kButton;
    option.inactiveColor = kOptionColor;
    skyOptions.fields.push_back(option);
    World* w = &world;
    const std::string value = skies[i];
    b.onClick.AddListener([w, value, skyRef] {
      if (skyRef) skyRef->SetOption(value);
      for (PromotionManager* presets : w->FindObjectsOfType<PromotionManager>(true))
        presets->DayButton(PromotionManager::StateOfSky(value));
    });
  }
  y -= kRow;
  // Without a sound output the volume rows say so beside their bars.
  const bool silent = !world.services().soundOutput;
  for (const auto& [name, text] : {std::pair{"MusicVolume", "Music volume"}, {"EffectsVolume", "Effects volume"}}) {
    if (silent)
      Label(world, page, std::string(name) + "NoOutput", kNoOutputText, kTop, {150, y - 28}, {420, 26}, 22,
            colors::kAccent, false);
    sliderRow(name, text, name, 0, 100);
  }
  rowLabel("FullscreenLabel", "Fullscreen");
  OptionRow(world, page, "Fullscreen", "Fullscreen", {{"On", "On"}, {"Off", "Off"}}, y);
  y -= kRow;
  // Offline matches: how well the other side's bots play.
  rowLabel("BotStrengthLabel", "Bots");
  OptionRow(world, page, std::string(Settings::BOT_STRENGTH_KEY), "Bots",
            {{"Easy", "Easy"}, {"Normal", "Normal"}, {"Hard", "Hard"}}, y);
  y -= kRow;
  // The first match's hints, shown once; On brings them back for the next match.
  rowLabel("MatchHintsLabel", "Match hints");
  OptionRow(world, page, std::string(Settings::MATCH_HINTS_KEY), "Hints", {{"On", "Next match"}, {"Off", "Off"}}, y);
  // The rows were made top to bottom, each left to right: the page's own order.
  page.AddComponent<FocusOrder>().parts = {page};
  page.SetActive(false);
}

/// The choice of offline match beside the bot-match control: one small control per entry
/// ("TeamSize5v5" reads "5v5"), the chosen one lit.
void TeamSizeChoice(World& world, GameObject& menuCanvas, GameModes& modes) {
  constexpr Vector2 kFirst{670.0f, 182.0f};
  constexpr Vector2 kSize{140.0f, 60.0f};
  constexpr float kStep = 66.0f;
  auto buttons = std::make_shared<std::vector<Ref<Image>>>();
  Ref<GameModes> modesRef = modes;
  for (std::size_t i = 0; i < modes.setups.size(); ++i) {
    const std::string& name = modes.setups[i].name;
    Button& b = ButtonWithLabel(world, menuCanvas, "TeamSize" + name, name, kCenter,
                                {kFirst.x, kFirst.y - kStep * static_cast<float>(i)}, kSize, colors::kButton, 34);
    buttons->push_back(b.gameObject().GetComponent<Image>());
    b.onClick.AddListener([modesRef, i] {
      if (modesRef) modesRef->Choose(i);
    });
  }
  auto light = [modesRef, buttons] {
    if (!modesRef) return;
    for (std::size_t i = 0; i < buttons->size(); ++i)
      if (Image* image = (*buttons)[i].get()) image->color = i == modesRef->chosen ? colors::kAccent : colors::kButton;
  };
  modes.onChoiceChanged.Subscribe(light);
  light();
}

}  // namespace

void BuildMenuView(World& world, const GameViewOptions& options) {
  // The event system and the app's root controllers are not part of any view group, so they
  // stay active whichever view is shown.
  world.CreateObject("EventSystem").AddComponent<EventSystem>();
  GameObject& app = world.CreateObject("App");
  auto& regions = app.AddComponent<GameModeController>();

  // Popups in a frame with a title and a close control, above every view.
  GameObject& popupCanvas = CanvasRoot(world, "Popups", 50, &app);
  auto& popups = popupCanvas.AddComponent<PopupManager>();
  popups.gameModeController = regions;
  // Opaque: a page's texts must not mix with the menu's behind it.
  const Color popupColor{colors::kPanel.r, colors::kPanel.g, colors::kPanel.b, 1.0f};
  Image& frame = Panel(world, popupCanvas, "PopupFrame", kCenter, {0, 0}, {1100, kPopupFrameHeight}, popupColor, 36);
  popups.popupView = frame.gameObject();
  popups.popupTitle =
      Label(world, frame.gameObject(), "Title", "", kTop, {0, -60}, {900, 90}, 54, colors::kWhite, true);
  Button& close =
      ButtonWithLabel(world, frame.gameObject(), "CloseButton", "X", kTopRight, {-60, -60}, {80, 80}, colors::kRed, 44);
  popups.closeButton = close.gameObject();
  Ref<PopupManager> popupRef = popups;
  auto& pause = app.AddComponent<PauseMenu>();
  pause.popupManager = popups;
  Ref<PauseMenu> pauseRef = pause;
  close.onClick.AddListener([popupRef, pauseRef] {
    if (!popupRef) return;
    // During a paused match the close control steps back through the pause pages instead.
    if (pauseRef && pauseRef->isPaused()) {
      pauseRef->Back();
      return;
    }
    popupRef->OnCloseClicked();
    popupRef->Hide();
  });
  GameObject& holder = Stretch(world, frame.gameObject(), "Pages", 40);
  popups.popupHolder = holder;
  SettingsPage(world, holder);
  PausePage(world, holder, pause);
  ControlsHelpPage(world, holder);
  frame.gameObject().SetActive(false);

  // The menu's stage: the user's character on a turntable under the evening sky, seen by
  // the menu camera (the match camera is hidden with the game view).
  GameObject& stage = world.CreateObject("MenuStage");
  stage.transform().localPosition = {200.0f, 0.0f, 0.0f};
  auto& look = stage.AddComponent<RenderSettings>();
  look.skyMaterial = "Sunset";
  look.fogColor = Color(235 / 255.0f, 148 / 255.0f, 97 / 255.0f, 1.0f);
  GameObject& sun = world.CreateObject("MenuLight", &stage);
  sun.transform().SetRotation(math::Euler(35.0f, 25.0f, 0.0f));
  auto& stageLight = sun.AddComponent<Light>();
  stageLight.intensity = 0.9f;
  // The settings page's sky buttons change this stage's sky too.
  auto& stagePresets = stage.AddComponent<PromotionManager>();
  stagePresets.UseShippedPresets();
  stagePresets.followStoredSky = true;
  stagePresets.renderSettings = look;
  stagePresets.keyLight = stageLight;
  GameObject& floor = world.CreateObject("Podium", &stage);
  floor.transform().localScale = Vector3(1.8f, 1.0f, 1.8f);
  Mesh(floor, "GroundMarker", Color(1.0f, 0.8f, 0.3f, 0.9f), true).castShadows = false;
  GameObject& turntable = world.CreateObject("Turntable", &stage);
  turntable.transform().localRotation = math::YawRotation(180.0f);
  std::vector<ObjectRef> red, blue;
  GameObject& character = BuildModel(world, turntable, 1, red, blue);
  for (auto& part : red) part->SetActive(false);
  auto* menuAnimator = character.GetComponent<Animator>();
  menuAnimator->controller = MenuController();
  auto& spin = turntable.AddComponent<Rotate>();
  spin.menuAnimator = *menuAnimator;
  spin.speed = 12.0f;
  GameObject& menuCam = world.CreateObject("MenuCamera", &stage);
  menuCam.tag = "MainCamera";
  menuCam.transform().localPosition = {0.75f, 1.25f, -3.6f};
  menuCam.transform().LookAt(stage.transform().position() + Vector3(0.75f, 0.95f, 0.0f));
  menuCam.AddComponent<Camera>().fieldOfView = 55.0f;

  // The menu page, drawn over the stage.
  GameObject& menuCanvas = CanvasRoot(world, "MenuCanvas", 0);
  Label(world, menuCanvas, "Title", "ZANFARA", kTop, {0, -110}, {1200, 170}, 150, colors::kAccent, true);
  Label(world, menuCanvas, "Subtitle", "Arcade soccer, five against five", kTop, {0, -220}, {1200, 60}, 40);
  Button& botMatch = ButtonWithLabel(world, menuCanvas, "BotMatchButton", "Play vs Bots", kCenter, {300, 150},
                                     {560, 130}, colors::kButton, 54);
  auto& modes = botMatch.gameObject().AddComponent<GameModes>();
  modes.setups = options.setups;
  modes.chosen = options.chosen;
  Ref<GameModes> modesRef = modes;
  botMatch.onClick.AddListener([modesRef] {
    if (modesRef) modesRef->StartBotMatch();
  });
  TeamSizeChoice(world, menuCanvas, modes);

  OnlineButton(world, menuCanvas, popups);
  Ref<PopupManager> settingsPopups = popups;
  ButtonWithLabel(world, menuCanvas, "SettingsButton", "Settings", kCenter, {600, -150}, {420, 100},
                  Color(0.2f, 0.6f, 0.4f, 0.95f), 40)
      .onClick.AddListener([settingsPopups] {
        if (settingsPopups) settingsPopups->Show("Settings");
      });
  ButtonWithLabel(world, menuCanvas, "ControlsButton", "Controls", kCenter, {380, -272}, {300, 76},
                  Color(0.2f, 0.25f, 0.35f, 0.95f), 34)
      .onClick.AddListener([settingsPopups] {
        if (settingsPopups) settingsPopups->Show(std::string(PauseMenu::CONTROLS_PAGE));
      });
  // Phones close their apps themselves; a desktop game has a Quit control.
  if (IDeviceInfo* device = world.services().device; device && !device->isMobile()) {
    World* w = &world;
    ButtonWithLabel(world, menuCanvas, "QuitButton", "Quit", kTopRight, {-110, -60}, {170, 70},
                    Color(0.45f, 0.12f, 0.12f, 0.95f), 32)
        .onClick.AddListener([w] {
          if (IDeviceInfo* d = w->services().device) d->RequestQuit();
        });
  }

  // Said once, on the first menu of a run without a sound output.
  if (!world.services().soundOutput) {
    Image& notice =
        Panel(world, menuCanvas, "SoundNotice", kBottomLeft, {300, 60}, {520, 70}, Color(0, 0, 0, 0.55f), 18);
    notice.raycastTarget = false;
    Label(world, notice.gameObject(), "Text", std::string(kNoOutputText) + ": the game plays silently", kCenter, {0, 0},
          {500, 60}, 26, colors::kWhite, false);
    notice.gameObject().AddComponent<ShownOnce>();
  }

  // The menu's message box, on a canvas of its own above the popups: a message caused by a
  // dialog (a name refused, an invite code copied) shows in front of that dialog.
  GameObject& messageCanvas = CanvasRoot(world, "MessageCanvas", kMessageCanvasOrder, &app);
  Image& msg = Panel(world, messageCanvas, "MessageBox", kBottom, {0, 160}, {1000, 140}, colors::kPanel, 24);
  auto& overlayMenu = messageCanvas.AddComponent<OverlayMenu>();
  overlayMenu.messageEntity = msg.gameObject();
  overlayMenu.messageText = Label(world, msg.gameObject(), "Text", "", kCenter, {0, 0}, {980, 120}, 40);
  Ref<OverlayMenu> overlayRef = overlayMenu;
  ButtonWithLabel(world, msg.gameObject(), "OkButton", "OK", kRight, {-70, 0}, {110, 80}, colors::kButton, 36)
      .onClick.AddListener([overlayRef] {
        if (overlayRef) overlayRef->HideMessage();
      });
  msg.gameObject().SetActive(false);

  // The loading screen shown until the game view is ready.
  GameObject& loading = CanvasRoot(world, "LoadingScreen", 90, &app);
  Image& loadBg = loading.AddComponent<Image>();
  loadBg.color = Color(0.02f, 0.03f, 0.06f, 1.0f);
  Label(world, loading, "Text", "Loading...", kCenter, {0, 0}, {800, 120}, 70, colors::kWhite, true);

  auto& views = app.AddComponent<ViewController>();
  views.popupManager = popups;
  pause.viewController = views;
  auto& navigation = app.AddComponent<MenuNavigation>();
  navigation.popupManager = popups;
  navigation.viewController = views;
  views.gameModeController = regions;
  views.loadingScreen = loading;
  views.menuObjects = {menuCanvas, stage};
  modes.viewController = views;
  AddAnalytics(world, app);

  AccountViewContext account;
  account.app = &app;
  account.popups = &popups;
  account.popupPages = &holder;
  account.menuCanvas = &menuCanvas;
  account.overlay = &overlayMenu;
  account.regions = &regions;
  account.views = &views;
  account.stage = &stage;
  account.turntable = &turntable;
  account.character = &character;
  account.menuCamera = &menuCam;
  account.botMatchButton = &botMatch;
  BuildAccountViews(world, account);
  BuildRoomScreens(world, app, holder, popups, views, overlayMenu);

  // The menu's order for the keys: the play controls from the top (Play vs Bots, then its
  // choice of match beside it), then the account's card, then Quit. The first key press lands
  // on Play vs Bots.
  std::vector<std::string> names{"BotMatchButton"};
  for (const MatchSetup& setup : options.setups) names.push_back("TeamSize" + setup.name);
  names.insert(names.end(), {"OnlineButton", "ClosetButton", "LeaderboardButton", "SettingsButton", "ControlsButton",
                             "Profile", "QuitButton"});
  auto& order = menuCanvas.AddComponent<FocusOrder>();
  for (const std::string& name : names)
    if (GameObject* part = menuCanvas.FindChild(name)) order.parts.emplace_back(*part);
}

void RegisterViews(World& world, const GameViewOptions& options) {
  world.RegisterScene("Menu", [options](World& w) { BuildMenuView(w, options); });
  world.RegisterScene("Game", [options](World& w) { BuildGameView(w, options); });
}

}  // namespace zf::scenes
