/*
 * Loads the game scene beside the menu and shows one group of objects at a time. Start requests
 * the load without waiting, and Update polls it until the first frame that finds it done, which
 * runs OnGameViewLoaded once. That method collects the tagged objects, hands two components of the
 * scene to the game mode controller and applies currentView again. A view chosen during loading is
 * therefore shown in full once the load completes, because SetView records the name even while the
 * game group is still empty.
 */
#include "ui/view_controller.h"

#include "rules/settings.h"

#include "match/game_mode_controller.h"
#include "platform/device.h"
#include "rules/game_settings.h"
#include "rules/match_authority.h"
#include "ui/popup_manager.h"

namespace zf {

namespace {

void SetGroupActive(const std::vector<ObjectRef>& group, bool active) {
  for (const ObjectRef& obj : group)
    if (obj) obj->SetActive(active);
}

/// The first component of type T built in `scene`, inactive ones included.
template <class T>
T* FindInScene(const World& world, std::string_view scene) {
  for (T* c : world.FindObjectsOfType<T>(true))
    if (c->gameObject().scene() == scene) return c;
  return nullptr;
}

}  // namespace

void ViewController::Start() {
  // The stored preferences (volumes among them) count from the menu on, not from the first match.
  Settings::Initialize(world());
  Time& time = world().time();
  time.SetTargetFrameRate(TARGET_FRAME_RATE);
  time.SetVSyncCount(0);
  if (IDeviceInfo* device = world().services().device; device && device->isMobile()) device->SetKeepScreenOn(true);
  gameLoad_ = world().LoadSceneAdditiveAsync(GAME_SCENE);
}

void ViewController::Update() {
  if (!gameViewLoaded_ && gameLoad_ && gameLoad_->isDone) OnGameViewLoaded();
}

void ViewController::OnGameViewLoaded() {
  gameViewLoaded_ = true;
  gameObjects.clear();
  for (GameObject* obj : world().FindObjectsWithTag(GAME_OBJECT_TAG, true)) gameObjects.emplace_back(obj);
  if (gameModeController) {
    gameModeController->gameSettings = FindInScene<GameSettings>(world(), GAME_SCENE);
    gameModeController->matchAuthority = FindInScene<MatchAuthority>(world(), GAME_SCENE);
  }
  if (loadingScreen) loadingScreen->SetActive(false);
  // Must follow the collection above: the earlier SetView calls had no game objects to switch.
  SetView(currentView);
}

void ViewController::SetView(const std::string& view) {
  currentView = view;
  if (popupManager) popupManager->Hide();
  // All three groups go off before one goes on, so an object listed in two groups still ends up
  // active.
  SetGroupActive(menuObjects, false);
  SetGroupActive(closetObjects, false);
  SetGroupActive(gameObjects, false);
  if (view == MENU_VIEW) {
    SetGroupActive(menuObjects, true);
  } else if (view == GAME_VIEW) {
    SetGroupActive(gameObjects, true);
  } else if (view == CLOSET_VIEW) {
    SetGroupActive(closetObjects, true);
  } else {
    Log::Warning("Unknown view \"" + view + "\": nothing is shown");
  }
}

}  // namespace zf
