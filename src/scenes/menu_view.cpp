// The menu view: the view controller that starts the app, the popups, the event system that
// serves every view, and the main menu page with the bot-match control.
#include "match/account_storage.h"
#include "match/game_mode_controller.h"
#include "match/game_modes.h"
#include "match/shared_storage.h"
#include "player/overlay_menu.h"
#include "engine/animation.h"
#include "engine/camera.h"
#include "scenes/animation_controllers.h"
#include "scenes/avatar.h"
#include "scenes/scene_kit.h"
#include "ui/rotate.h"
#include "scenes/views.h"
#include "ui/field_option.h"
#include "ui/field_options.h"
#include "ui/field_slider.h"
#include "ui/popup_manager.h"
#include "ui/promotion_manager.h"
#include "ui/view_controller.h"

namespace zf::scenes {

namespace {
using namespace kit;

/// A menu button that is not available yet: shown greyed, with a note, and takes no press.
void LaterButton(World& world, GameObject& parent, const std::string& name, const std::string& label, Vector2 pos,
                 const std::string& note) {
  Button& b = ButtonWithLabel(world, parent, name, label, kCenter, pos, {420, 100}, Color(0.3f, 0.34f, 0.42f, 0.9f), 40);
  b.interactable = false;
  Label(world, b.gameObject(), "Note", note, kBottom, {0, -22}, {420, 30}, 22, Color(1, 1, 1, 0.6f));
}

/// The settings page: camera perspective (two options), look sensitivity (a slider with its
/// number), and the sky of the pitch.
void SettingsPage(World& world, GameObject& pages) {
  GameObject& page = Stretch(world, pages, "Settings");
  Label(world, page, "PerspectiveLabel", "Camera", kTop, {-300, -150}, {360, 60}, 38, colors::kWhite, true,
        TextAlign::Left);
  auto& options = page.AddComponent<FieldOptions>();
  options.variableKey = "CameraPerspective";
  Ref<FieldOptions> optionsRef = options;
  float x = 40.0f;
  for (const char* value : {"Center", "Player"}) {
    Button& b = ButtonWithLabel(world, page, std::string(value) + "Option", std::string(value) == "Center" ? "Centred" : "Shoulder",
                                kTop, {x, -150}, {250, 80}, Color(0.2f, 0.25f, 0.35f, 1), 34);
    auto& option = b.gameObject().AddComponent<FieldOption>();
    option.value = value;
    option.toggleColor = b.gameObject().GetComponent<Image>();
    Image& check = Panel(world, b.gameObject(), "Check", kRight, {-24, 0}, {26, 26}, colors::kAccent, 13);
    check.circle = true;
    check.raycastTarget = false;
    option.toggleCheckIcon = check.gameObject();
    options.fields.push_back(option);
    const std::string v = value;
    b.onClick.AddListener([optionsRef, v] {
      if (optionsRef) optionsRef->SetOption(v);
    });
    x += 280.0f;
  }

  Label(world, page, "SensitivityLabel", "Look sensitivity", kTop, {-300, -270}, {360, 60}, 38, colors::kWhite, true,
        TextAlign::Left);
  Slider& slider = Bar(world, page, "SensitivitySlider", kTop, {150, -270}, {420, 34}, colors::kButton);
  slider.interactable = true;
  slider.wholeNumbers = true;
  slider.minValue = -100;
  slider.maxValue = 100;
  slider.gameObject().GetComponent<Image>()->raycastTarget = true;
  auto& field = page.AddComponent<FieldSlider>();
  field.variableKey = "Sensitivity";
  field.slider = slider;
  field.sliderValue = Label(world, page, "SensitivityValue", "0", kTop, {420, -270}, {110, 60}, 36, colors::kAccent, true);
  Ref<FieldSlider> fieldRef = field;
  slider.onValueChanged.AddListener([fieldRef](float) {
    if (fieldRef) fieldRef->SetSliderValue();
  });

  Label(world, page, "SkyLabel", "Sky", kTop, {-300, -390}, {360, 60}, 38, colors::kWhite, true, TextAlign::Left);
  const char* skies[] = {"Day", "Sunset", "Night", "Cloudy"};
  for (int i = 0; i < 4; ++i) {
    Button& b = ButtonWithLabel(world, page, std::string(skies[i]) + "Sky", skies[i], kTop, {-40.0f + 190.0f * i, -390},
                                {170, 76}, Color(0.2f, 0.25f, 0.35f, 1), 30);
    World* w = &world;
    const int state = i + 1;
    b.onClick.AddListener([w, state] {
      if (auto* presets = w->FindObjectOfType<PromotionManager>(true)) presets->DayButton(state);
    });
  }
  page.SetActive(false);
}
}  // namespace

void BuildMenuView(World& world) {
  // The event system and the app's root controllers are not part of any view group, so they
  // stay active whichever view is shown.
  world.CreateObject("EventSystem").AddComponent<EventSystem>();
  GameObject& app = world.CreateObject("App");
  auto& regions = app.AddComponent<GameModeController>();

  // Popups in a frame with a title and a close control, above every view.
  GameObject& popupCanvas = CanvasRoot(world, "Popups", 50, &app);
  auto& popups = popupCanvas.AddComponent<PopupManager>();
  popups.gameModeController = regions;
  Image& frame = Panel(world, popupCanvas, "PopupFrame", kCenter, {0, 0}, {1100, 760}, colors::kPanel, 36);
  popups.popupView = frame.gameObject();
  popups.popupTitle = Label(world, frame.gameObject(), "Title", "", kTop, {0, -60}, {900, 90}, 54, colors::kWhite, true);
  Button& close = ButtonWithLabel(world, frame.gameObject(), "CloseButton", "X", kTopRight, {-60, -60}, {80, 80},
                                  colors::kRed, 44);
  popups.closeButton = close.gameObject();
  Ref<PopupManager> popupRef = popups;
  close.onClick.AddListener([popupRef] {
    if (!popupRef) return;
    popupRef->OnCloseClicked();
    popupRef->Hide();
  });
  GameObject& holder = Stretch(world, frame.gameObject(), "Pages", 40);
  popups.popupHolder = holder;
  SettingsPage(world, holder);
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
  sun.AddComponent<Light>().intensity = 0.9f;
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
  // The profile card: name, level and experience, coins, rank, region and today's games.
  Image& card = Panel(world, menuCanvas, "Profile", kLeft, {330, 60}, {520, 470}, colors::kPanel, 30);
  card.raycastTarget = false;
  GameObject& c = card.gameObject();
  Label(world, c, "Username", AccountStorage::username, kTop, {0, -60}, {480, 70}, 52, colors::kWhite, true);
  Label(world, c, "Level", "Level 1", kTop, {-150, -135}, {160, 50}, 34, colors::kAccent, true);
  Slider& xp = Bar(world, c, "ExperienceBar", kTop, {80, -135}, {240, 24}, Color(0.5f, 0.9f, 1, 1));
  xp.SetValueWithoutNotify(0.0f);
  Label(world, c, "Coins", "0 coins", kTop, {-110, -215}, {240, 50}, 34, colors::kAccent, false);
  Image& badge = Panel(world, c, "RankBadge", kTop, {130, -215}, {170, 60}, Color(0.25f, 0.2f, 0.5f, 1), 30);
  badge.raycastTarget = false;
  Label(world, badge.gameObject(), "Rank", "Rank -", kCenter, {0, 0}, {170, 60}, 30, colors::kWhite, true);
  Label(world, c, "GamesToday", "Games today: 0", kTop, {0, -295}, {480, 50}, 32);
  Ref<GameModeController> regionRef = regions;
  Button& region = ButtonWithLabel(world, c, "RegionButton", "Region: " + SharedStorage::regions[0], kTop, {0, -390},
                                   {360, 80}, Color(0.2f, 0.25f, 0.35f, 1), 34);
  Ref<Button> regionButton = region;
  region.onClick.AddListener([regionRef, regionButton] {
    if (!regionRef) return;
    const int next = (SharedStorage::regionIndex + 1) % static_cast<int>(SharedStorage::regions.size());
    regionRef->SetRegionIndex(next);
    if (regionButton)
      if (GameObject* t = regionButton->gameObject().FindChild("Text"))
        t->GetComponent<Text>()->text = "Region: " + SharedStorage::regions[next];
  });

  Button& botMatch = ButtonWithLabel(world, menuCanvas, "BotMatchButton", "Play vs Bots", kCenter, {300, 150}, {560, 130},
                                     colors::kButton, 54);
  auto& modes = botMatch.gameObject().AddComponent<GameModes>();
  Ref<GameModes> modesRef = modes;
  botMatch.onClick.AddListener([modesRef] {
    if (modesRef) modesRef->StartBotMatch();
  });

  LaterButton(world, menuCanvas, "OnlineButton", "Online", {160, -10}, "private rooms: coming");
  LaterButton(world, menuCanvas, "ClosetButton", "Closet", {600, -10}, "needs the account");
  LaterButton(world, menuCanvas, "LeaderboardButton", "Leaderboard", {160, -150}, "needs the account");
  Ref<PopupManager> settingsPopups = popups;
  ButtonWithLabel(world, menuCanvas, "SettingsButton", "Settings", kCenter, {600, -150}, {420, 100},
                  Color(0.2f, 0.6f, 0.4f, 0.95f), 40)
      .onClick.AddListener([settingsPopups] {
        if (settingsPopups) settingsPopups->Show("Settings");
      });

  // The menu's message box.
  Image& msg = Panel(world, menuCanvas, "MessageBox", kBottom, {0, 160}, {1000, 140}, colors::kPanel, 24);
  auto& overlayMenu = menuCanvas.AddComponent<OverlayMenu>();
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
  views.gameModeController = regions;
  views.loadingScreen = loading;
  views.menuObjects = {menuCanvas, stage};
  modes.viewController = views;
}

void RegisterViews(World& world, const GameViewOptions& options) {
  world.RegisterScene("Menu", [](World& w) { BuildMenuView(w); });
  world.RegisterScene("Game", [options](World& w) { BuildGameView(w, options); });
}

}  // namespace zf::scenes
