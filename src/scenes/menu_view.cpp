// The menu view: the view controller that starts the app, the popups, the event system that
// serves every view, and the main menu page with the bot-match control.
#include "match/game_mode_controller.h"
#include "match/game_modes.h"
#include "player/overlay_menu.h"
#include "scenes/scene_kit.h"
#include "scenes/views.h"
#include "ui/popup_manager.h"
#include "ui/view_controller.h"

namespace zf::scenes {

namespace {
using namespace kit;
}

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
  frame.gameObject().SetActive(false);

  // The menu page.
  GameObject& menuCanvas = CanvasRoot(world, "MenuCanvas", 0);
  Image& bg = menuCanvas.AddComponent<Image>();
  bg.color = Color(0.05f, 0.09f, 0.16f, 1.0f);
  bg.raycastTarget = false;
  Label(world, menuCanvas, "Title", "ZANFARA", kTop, {0, -110}, {1200, 170}, 150, colors::kAccent, true);
  Label(world, menuCanvas, "Subtitle", "Arcade soccer, five against five", kTop, {0, -220}, {1200, 60}, 40);
  Button& botMatch = ButtonWithLabel(world, menuCanvas, "BotMatchButton", "Play vs Bots", kCenter, {0, 0}, {560, 130},
                                     colors::kButton, 54);
  auto& modes = botMatch.gameObject().AddComponent<GameModes>();
  Ref<GameModes> modesRef = modes;
  botMatch.onClick.AddListener([modesRef] {
    if (modesRef) modesRef->StartBotMatch();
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
  views.menuObjects = {menuCanvas};
  modes.viewController = views;
}

void RegisterViews(World& world, const GameViewOptions& options) {
  world.RegisterScene("Menu", [](World& w) { BuildMenuView(w); });
  world.RegisterScene("Game", [options](World& w) { BuildGameView(w, options); });
}

}  // namespace zf::scenes
