#pragma once
// The user's avatar as the game view builds it, in a test world: the avatar (team membership,
// character mover, facing body, possession component at its catch point), the camera rig with
// its controller, shake and aim point, and the touch HUD in the game view's layout (joystick ring, knob and pointer,
// the two control panels with the action button, pass button and swipe pads bound to the avatar's operations, the bars,
// the crosshair and the action label) with an event system, so scripted touches reach the avatar through the same paths
// a thumb does.
//
// PlayerScene puts it beside a ball and a match controller that only holds the play flags (its
// first enabling next to the menu is skipped), for tests of single behaviours.

#include <string>

#include "ball/ball.h"
#include "ball/catcher.h"
#include "engine/camera.h"
#include "engine/physics.h"
#include "engine/ui.h"
#include "hud/camera_shake.h"
#include "hud/overlay.h"
#include "match/game_controller.h"
#include "platform/http.h"
#include "player/camera_controller.h"
#include "player/player.h"
#include "player/pointer_relay.h"
#include "rules/game_settings.h"
#include "rules/settings.h"
#include "rules/team_player.h"
#include "support/test_world.h"

namespace zf::test {

struct PlayerRig {
  GameObject* avatar = nullptr;
  Player* player = nullptr;
  TeamPlayer* team = nullptr;
  Catcher* catcher = nullptr;
  GameObject* body = nullptr;
  GameObject* catchPoint = nullptr;
  GameObject* cameraRoot = nullptr;
  GameObject* cameraHolder = nullptr;
  Camera* camera = nullptr;
  CameraController* cameraController = nullptr;
  CameraShake* shake = nullptr;
  GameObject* aim = nullptr;
  GameObject* hud = nullptr;
  RectTransform* ring = nullptr;
  RectTransform* knob = nullptr;
  RectTransform* pointer = nullptr;
  Image* pointerImage = nullptr;
  GameObject* playerControls = nullptr;
  GameObject* keeperControls = nullptr;
  GameObject* actionButton = nullptr;
  GameObject* passButton = nullptr;
  GameObject* dribblePad = nullptr;
  GameObject* catchPad = nullptr;
  GameObject* keeperShoot = nullptr;
  Slider* staminaBar = nullptr;
  Slider* powerBar = nullptr;
  GameObject* crosshair = nullptr;
  Text* actionText = nullptr;
  Overlay* overlay = nullptr;
  GameObject* arrow = nullptr;

  /// The screen centre of a HUD control.
  static Vector2 Center(GameObject* control) {
    return control->GetComponent<RectTransform>()->GetScreenRect().center();
  }
  /// The ring's half-width in pixels: a full deflection of the stick.
  float StickRadius() const { return ring->GetScreenRect().size().x * 0.5f; }
  /// The swipe pad knob's half-width in pixels.
  float PadRadius() const { return player->dribbleJoystick->GetScreenRect().size().x * 0.5f; }
};

inline GameObject& HudRect(World& w, GameObject& parent, const std::string& name, Vector2 anchor, Vector2 pos,
                           Vector2 size) {
  GameObject& o = w.CreateObject(name, &parent);
  o.AddComponent<RectTransform>().Set(anchor, anchor, {0.5f, 0.5f}, pos, size);
  return o;
}

/// Builds the avatar, camera and HUD under `parent`. `team` and `player` may be components that
/// already exist on `avatar` (the match scene makes them); otherwise they are added.
inline PlayerRig BuildPlayerRig(World& w, GameObject& avatar, GameController* gc, Ball* ball, GameSettings* settings,
                                Overlay* overlay = nullptr) {
  PlayerRig r;
  r.avatar = &avatar;
  r.team = avatar.GetComponent<TeamPlayer>();
  if (!r.team) r.team = &avatar.AddComponent<TeamPlayer>();
  r.team->team = Side::Blue;
  r.team->isYou = true;
  r.team->gameController = gc;
  CharacterMover& mover = avatar.AddComponent<CharacterMover>();
  r.team->characterController = &mover;
  r.body = &w.CreateObject("Body", &avatar);
  r.catchPoint = &w.CreateObject("CatchPoint", r.body);
  r.catchPoint->transform().localPosition = {0.0f, 0.4f, 0.8f};
  GameObject& keeperSnap = w.CreateObject("KeeperSnap", r.body);
  keeperSnap.transform().localPosition = {0.0f, 1.2f, 0.4f};
  GameObject& catcherObj = w.CreateObject("Catcher", &avatar);
  r.catcher = &catcherObj.AddComponent<Catcher>();
  r.catcher->isMainPlayer = true;
  r.catcher->gameBall = ball;
  r.catcher->ownerPlayer = r.team;
  r.catcher->gameController = gc;
  r.catcher->gameSettings = settings;
  r.arrow = &w.CreateObject("BallArrow", &avatar);

  // Camera rig: the root follows the avatar, the camera sits behind and above it.
  r.cameraRoot = &w.CreateObject("CameraRig");
  r.cameraHolder = &w.CreateObject("VerticalHolder", r.cameraRoot);
  GameObject& camObj = w.CreateObject("MainCamera", r.cameraHolder);
  camObj.tag = "MainCamera";
  camObj.transform().localPosition = {0.0f, 3.0f, -7.0f};
  r.camera = &camObj.AddComponent<Camera>();
  r.shake = &camObj.AddComponent<CameraShake>();
  r.aim = &w.CreateObject("AimPoint", r.cameraRoot);
  r.aim->transform().localPosition = {0.0f, 0.6f, 30.0f};
  r.catcher->aimTarget = ObjectRef(r.aim);
  GameObject& temp = w.CreateObject("CameraTemp");
  r.cameraController = &w.CreateObject("CameraController").AddComponent<CameraController>();
  CameraController& cc = *r.cameraController;
  cc.originEntity = ObjectRef(r.cameraRoot);
  cc.playerEntity = ObjectRef(avatar);
  cc.tempTransform = ObjectRef(temp);
  cc.cameraTransform = ObjectRef(camObj);
  cc.cameraEntity = r.camera;
  cc.gameController = gc;
  cc.targetTransform = ObjectRef(r.aim);
  if (gc) {
    gc->cameraController = &cc;
    gc->cameraShake = r.shake;
    gc->cameraEntity = ObjectRef(camObj);
  }

  // The touch HUD in the reference layout (1920 × 1080).
  if (!EventSystem::Current(w)) w.CreateObject("EventSystem").AddComponent<EventSystem>();
  r.hud = &w.CreateObject("Hud");
  r.hud->AddComponent<Canvas>();
  r.hud->AddComponent<RectTransform>().Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  GameObject& ring = HudRect(w, *r.hud, "JoystickCircle", {0, 0}, {300, 280}, {300, 300});
  r.ring = ring.GetComponent<RectTransform>();
  r.knob = HudRect(w, ring, "JoystickHandle", {0.5f, 0.5f}, {0, 0}, {120, 120}).GetComponent<RectTransform>();
  GameObject& pointer = HudRect(w, ring, "JoystickDirection", {0.5f, 0.5f}, {0, 0}, {300, 300});
  r.pointer = pointer.GetComponent<RectTransform>();
  r.pointerImage = &pointer.AddComponent<Image>();
  r.pointerImage->raycastTarget = false;
  r.pointerImage->color = {1.0f, 1.0f, 1.0f, 0.0f};

  r.playerControls = &HudRect(w, *r.hud, "PlayerControls", {0.5f, 0.5f}, {0, 0}, {1920, 1080});
  r.keeperControls = &HudRect(w, *r.hud, "KeeperControls", {0.5f, 0.5f}, {0, 0}, {1920, 1080});
  r.keeperControls->SetActive(false);
  Player& p = r.player ? *r.player : *avatar.GetComponent<Player>();
  r.player = &p;
  const Ref<Player> pr(&p);
  auto makeAction = [&](GameObject& panel, const std::string& name, Vector2 pos) {
    GameObject& b = HudRect(w, panel, name, {1, 0}, pos, {230, 230});
    b.AddComponent<Image>();
    auto& relay = b.AddComponent<PointerRelay>();
    relay.onPointerDown.AddListener([pr](const PointerEventData&) {
      if (pr) pr->StartKickCharge();
    });
    relay.onPointerUp.AddListener([pr](const PointerEventData&) {
      if (pr) pr->EndKickCharge();
    });
    return &b;
  };
  auto makePad = [&](GameObject& panel, const std::string& name, RectTransform*& knobOut) {
    GameObject& pad = HudRect(w, panel, name, {1, 0}, {-250, 450}, {300, 300});
    pad.AddComponent<Image>();
    knobOut = HudRect(w, pad, "Knob", {0.5f, 0.5f}, {0, 0}, {150, 150}).GetComponent<RectTransform>();
    auto& relay = pad.AddComponent<PointerRelay>();
    relay.onPointerDown.AddListener([pr](const PointerEventData& e) {
      if (pr) pr->StartDribble(&e);
    });
    relay.onDrag.AddListener([pr](const PointerEventData&) {
      if (pr) pr->OnDribbleDrag();
    });
    relay.onPointerUp.AddListener([pr](const PointerEventData&) {
      if (pr) pr->EndDribble();
    });
    return &pad;
  };
  r.actionButton = makeAction(*r.playerControls, "ActionButton", {-200, 200});
  r.actionText = &w.CreateObject("Label", r.actionButton).AddComponent<Text>();
  r.passButton = &HudRect(w, *r.playerControls, "PassButton", {1, 0}, {-430, 140}, {160, 160});
  r.passButton->AddComponent<Image>();
  r.passButton->AddComponent<Button>().onClick.AddListener([pr] {
    if (pr) pr->Pass();
  });
  RectTransform* dribbleKnob = nullptr;
  RectTransform* catchKnob = nullptr;
  r.dribblePad = makePad(*r.playerControls, "DribblePad", dribbleKnob);
  r.catchPad = makePad(*r.keeperControls, "CatchPad", catchKnob);
  r.keeperShoot = makeAction(*r.keeperControls, "KeeperShoot", {-200, 200});
  GameObject& staminaObj = HudRect(w, *r.hud, "Stamina", {0.5f, 0}, {0, 60}, {500, 30});
  r.staminaBar = &staminaObj.AddComponent<Slider>();
  Image& staminaFill = w.CreateObject("Fill", &staminaObj).AddComponent<Image>();
  GameObject& powerObj = HudRect(w, *r.hud, "KickPower", {0.5f, 0}, {0, 120}, {500, 30});
  r.powerBar = &powerObj.AddComponent<Slider>();
  powerObj.SetActive(false);
  r.crosshair = &HudRect(w, *r.hud, "Crosshair", {0.5f, 0.5f}, {0, 0}, {60, 60});
  r.crosshair->SetActive(false);
  cc.crosshairTransform = r.crosshair->GetComponent<RectTransform>();

  r.overlay = overlay;
  if (!r.overlay) {
    GameObject& o = w.CreateObject("Overlay", r.hud);
    r.overlay = &o.AddComponent<Overlay>();
    r.overlay->addingScoreText = &w.CreateObject("AddingScore", &o).AddComponent<Text>();
    if (gc) gc->overlay = r.overlay;
  }

  p.catcher = r.catcher;
  p.teamPlayer = r.team;
  p.controller = &mover;
  p.gameController = gc;
  p.cameraScript = &cc;
  p.cameraShake = r.shake;
  p.overlay = r.overlay;
  p.directionEntity = ObjectRef(r.body);
  if (ball) p.ballEntity = ObjectRef(ball->gameObject());
  p.arrowDirectionEntity = ObjectRef(r.arrow);
  p.defaultCatcherTransform = ObjectRef(r.catchPoint);
  p.keeperSnapTransform = ObjectRef(keeperSnap);
  p.verticalCameraHolder = ObjectRef(r.cameraHolder);
  p.passRadius = ObjectRef(avatar);
  p.joystickCircle = r.ring;
  p.joystickHandle = r.knob;
  p.joystickDirection = r.pointer;
  p.joystickDirectionImage = r.pointerImage;
  p.playerControls = ObjectRef(r.playerControls);
  p.keeperControls = ObjectRef(r.keeperControls);
  p.keeperCatchButton = ObjectRef(r.catchPad);
  p.keeperShootButton = ObjectRef(r.keeperShoot);
  p.staminaSlider = r.staminaBar;
  p.staminaFillImage = &staminaFill;
  p.kickPowerSlider = r.powerBar;
  p.kickCrosshair = ObjectRef(r.crosshair);
  p.primaryActionText = r.actionText;
  p.dribbleJoystick = dribbleKnob;
  p.catchJoystick = catchKnob;
  cc.playerController = &p;
  return r;
}

class PlayerScene {
 public:
  PlayerScene() {
    Settings::ResetToDefaults();
    tw.world.SetActiveScene("Menu");  // the controller only holds the play flags
    tw.Create("Ground").AddComponent<GroundCollider>();
    settings = &tw.Create("GameSettings").AddComponent<GameSettings>();
    controller = &tw.Create("GameController").AddComponent<GameController>();
    controller->gameSettings = settings;
    GameObject& ballObject = tw.Create("Ball");
    ballObject.transform().SetPosition({0.0f, 0.35f, 20.0f});
    AddBallBody(ballObject);
    ball = &ballObject.AddComponent<Ball>();
    ball->gameController = controller;
    ball->gameSettings = settings;
    controller->ballEntity = ball;

    GameObject& avatar = tw.Create("You");
    avatar.AddComponent<TeamPlayer>().username = "You";
    avatar.AddComponent<Player>();
    rig = BuildPlayerRig(tw.world, avatar, controller, ball, settings);
    player = rig.player;

    controller->countDown = 0;
    controller->isGameActive = true;
    controller->isCameraFocusingScore = false;
    // No focus request at game time 0 (it would turn the rig toward the centre spot from above).
    rig.cameraController->lastCameraFocusTime = -10.0;
    // Past every stamp that starts at 0 (the tackle hold, the swipe locks, the camera's look
    // lock and its first focus), so the tests start from free play.
    tw.RunFor(2.0);
  }
  ~PlayerScene() { Settings::ResetToDefaults(); }

  /// A team mate or an opponent: membership and a possession component, standing at `at`.
  TeamPlayer* AddAvatar(const std::string& name, Side team, const Vector3& at) {
    GameObject& obj = tw.Create(name);
    obj.transform().SetPosition(at);
    auto& member = obj.AddComponent<TeamPlayer>();
    member.username = name;
    member.team = team;
    member.gameController = controller;
    auto& c = obj.AddComponent<Catcher>();
    c.gameBall = ball;
    c.ownerPlayer = &member;
    c.gameController = controller;
    c.gameSettings = settings;
    c.aimTarget = ObjectRef(obj);
    return &member;
  }

  /// The ball in the avatar's hands, through the catch request.
  void GiveBall() {
    ball->transform().SetPosition(rig.catcher->transform().position());
    rig.catcher->OnCatch(*ball);
  }

  ScriptedInput& input() { return tw.services.input; }
  double Now() const { return tw.world.time().gameTime(); }
  Vector3 AvatarPosition() const { return rig.avatar->transform().position(); }

  TestWorld tw;
  GameSettings* settings = nullptr;
  GameController* controller = nullptr;
  Ball* ball = nullptr;
  PlayerRig rig;
  Player* player = nullptr;
};

}  // namespace zf::test
