// The game view: the pitch with its walls, goals and points, the ball, the user's avatar, the
// bot templates, the match camera, the HUD and the result screen, wired to the match
// controller. Everything a match needs is created here; the values come from PitchLayout.
#include "ai/ai_player.h"
#include "analytics/match_analytics.h"
#include "backend/bot_match_recorder.h"
#include "ball/ball.h"
#include "ball/ball_direction.h"
#include "ball/catcher.h"
#include "ball/net.h"
#include "engine/animation.h"
#include "engine/camera.h"
#include "engine/effects.h"
#include "hud/camera_shake.h"
#include "hud/overlay.h"
#include "match/game_controller.h"
#include "match/team_manager.h"
#include "online/network_manager.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/touch_layout.h"
#include "player/camera_controller.h"
#include "player/player.h"
#include "player/pointer_relay.h"
#include "reactions/match_hud.h"
#include "rules/game_settings.h"
#include "rules/match_events.h"
#include "rules/move_point.h"
#include "rules/settings.h"
#include "rules/team_player.h"
#include "scenes/animation_controllers.h"
#include "scenes/avatar.h"
#include "scenes/online_view.h"
#include "scenes/pitch_layout.h"
#include "scenes/reporting.h"
#include "scenes/scene_kit.h"
#include "scenes/views.h"
#include "ui/effect_manager.h"
#include "ui/focus_order.h"
#include "ui/match_figures.h"
#include "ui/match_hints.h"
#include "ui/menu_navigation.h"
#include "ui/music_controller.h"
#include "ui/popup_manager.h"
#include "ui/promotion_manager.h"
#include "ui/result.h"
#include "ui/sound_listener.h"

namespace zf::scenes {

namespace {

using namespace kit;

constexpr const char* kGameTag = "GameSceneObject";

/// Keeps one object shown exactly while another is (Play again beside Continue, which the
/// match shows offline only).
class ActiveLike : public Component {
 public:
  void Follow(GameObject& follower, GameObject& leader) {
    follower_ = follower;
    leader_ = leader;
  }

 protected:
  // Compares the objects' own active flags, not whether they are visible through their parents, so
  // hiding the whole result screen changes nothing here. The component sits on the result screen
  // rather than on the follower, because it has to be able to switch a hidden follower back on.
  void LateUpdate() override {
    if (follower_ && leader_ && follower_->activeSelf() != leader_->activeSelf())
      follower_->SetActive(leader_->activeSelf());
  }

 private:
  ObjectRef follower_;
  ObjectRef leader_;
};

/// In a tall or narrow window the Pass button, a little smaller, rises out of the gap between the
/// joystick and the action button (where it covered the joystick's sprint hint and crowded the
/// joystick) into the space between the joystick, the dribble pad and the action button; in a
/// wide window it goes back down beside the button.
class PassButtonPlacement : public Component {
 public:
  Ref<RectTransform> pass;
  Ref<Canvas> canvas;
  /// Below this canvas width, in reference units, the window counts as narrow.
  float narrowBelow = 1400.0f;
  Vector2 wide{-430.0f, 140.0f};
  float wideSize = 160.0f;
  /// Between the joystick's ring, its sprint hint, the dribble pad and the action button for a
  /// canvas 926 (600 x 700) to 1400 units wide.
  Vector2 narrow{-408.0f, 300.0f};
  float narrowSize = 130.0f;

 protected:
  // Turns the window's pixel width into canvas units by dividing by the scale factor, then picks
  // the place and size. At 600 pixels and a scale of 0.648 the canvas is about 926 units wide,
  // under 1400, so the button goes to (-408, 300) at 130 units; at 1920 pixels and a scale of 1 it
  // goes to (-430, 140) at 160. A width of exactly 1400 counts as wide.
  void LateUpdate() override {
    const IInput* in = world().services().input;
    RectTransform* p = pass.get();
    const Canvas* c = canvas.get();
    // A scale factor of zero would be a division by zero below, and without an input service there
    // is no width to read. The button then keeps its last place.
    if (!in || !p || !c || c->scaleFactor() <= 0.0f) return;
    const float units = static_cast<float>(in->screenWidth()) / c->scaleFactor();
    const bool isNarrow = units < narrowBelow;
    const Vector2 at = isNarrow ? narrow : wide;
    const Vector2 size(isNarrow ? narrowSize : wideSize);
    if (p->anchoredPosition != at) p->anchoredPosition = at;
    if (p->sizeDelta != size) p->sizeDelta = size;
  }
};

/// Gives the other side's bots the strength of the match at each kick-off: the one the game
/// view was given (headless measuring runs), else the stored setting. The user's own side
/// plays at Normal.
class BotStrengthRule : public Component {
 public:
  Ref<MatchEvents> matchEvents;
  Ref<GameController> gameController;
  // An empty value means that the stored setting decides.
  std::optional<BotStrength> forced;

 protected:
  // Needs matchEvents wired before the component is enabled, or it hears nothing of the match. The
  // callback holds a Ref to this component instead of a bare pointer, so an event that arrives
  // after its destruction is ignored. Of the events just the kick-off leads to Apply, so a changed
  // setting takes effect at the next kick-off.
  void OnEnable() override {
    if (!matchEvents) return;
    // Remembers the object actually subscribed to, so that OnDisable unsubscribes from that one
    // even if matchEvents is pointed elsewhere meanwhile.
    listening_ = matchEvents;
    subscription_ = matchEvents->Subscribe([self = Ref<BotStrengthRule>(this)](const MatchEvent& e) {
      if (self && e.kind == MatchEventKind::KickOff) self->Apply();
    });
  }
  // The reference is cleared after unsubscribing, so a second disable does nothing and the old
  // subscription number is not used again.
  void OnDisable() override {
    if (listening_) listening_->Unsubscribe(subscription_);
    listening_.reset();
  }

 private:
  // Picks the strength in three steps: the forced value, else the stored setting, else Normal when
  // that setting cannot be parsed. With the user on Blue, red bots get SkillOf(strength) and blue
  // bots a default BotSkill. While no user avatar is known, Blue counts as the user's side.
  void Apply() {
    GameController* gc = gameController.get();
    if (!gc) return;
    const BotStrength strength = forced.value_or(ParseBotStrength(Settings::BotStrength).value_or(BotStrength::Normal));
    const TeamPlayer* user = gc->playerEntity.get();
    const Side userSide = user ? user->team : Side::Blue;
    gc->ForEachPlayer([&](TeamPlayer& player) {
      if (auto* bot = player.gameObject().GetComponent<AIPlayer>())
        bot->skill = player.team == userSide ? BotSkill{} : SkillOf(strength);
    });
  }
  Ref<MatchEvents> listening_;
  uint64_t subscription_ = 0;
};

/// The result screen's canvas draws above the HUD (10) and below the fade (100).
constexpr int kResultCanvasOrder = 20;

/// A sound source on `parent` playing the clip at "Sounds/<clip>" (silent without clips).
AudioSource& Sound(World& world, GameObject& parent, const std::string& name, const std::string& clip,
                   float volume = 1.0f, float spatial = 0.0f) {
  // The source is made even when there is no clip library, just without a clip from it, so callers
  // can wire the result without a check.
  GameObject& o = world.CreateObject(name, &parent);
  auto& s = o.AddComponent<AudioSource>();
  if (const IClipLibrary* clips = world.services().clips) s.clip = clips->Find("Sounds/" + clip);
  s.volume = volume;
  s.spatialBlend = spatial;
  return s;
}

/// The same for a sound of the view's tuning.
AudioSource& Sound(World& world, GameObject& parent, const std::string& name, const SoundTuning& sound) {
  return Sound(world, parent, name, sound.clip, sound.volume, sound.spatial);
}

// ---- Pitch -------------------------------------------------------------------------------------

struct PitchObjects {
  // Objects with the Net components, placed at the two goal mouths. BuildPitch returns them
  // because the ball and the controller they need do not exist yet; BuildGameView fills those in
  // later.
  GameObject* redNet = nullptr;
  GameObject* blueNet = nullptr;
};

// Here x runs from goal to goal, z from side to side and y up, with the centre of the pitch at the
// origin. The ball is held by the StaticBox colliders and the ground's collider, not by the
// meshes. L gives the measures, T the bounce, friction, wall height and net and lid thickness.
PitchObjects BuildPitch(World& world, GameObject& root, const PitchLayout& L, const GameViewTuning::Pitch& T) {
  PitchObjects out;
  GameObject& pitch = world.CreateObject("Pitch", &root);

  GameObject& ground = Point(world, &pitch, "Ground", {0, 0, 0});
  ground.layer = kGroundLayer;
  ground.AddComponent<GroundCollider>().friction = T.groundFriction;
  Mesh(ground, "Pitch");
  Mesh(Point(world, &pitch, "Stands", {0, 0, 0}), "Stands");
  Mesh(Point(world, &pitch, "BorderLook", {0, 0, 0}), "Borders");

  // Walls all round: the ball can never leave the pitch.
  const float x = L.halfLength + L.endMargin + L.wallThickness * 0.5f;
  // Centre line of the side walls. Half a thickness is added so the inner face lies right at the
  // margin: with a half-width of 20, a margin of 3 and walls 1 thick, the centre is at 23.5 and
  // the face at 23.
  const float z = L.halfWidth + L.sideMargin + L.wallThickness * 0.5f;
  const float tall = T.wallHeight;
  for (float s : {-1.0f, 1.0f}) {
    // The extra wall thickness in the length carries the box to the outer faces of the
    // neighbouring walls, so the corners are closed. If x is 33.5 and the wall 1 thick, the length
    // is 68 and reaches from -34 to 34.
    StaticBox(world, &pitch, "Border", {0, tall * 0.5f, s * z}, {2 * x + L.wallThickness, tall, L.wallThickness},
              kWallLayer, T.wallBounciness);
    StaticBox(world, &pitch, "Border", {s * x, tall * 0.5f, 0}, {L.wallThickness, tall, 2 * z + L.wallThickness},
              kWallLayer, T.wallBounciness);
  }
  // A lid, so that nothing leaves upward.
  StaticBox(world, &pitch, "Border", {0, tall + T.lidThickness * 0.5f, 0}, {2 * x, T.lidThickness, 2 * z}, kWallLayer,
            T.lidBounciness);

  // Goals: posts, crossbar and the net's back, sides and roof as colliders named "Net"/"Post".
  for (const Side team : kSides) {
    // Sign of the goal's end along x. Multiplying an offset by it points away from the pitch, so
    // the same formulas serve both goals.
    const float s = PitchLayout::EndSign(team);
    const Vector3 mouth = L.NetPosition(team);
    GameObject& goal = Point(world, &pitch, SideName(team) + "Goal", {mouth.x, 0, 0});
    // The frame mesh faces into the pitch from the positive end; the other goal is turned.
    goal.transform().localRotation = math::YawRotation(s > 0 ? 0.0f : 180.0f);
    GameObject& look = Point(world, &goal, "Look", {mouth.x, mouth.y, 0});
    Mesh(look, "GoalFrame");
    Mesh(Point(world, &look, "NetLook", look.transform().position()), "GoalNet");
    // Distance from the middle of the goal to a post's centre. The radius is added so the opening
    // keeps the full goal width: for a goal 7 wide and posts of radius 0.1 this is 3.6, and the
    // post's inner face is at 3.5.
    const float hw = L.goalWidth * 0.5f + L.postRadius;
    const float r = L.postRadius;
    // Posts are pushed back by their radius, which puts their front faces on the plane of the
    // mouth instead of half in front of it.
    for (float side : {-1.0f, 1.0f})
      StaticBox(world, &pitch, "Post", {mouth.x + s * r, L.goalHeight * 0.5f, side * hw}, {2 * r, L.goalHeight, 2 * r},
                kWallLayer, T.postBounciness);
    // The crossbar's centre is one radius above the goal height, so its underside is at that
    // height. Its length runs to the outer faces of the posts, 7.4 for a goal 7 wide with a radius
    // of 0.1.
    StaticBox(world, &pitch, "Post", {mouth.x + s * r, L.goalHeight + r, 0}, {2 * r, 2 * r, 2 * hw + 2 * r}, kWallLayer,
              T.postBounciness);
    const float backX = mouth.x + s * L.goalDepth;
    const float netThick = T.netThickness;
    StaticBox(world, &pitch, "Net", {backX + s * netThick * 0.5f, L.goalHeight * 0.5f, 0},
              {netThick, L.goalHeight, 2 * hw}, kWallLayer, T.netBounciness);
    for (float side : {-1.0f, 1.0f})
      StaticBox(world, &pitch, "Net",
                {mouth.x + s * L.goalDepth * 0.5f, L.goalHeight * 0.5f, side * (hw + netThick * 0.5f)},
                {L.goalDepth, L.goalHeight, netThick}, kWallLayer, T.netBounciness);
    StaticBox(world, &pitch, "Net", {mouth.x + s * L.goalDepth * 0.5f, L.goalHeight + netThick * 0.5f, 0},
              {L.goalDepth, netThick, 2 * hw}, kWallLayer, T.netBounciness);

    GameObject& netObj = Point(world, &root, SideName(team) + "Net", mouth);
    auto& net = netObj.AddComponent<Net>();
    net.team = team;
    net.width = L.goalWidth;
    net.height = L.goalHeight;
    (team == Side::Red ? out.redNet : out.blueNet) = &netObj;
  }
  return out;
}

// ---- Ball --------------------------------------------------------------------------------------

Ball& BuildBall(World& world, GameObject& root, const GameViewTuning& T) {
  GameObject& obj = world.CreateObject("Ball", &root);
  obj.transform().localPosition = {0.0f, T.ball.startHeight, 0.0f};
  AddBallBody(obj);
  auto& ball = obj.AddComponent<Ball>();
  GameObject& model = world.CreateObject("BallModel", &obj);
  Mesh(model, "Ball");
  ball.ballModel = model;
  // A child of the view's root and not of the ball, so the ball's height and rolling do not carry
  // over to the marker on the ground.
  GameObject& marker = world.CreateObject("BallGround", &root);
  Mesh(marker, "GroundMarker", T.ball.groundMarker, true).castShadows = false;
  ball.ballGround = marker;
  auto& trail = obj.AddComponent<TrailRenderer>();
  ball.trailRenderer = trail;
  auto& charge = world.CreateObject("ChargeEffect", &obj).AddComponent<ParticleSystem>();
  charge.effect = "Charge";
  charge.loop = true;
  ball.chargeEffect = charge;
  auto& energy = world.CreateObject("SmallEnergy", &obj).AddComponent<ParticleSystem>();
  energy.effect = "Energy";
  ball.smallEnergy = energy;
  ball.bounceSound = Sound(world, obj, "BounceSound", T.sounds.bounce);
  ball.hitSound = Sound(world, obj, "HitSound", T.sounds.hit);
  ball.groundSound = Sound(world, obj, "GroundSound", T.sounds.ground);
  ball.kickSound = Sound(world, obj, "KickSound", T.sounds.kick);
  ball.passSound = Sound(world, obj, "PassSound", T.sounds.pass);
  return ball;
}

// ---- HUD ---------------------------------------------------------------------------------------

struct Hud {
  GameObject* canvas = nullptr;
  Overlay* overlay = nullptr;
  Text* redScoreText = nullptr;
  Text* blueScoreText = nullptr;
  Text* redScoreUIText = nullptr;
  Text* blueScoreUIText = nullptr;
  Text* gameTimeText = nullptr;
  Text* countDownText = nullptr;
  GameObject* countDownDisplay = nullptr;
  Animator* countDownAnimator = nullptr;
  Animator* transition = nullptr;
  GameObject* result = nullptr;
  Result* resultScreen = nullptr;
  Text* coinText = nullptr;
  Text* xpText = nullptr;
  Text* rematchCountText = nullptr;
  Button* continueButton = nullptr;
  Button* rematchButton = nullptr;
  Button* playAgainButton = nullptr;
  // Controls read by the local player.
  RectTransform* joystickCircle = nullptr;
  RectTransform* joystickHandle = nullptr;
  RectTransform* joystickDirection = nullptr;
  Image* joystickDirectionImage = nullptr;
  GameObject* playerControls = nullptr;
  GameObject* keeperControls = nullptr;
  GameObject* keeperCatchButton = nullptr;
  GameObject* keeperShootButton = nullptr;
  Slider* staminaSlider = nullptr;
  Image* staminaFill = nullptr;
  Slider* kickPowerSlider = nullptr;
  GameObject* kickCrosshair = nullptr;
  Text* primaryActionText = nullptr;
  PointerRelay* actionButton = nullptr;
  PointerRelay* passButton = nullptr;
  PointerRelay* dribblePad = nullptr;
  PointerRelay* catchPad = nullptr;
  PointerRelay* keeperShoot = nullptr;
  RectTransform* dribbleJoystick = nullptr;
  RectTransform* catchJoystick = nullptr;
  RectTransform* ballIcon = nullptr;
  RectTransform* ballTarget = nullptr;
};

// The builder captures nothing, so it can run at a later time and for many copies. The top-centre
// pivot makes a card hang down from its place, and raycasts are off on the background so a
// notification does not take touches meant for the controls.
Template NotificationTemplate() {
  return Template{"Notification", [](GameObject& root) {
                    World& w = root.world();
                    root.AddComponent<RectTransform>().Set(kTop, kTop, {0.5f, 1.0f}, {0, 0}, {640, 64});
                    GameObject& bg = Stretch(w, root, "Background");
                    auto& img = bg.AddComponent<Image>();
                    img.color = colors::kPanel;
                    img.cornerRadius = 18;
                    img.raycastTarget = false;
                    GameObject& text = Stretch(w, bg, "Text");
                    auto& t = text.AddComponent<Text>();
                    t.fontSize = 34;
                    t.bold = true;
                  }};
}

Template ScoreRowTemplate() {
  return Template{
      "ScoreRow", [](GameObject& root) {
        World& w = root.world();
        root.AddComponent<RectTransform>().Set(kTop, kTop, {0.5f, 1.0f}, {0, 0}, {560, 62});
        auto& img = root.AddComponent<Image>();
        img.color = Color(1, 1, 1, 0.1f);
        img.cornerRadius = 12;
        img.raycastTarget = false;
        // The pivot is moved to the left edge so that the offset of 24 is the gap to the row's
        // edge: the name fills 24 to 404. With a centred pivot the same numbers would start it at
        // -166, outside the row.
        Label(w, root, "Username", "", kLeft, {24, 0}, {380, 56}, 30, colors::kWhite, false, TextAlign::Left)
            .gameObject()
            .GetComponent<RectTransform>()
            ->pivot = {0.0f, 0.5f};
        // Mirrors the name on the other side: with the pivot at its right edge the score ends 24
        // units before the row's end, filling 416 to 536 of 560.
        Label(w, root, "Score", "0", kRight, {-24, 0}, {120, 56}, 32, colors::kAccent, true, TextAlign::Right)
            .gameObject()
            .GetComponent<RectTransform>()
            ->pivot = {1.0f, 0.5f};
        Label(w, root, "You", "YOU", kRight, {-150, 0}, {90, 40}, 24, colors::kAccent, true)
            .gameObject()
            .SetActive(false);
      }};
}

// A corner radius of half the size and the circle flag give a round button. An empty label makes
// no text child: the action button uses that and gets its own text, which is kept in Hud so it can
// be changed. The relay goes on the image's object, and callers attach their listeners to what is
// returned.
PointerRelay& PadControl(World& world, GameObject& parent, const std::string& name, const std::string& label,
                         Vector2 anchor, Vector2 pos, float size, Color color) {
  Image& img = Panel(world, parent, name, anchor, pos, {size, size}, color, size * 0.5f);
  img.circle = true;
  GameObject& o = img.gameObject();
  if (!label.empty())
    Label(world, o, "Text", label, kCenter, {0, 0}, {size, size * 0.4f}, size * 0.16f, colors::kWhite, true);
  return o.AddComponent<PointerRelay>();
}

/// The knob of a swipe pad: it follows the swipe, and its half-width is the swipe's reach.
RectTransform& PadKnob(World& world, GameObject& pad) {
  // Raycasts are turned off below so that a touch on the knob reaches the pad under it, whose
  // relay handles the swipe. At 110 units wide, the reach is 55.
  Image& knob = Panel(world, pad, "Knob", kCenter, {0, 0}, {110, 110}, Color(1, 1, 1, 0.55f), 55);
  knob.circle = true;
  knob.raycastTarget = false;
  return *knob.gameObject().GetComponent<RectTransform>();
}

// Creates three canvases, ordered 10 for the HUD, 20 for the result and 100 for the fade, and
// returns pointers to the parts the match needs. Nothing is connected to the match here; texts
// such as "0" and "4:00" are starting values. Parts for special moments are built complete and
// then switched off, so they can be wired while hidden.
Hud BuildHud(World& world, GameObject& root, const GameViewTuning& T) {
  Hud hud;
  GameObject& canvas = CanvasRoot(world, "HUD", 10, &root);
  hud.canvas = &canvas;

  // Score boards and clock at the top.
  GameObject& top = Rect(world, canvas, "TopBar", kTop, {0, -20}, {700, 110}, {0.5f, 1.0f});
  top.AddComponent<Image>().color = colors::kPanel;
  top.GetComponent<Image>()->cornerRadius = 26;
  top.GetComponent<Image>()->raycastTarget = false;
  Image& red = Panel(world, top, "RedBoard", kLeft, {90, 0}, {150, 84}, colors::kRed, 20);
  red.raycastTarget = false;
  hud.redScoreUIText =
      &Label(world, red.gameObject(), "RedScoreUI", "0", kCenter, {0, 0}, {150, 84}, 58, colors::kWhite, true);
  Image& blue = Panel(world, top, "BlueBoard", kRight, {-90, 0}, {150, 84}, colors::kBlue, 20);
  blue.raycastTarget = false;
  hud.blueScoreUIText =
      &Label(world, blue.gameObject(), "BlueScoreUI", "0", kCenter, {0, 0}, {150, 84}, 58, colors::kWhite, true);
  hud.gameTimeText = &Label(world, top, "GameTime", "4:00", kCenter, {0, 4}, {260, 84}, 64, colors::kWhite, true);
  // Each side's board text, its own score first ("2 - 1"), kept up to date by the match on a
  // tab under its board. The boards above already show both scores, and two more score lines
  // only puzzled players, so the tabs are not shown on this HUD.
  Image& redTab = Panel(world, canvas, "RedTab", kTop, {-260, -152}, {150, 44}, colors::kPanel, 14);
  redTab.raycastTarget = false;
  hud.redScoreText =
      &Label(world, redTab.gameObject(), "RedScoreText", "0 - 0", kCenter, {0, 0}, {150, 44}, 28, colors::kWhite, true);
  Image& blueTab = Panel(world, canvas, "BlueTab", kTop, {260, -152}, {150, 44}, colors::kPanel, 14);
  blueTab.raycastTarget = false;
  hud.blueScoreText = &Label(world, blueTab.gameObject(), "BlueScoreText", "0 - 0", kCenter, {0, 0}, {150, 44}, 28,
                             colors::kWhite, true);
  // The tabs are hidden but must exist, because the controller is given references to the two
  // texts on them.
  redTab.gameObject().SetActive(false);
  blueTab.gameObject().SetActive(false);

  // Countdown number in the middle.
  GameObject& cd = Rect(world, canvas, "CountDown", kCenter, {0, 120}, {300, 300});
  hud.countDownText = &cd.AddComponent<Text>();
  hud.countDownText->fontSize = 220;
  hud.countDownText->bold = true;
  hud.countDownText->color = colors::kAccent;
  hud.countDownAnimator = &cd.AddComponent<Animator>();
  hud.countDownAnimator->controller = CountDownController();
  hud.countDownDisplay = &cd;
  cd.SetActive(false);

  // Movement joystick: ring, knob and direction pointer; shown where the touch begins.
  const TouchControlsLayout& touch = kTouchControls;
  // The layout stores a radius while the panel wants a full width, hence the factor of two. Size
  // and place come from the shared touch layout, so a change to them belongs there and not in this
  // function.
  const float ringSize = touch.joystickRadius * 2.0f;
  Image& ring = Panel(world, canvas, "JoystickCircle", touch.joystick.anchor, touch.joystick.offset,
                      {ringSize, ringSize}, colors::kGhost, touch.joystickRadius);
  ring.circle = true;
  ring.raycastTarget = false;
  hud.joystickCircle = ring.gameObject().GetComponent<RectTransform>();
  Image& knob =
      Panel(world, ring.gameObject(), "JoystickHandle", kCenter, {0, 0}, {130, 130}, Color(1, 1, 1, 0.7f), 65);
  knob.circle = true;
  knob.raycastTarget = false;
  hud.joystickHandle = knob.gameObject().GetComponent<RectTransform>();
  Image& pointer =
      Panel(world, ring.gameObject(), "JoystickDirection", kCenter, {0, 0}, {300, 300}, Color(1, 0.8f, 0.2f, 0.0f));
  pointer.sprite = "Arrow";
  pointer.raycastTarget = false;
  hud.joystickDirection = pointer.gameObject().GetComponent<RectTransform>();
  hud.joystickDirectionImage = &pointer;

  // Field player's panel: action, pass and the dribble pad.
  GameObject& fieldPanel = Stretch(world, canvas, "PlayerControls");
  // This panel and the keeper's panel both cover the whole canvas and put controls in the same
  // places, for instance the big button at (-200, 200) and the swipe pad. They are meant to be
  // shown one at a time, and the field panel is the one that starts visible.
  hud.playerControls = &fieldPanel;
  hud.actionButton = &PadControl(world, fieldPanel, "ActionButton", "", kBottomRight, {-200, 200}, 230,
                                 Color(0.9f, 0.3f, 0.2f, 0.85f));
  hud.primaryActionText = &Label(world, hud.actionButton->gameObject(), "ActionText", "Tackle", kCenter, {0, 0},
                                 {230, 80}, 40, colors::kWhite, true);
  // Starts with the same offset and size as PassButtonPlacement's wide setting, (-430, 140) and
  // 160. Change both together, or the button jumps at the first update in a wide window.
  hud.passButton = &PadControl(world, fieldPanel, "PassButton", "Pass", kBottomRight, {-430, 140}, 160,
                               Color(0.2f, 0.7f, 0.35f, 0.85f));
  auto& placement = fieldPanel.AddComponent<PassButtonPlacement>();
  placement.pass = hud.passButton->gameObject().GetComponent<RectTransform>();
  placement.canvas = canvas.GetComponent<Canvas>();
  hud.dribblePad = &PadControl(world, fieldPanel, "DribblePad", "Dribble", touch.swipePad.anchor, touch.swipePad.offset,
                               touch.swipePadSize, Color(1, 1, 1, 0.25f));
  hud.dribbleJoystick = &PadKnob(world, hud.dribblePad->gameObject());

  // Goalkeeper's panel: the catch pad and button, and the shoot button.
  GameObject& keeperPanel = Stretch(world, canvas, "KeeperControls");
  hud.keeperControls = &keeperPanel;
  hud.catchPad = &PadControl(world, keeperPanel, "CatchPad", "Dive", touch.swipePad.anchor, touch.swipePad.offset,
                             touch.swipePadSize, Color(1, 1, 1, 0.25f));
  hud.catchJoystick = &PadKnob(world, hud.catchPad->gameObject());
  // Shares place and size with the shoot button that follows, so the two overlap if both are
  // active. They go to the player as separate objects for switching.
  hud.keeperCatchButton = &PadControl(world, keeperPanel, "KeeperCatchButton", "Catch", kBottomRight, {-200, 200}, 230,
                                      Color(0.2f, 0.5f, 0.9f, 0.85f))
                               .gameObject();
  hud.keeperShoot = &PadControl(world, keeperPanel, "KeeperShootButton", "Shoot", kBottomRight, {-200, 200}, 230,
                                Color(0.9f, 0.3f, 0.2f, 0.85f));
  hud.keeperShootButton = &hud.keeperShoot->gameObject();
  keeperPanel.SetActive(false);

  // Bars and the crosshair.
  hud.staminaSlider = &Bar(world, canvas, "StaminaBar", kBottom, {0, 60}, {520, 26}, Color(0.3f, 0.9f, 0.4f, 1));
  // Starts full. Setting the value without a notification keeps listeners of the slider from
  // treating this as a change.
  hud.staminaSlider->SetValueWithoutNotify(1.0f);
  // Depends on Bar naming the coloured part "Fill" and giving it an Image; the result of FindChild
  // is used straight away.
  hud.staminaFill = hud.staminaSlider->gameObject().FindChild("Fill")->GetComponent<Image>();
  hud.kickPowerSlider = &Bar(world, canvas, "KickPowerBar", kBottom, {0, 110}, {520, 30}, Color(1, 0.55f, 0.1f, 1));
  hud.kickPowerSlider->gameObject().SetActive(false);
  Image& cross = Panel(world, canvas, "KickCrosshair", kCenter, {0, 0}, {90, 90}, Color(1, 1, 1, 0.9f));
  cross.sprite = "Crosshair";
  cross.raycastTarget = false;
  hud.kickCrosshair = &cross.gameObject();
  cross.gameObject().SetActive(false);

  // Ball markers on screen.
  Image& icon = Panel(world, canvas, "BallIcon", kBottomLeft, {-8000, -8000}, {64, 64}, colors::kAccent);
  // Both markers begin 8000 units left of and below the corner, outside the view, until something
  // gives them a position. BallDirection gets this one and Ball the other.
  icon.sprite = "BallIndicator";
  icon.raycastTarget = false;
  hud.ballIcon = icon.gameObject().GetComponent<RectTransform>();
  Image& target = Panel(world, canvas, "BallTarget", kBottomLeft, {-8000, -8000}, {44, 44}, Color(1, 1, 1, 0.8f));
  target.sprite = "BallMarker";
  target.raycastTarget = false;
  hud.ballTarget = target.gameObject().GetComponent<RectTransform>();

  // Overlay texts: points, notifications, announcement, message box.
  GameObject& overlayObj = Stretch(world, canvas, "Overlay");
  auto& overlay = overlayObj.AddComponent<Overlay>();
  hud.overlay = &overlay;
  GameObject& notes = Rect(world, overlayObj, "Notifications", kTop, {0, -200}, {700, 400}, {0.5f, 1.0f});
  overlay.notificationHolder = notes;
  overlay.notificationTemplate = NotificationTemplate();
  // The heights leave gaps: the banner covers -90 to 90 around the centre, the points text 115 to
  // 205 above it, and the message box -270 to -130 below it.
  Image& banner = Panel(world, overlayObj, "Announcement", kCenter, {0, 0}, {900, 180}, colors::kPanel, 30);
  banner.raycastTarget = false;
  overlay.announcementEntity = banner.gameObject();
  overlay.announcementText =
      Label(world, banner.gameObject(), "Text", "", kCenter, {0, 0}, {900, 180}, 90, colors::kAccent, true);
  banner.gameObject().SetActive(false);
  // Between the goal banner (centre) and the notifications (from the top), so the three never overlap.
  Text& points = Label(world, overlayObj, "AddingScore", "", kCenter, {0, 160}, {500, 90}, 64, colors::kAccent, true);
  auto& pointsAnim = points.gameObject().AddComponent<Animator>();
  pointsAnim.controller = AddingScoreController();
  overlay.addingScoreText = points;
  overlay.addingScoreAnimation = pointsAnim;
  overlay.addingScoreSound = Sound(world, overlayObj, "AddingScoreSound", T.sounds.addingScore);
  Image& msg = Panel(world, overlayObj, "MessageBox", kCenter, {0, -200}, {900, 140}, colors::kPanel, 24);
  overlay.messageEntity = msg.gameObject();
  overlay.messageText = Label(world, msg.gameObject(), "Text", "", kCenter, {0, 0}, {880, 120}, 40);
  msg.gameObject().SetActive(false);

  // The first match's hints, over the upper middle of the pitch, leaving the controls free.
  Image& hintLayer = Panel(world, canvas, "MatchHints", kCenter, {0, 250}, {1150, 170}, Color(0, 0, 0, 0.55f), 24);
  hintLayer.raycastTarget = false;
  // The component lives on the canvas, not on the layer it shows, so switching the layer off does
  // not switch off the hints' own component with it.
  auto& hints = canvas.AddComponent<MatchHints>();
  hints.layer = hintLayer.gameObject();
  hints.hintText =
      Label(world, hintLayer.gameObject(), "Text", "", kCenter, {0, 0}, {1120, 160}, 32, colors::kWhite, false);

  // Result screen, on a canvas of its own above the HUD: the match's scoreboard and controls
  // do not show through it.
  GameObject& resultCanvas = CanvasRoot(world, "ResultCanvas", kResultCanvasOrder, &root);
  GameObject& result = Stretch(world, resultCanvas, "Result");
  Image& shade = result.AddComponent<Image>();
  shade.color = Color(0.02f, 0.03f, 0.06f, 1.0f);
  hud.result = &result;
  Label(world, result, "Title", "Full Time", kTop, {0, -55}, {900, 80}, 64, colors::kWhite, true);
  auto& res = result.AddComponent<Result>();
  hud.resultScreen = &res;
  res.scoreTemplate = ScoreRowTemplate();
  const Color caption(1, 1, 1, 0.65f);
  // One pass per side fills the matching members of Result: Red's column at -340, Blue's at 340.
  // Each column is 560 wide, so they cover 60 to 620 on either side of the centre and leave 120
  // units between them.
  for (const Side team : kSides) {
    const bool isRed = team == Side::Red;
    const std::string side = SideName(team);
    const float x = isRed ? -340.0f : 340.0f;
    const Color color = isRed ? colors::kRed : colors::kBlue;
    Image& head = Panel(world, result, side + "Header", kTop, {x, -150}, {560, 80}, color, 20);
    Label(world, head.gameObject(), "Side", side, kLeft, {90, 0}, {160, 80}, 36, colors::kWhite, true);
    Text& score = Label(world, head.gameObject(), "Score", "0", kCenter, {0, 0}, {200, 80}, 58, colors::kWhite, true);
    (isRed ? res.redScoreResultText : res.blueScoreResultText) = score;
    (isRed ? res.redScorersText : res.blueScorersText) =
        Label(world, result, side + "Scorers", "", kTop, {x, -212}, {560, 40}, 26, colors::kWhite, false);
    Label(world, result, side + "PointsCaption", "Points", kTop, {x + 230, -250}, {120, 30}, 22, caption, false);
    // The pivot at the top makes -268 the upper edge of the list, so the rows stack downward from
    // there as the layout group places the copies of the score row.
    GameObject& rows = Rect(world, result, side + "TeamHolder", kTop, {x, -268}, {560, 320}, {0.5f, 1.0f});
    rows.AddComponent<VerticalLayoutGroup>();
    (isRed ? res.redTeamHolder : res.blueTeamHolder) = rows;
  }
  // The match's figures, one line each: Red's count, what it is, Blue's count.
  const char* figureNames[] = {"Shots", "Shots on target", "Passes completed", "Tackles won", "Saves", "Possession"};
  // Under the five rows of each side (they end about 610 units down).
  float fy = -640.0f;
  // FIGURE_COUNT must not be larger than the list of names, six long, or the loop reads past its
  // end. The index is also the slot in redFigureTexts and blueFigureTexts, so the order of the
  // names has to match the order in which the figures are written.
  for (int i = 0; i < Result::FIGURE_COUNT; ++i) {
    const std::string key = "Figure" + std::to_string(i);
    Label(world, result, key + "Name", figureNames[i], kTop, {0, fy}, {360, 34}, 26, caption, false);
    res.redFigureTexts[i] =
        Label(world, result, key + SideName(Side::Red), "", kTop, {-300, fy}, {200, 34}, 28, colors::kWhite, true);
    res.blueFigureTexts[i] =
        Label(world, result, key + SideName(Side::Blue), "", kTop, {300, fy}, {200, 34}, 28, colors::kWhite, true);
    fy -= 32.0f;
  }
  // Rewards with what they are.
  Label(world, result, "CoinCaption", "Coins", kBottom, {-200, 235}, {300, 34}, 26, caption, false);
  hud.coinText = &Label(world, result, "CoinText", "", kBottom, {-200, 195}, {300, 50}, 40, colors::kAccent, true);
  Label(world, result, "XpCaption", "Experience", kBottom, {200, 235}, {300, 34}, 26, caption, false);
  hud.xpText = &Label(world, result, "XpText", "", kBottom, {200, 195}, {300, 50}, 40, Color(0.5f, 0.9f, 1, 1), true);
  hud.continueButton = &ButtonWithLabel(world, result, "ContinueButton", "Continue", kBottom, {-230, 80}, {420, 100});
  // Occupies the same spot as the rematch button created next, (230, 80). ActiveLike shows it
  // together with Continue, so the rematch button has the place to itself while Continue is
  // hidden.
  hud.playAgainButton =
      &ButtonWithLabel(world, result, "PlayAgainButton", "Play again", kBottom, {230, 80}, {420, 100}, colors::kBlue);
  hud.rematchButton = &ButtonWithLabel(world, result, "RematchButton", "Rematch", kBottom, {230, 80}, {420, 100});
  hud.rematchCountText =
      &Label(world, hud.rematchButton->gameObject(), "RematchCount", "0 / 10", kRight, {90, 0}, {160, 60}, 30);
  // The keys walk Continue, then Play again (or the rematch online).
  result.AddComponent<FocusOrder>().parts = {hud.continueButton->gameObject(), hud.playAgainButton->gameObject(),
                                             hud.rematchButton->gameObject()};
  result.SetActive(false);

  // The full-screen fade, on top of everything.
  GameObject& fadeCanvas = CanvasRoot(world, "Fade", 100, &root);
  GameObject& fade = Stretch(world, fadeCanvas, "Transition");
  auto& fadeImg = fade.AddComponent<Image>();
  // Opaque black is the picture when covered; the transition controller starts uncovered and fades
  // it. Raycasts are off below because the image lies over the whole window on the highest canvas
  // and would otherwise catch the touches.
  fadeImg.color = Color(0, 0, 0, 1);
  fadeImg.raycastTarget = false;
  hud.transition = &fade.AddComponent<Animator>();
  hud.transition->controller = TransitionController();
  return hud;
}

// ---- Avatars -----------------------------------------------------------------------------------

/// What every avatar (user or bot) needs wired to the match.
void WireAvatar(const AvatarParts& a, GameController& gc, Ball& ball, GameSettings& settings, NetworkManager& net) {
  a.teamPlayer->gameController = gc;
  a.catcher->gameBall = ball;
  a.catcher->gameController = gc;
  a.catcher->gameSettings = settings;
  a.catcher->matchAuthority = net;
  // A layer mask bit, not the layer's number; kBallLayer itself would be read as a different set
  // of layers.
  a.catcher->ballLayer = LayerBit(kBallLayer);
}

// Returns a recipe, not a bot: the lambda runs later for each copy that is made. The numbers and
// the tuning are captured by value, so they outlive the options passed to BuildGameView; scene
// objects are captured as references that can be found empty. Field bots and keepers differ here
// just in the playerType set for a keeper.
Template BotTemplate(const char* name, bool keeper, GameController& gc, Ball& ball, GameSettings& settings,
                     NetworkManager& net, GameObject& userAvatar, const PitchLayout& pitch,
                     const GameViewTuning::Bots& tuning) {
  const float goalHalfWidth = pitch.goalWidth * 0.5f;
  const float goalDepth = pitch.goalDepth;
  // Turned into Refs before the lambda, because capturing a C++ reference with [=] would copy the
  // component it names instead of pointing to the one in the scene.
  Ref<GameController> gcRef = gc;
  Ref<Ball> ballRef = ball;
  Ref<GameSettings> settingsRef = settings;
  Ref<NetworkManager> netRef = net;
  ObjectRef userRef = userAvatar;
  return Template{name, [=](GameObject& root) {
                    World& w = root.world();
                    GameController* g = gcRef.get();
                    Ball* b = ballRef.get();
                    GameSettings* s = settingsRef.get();
                    NetworkManager* n = netRef.get();
                    // If one of them is missing, the root is left bare instead of half wired.
                    if (!g || !b || !s || !n) {
                      Log::Error("Bot template used after the game view was closed");
                      return;
                    }
                    // Each copy looks different: vary by the object's slot.
                    const uint64_t seed = root.handle().index * 7919u + root.handle().generation;
                    // The seed mixes the object's slot and generation: slot 10 with generation 1
                    // gives 79191, which means the second skin tone, fair hair and dark shoes;
                    // slot 11 with generation 1 gives 87110, the first tone with dark hair and
                    // light shoes.
                    AvatarParts a = BuildAvatar(w, root, seed);
                    KeepOwnCosmetics(*a.model);
                    WireAvatar(a, *g, *b, *s, *n);
                    auto& bot = root.AddComponent<AIPlayer>();
                    bot.gameController = *g;
                    bot.controller = *a.mover;
                    bot.ballEntity = *b;
                    bot.catcherEntity = *a.catcher;
                    bot.teamPlayer = *a.teamPlayer;
                    bot.mainPlayerEntity = userRef;
                    bot.animator = *a.animator;
                    bot.directionEntity = *a.model;
                    // Moved in world space by the keeper: kept beside the bot, not under it
                    // (everything under the bot holder goes with the roster).
                    bot.tempTransform = w.CreateObject("KeeperTarget", root.parent());
                    bot.blueClothes = a.blueClothes;
                    bot.redClothes = a.redClothes;
                    bot.leftCatchTransform = *a.leftCatch;
                    bot.rightCatchTransform = *a.rightCatch;
                    bot.upCatchTransform = *a.upCatch;
                    bot.downCatchTransform = *a.downCatch;
                    if (keeper) bot.playerType = "Keeper";
                    // AIPlayer gets half the goal's width, measured from the middle to a post: 3.5
                    // for a goal 7 wide.
                    bot.netHalfWidth = goalHalfWidth;
                    bot.netDepth = goalDepth;
                    bot.shotSpread = tuning.shotSpread;
                    bot.goalieRadius = tuning.keeperGuardRadius;
                    // The bot aims its kicks at a point it moves itself.
                    a.catcher->aimTarget = w.CreateObject("AimTarget", &root);
                  }};
}

}  // namespace

// Creates parts first and then links them, because many refer to each other. The sequence is the
// pitch, the match objects, the ball, the points and rosters, sound and effects, the camera, the
// HUD, the user's avatar, the online view and at the end the bot templates, which need the
// controller, the ball, the session and the user. The menu's PopupManager and MenuNavigation are
// looked up and may be absent, in which case their links stay empty.
void BuildGameView(World& world, const GameViewOptions& options) {
  const PitchLayout& L = options.pitch;
  const GameViewTuning& T = options.tuning;
  AddNotifications(world);
  GameObject& root = world.CreateObject("GameView");
  root.tag = kGameTag;

  // Environment.
  GameObject& env = world.CreateObject("Environment", &root);
  auto& sky = env.AddComponent<RenderSettings>();
  sky.skyMaterial = "Sunny";
  GameObject& sun = world.CreateObject("Sun", &env);
  sun.transform().SetRotation(math::Euler(T.sun.pitchDegrees, T.sun.yawDegrees, 0.0f));
  auto& sunLight = sun.AddComponent<Light>();
  auto& presets = env.AddComponent<PromotionManager>();
  // Comes before the day values are read below, which take the fog and the light strength from
  // these presets.
  presets.UseShippedPresets();
  presets.followStoredSky = true;
  presets.keyLight = sunLight;
  presets.renderSettings = sky;
  sky.fogColor = ToColor(presets.dayFog);
  sunLight.intensity = presets.dayIntensity;

  PitchObjects pitch = BuildPitch(world, root, L, T.pitch);

  // Match objects.
  GameObject& matchObj = world.CreateObject("GameController", &root);
  auto& settings = matchObj.AddComponent<GameSettings>();
  // The offline match the view is built for; the menu's choice may put another in its place.
  settings.setup = options.Setup();
  settings.gameTime = options.Setup().gameSeconds;
  // Created ahead of the controller because the settings, the controller, the ball and the
  // catchers take it as their matchAuthority. Its own links back to the controller, the settings
  // and the ball follow once those exist.
  NetworkManager& net = BuildRoomSession(world);
  settings.matchAuthority = net;
  // The match's announcements and the listeners beside the controller come before it, so that
  // they hear the start of the match it announces when the view is enabled.
  auto& events = matchObj.AddComponent<MatchEvents>();
  matchObj.AddComponent<MatchAnalytics>().matchEvents = events;
  auto& botMatches = matchObj.AddComponent<BotMatchRecorder>();
  botMatches.matchEvents = events;
  auto& strengthRule = matchObj.AddComponent<BotStrengthRule>();
  strengthRule.matchEvents = events;
  strengthRule.forced = options.botStrength;
  auto& gc = matchObj.AddComponent<GameController>();
  strengthRule.gameController = gc;
  gc.matchEvents = events;
  gc.gameSettings = settings;
  gc.matchAuthority = net;
  net.gameController = gc;
  net.gameSettings = settings;

  Ball& ball = BuildBall(world, root, T);
  ball.gameController = gc;
  ball.matchAuthority = net;
  ball.gameSettings = settings;
  gc.ballEntity = ball;
  net.ballEntity = ball;
  // Second half of the nets' setup: BuildPitch made them before there was a ball or a controller.
  // Both objects carry a Net, so the lookup is used without a check.
  for (GameObject* n : {pitch.redNet, pitch.blueNet}) {
    auto* netComp = n->GetComponent<Net>();
    netComp->ballTransform = ball.gameObject();
    netComp->ballEntity = ball;
    netComp->gameController = gc;
    netComp->matchAuthority = net;
  }
  gc.redNetTransform = *pitch.redNet;
  gc.blueNetTransform = *pitch.blueNet;

  // Pitch points.
  GameObject& points = world.CreateObject("Points", &root);
  gc.blueKickOffPosition = Point(world, &points, "BlueKickOff", L.KickOffPosition(Side::Blue));
  gc.redKickOffPosition = Point(world, &points, "RedKickOff", L.KickOffPosition(Side::Red));
  const MatchSetup& setup = options.Setup();
  // The order of the positions is kept in the controller's list. The first one of the user's side
  // is also where the user's avatar is placed further down.
  for (const Vector3& p : setup.SpawnPositions(Side::Blue))
    gc.blueSpawnPositions.push_back(Point(world, &points, "BlueSpawn", p));
  for (const Vector3& p : setup.SpawnPositions(Side::Red))
    gc.redSpawnPositions.push_back(Point(world, &points, "RedSpawn", p));
  gc.spawnPointHolder = points;
  gc.blueKeeperPosition = Point(world, &points, "BlueKeeper", L.KeeperPosition(Side::Blue));
  gc.redKeeperPosition = Point(world, &points, "RedKeeper", L.KeeperPosition(Side::Red));
  gc.blueScorePosition = Point(world, &points, "BlueScorePoint", L.ScorePosition(Side::Blue));
  gc.redScorePosition = Point(world, &points, "RedScorePoint", L.ScorePosition(Side::Red));
  for (const Side team : {Side::Blue, Side::Red}) {
    GameObject& area = Point(world, &points, SideName(team) + "KeeperArea", L.KeeperAreaCenter(team));
    area.transform().localScale = L.KeeperAreaSize();
    Mesh(area, "KeeperArea", team == Side::Red ? T.pitch.redKeeperArea : T.pitch.blueKeeperArea, true).castShadows =
        false;
    (team == Side::Red ? gc.redKeeperArea : gc.blueKeeperArea) = area;
  }
  GameObject& markers = world.CreateObject("MovePoints", &points);
  for (const MovePointDef& def : L.MovePoints()) {
    GameObject& m = Point(world, &markers, SideName(def.team) + "MovePoint", def.position);
    m.AddComponent<MovePoint>().team = def.team;
  }

  // Rosters.
  for (const Side team : kSides) {
    // One manager per side, under the match object. Its roles come from the same setup as the
    // spawn points, so the two describe one line-up.
    GameObject& tm = world.CreateObject(SideName(team) + "Team", &matchObj);
    auto& manager = tm.AddComponent<TeamManager>();
    manager.teamName = team;
    manager.gameController = gc;
    manager.purposes = setup.Roles(team);
    gc.teamManagers.push_back(manager);
  }
  GameObject& holder = world.CreateObject("AIPlayerHolder", &root);
  gc.aiPlayerHolder = holder;

  // Sounds of the match.
  gc.kickOffSound = Sound(world, matchObj, "Whistle", T.sounds.whistle);
  gc.goalSound = Sound(world, matchObj, "GoalHorn", T.sounds.goalHorn);
  gc.goalCheer = Sound(world, matchObj, "GoalCheer", T.sounds.goalCheer);
  gc.countSound = Sound(world, matchObj, "CountBeep", T.sounds.countBeep);

  // Music, cheers, the sound pool and the one-shot effects.
  GameObject& audio = world.CreateObject("Audio", &root);
  auto& music = audio.AddComponent<MusicController>();
  music.gameBall = ball;
  music.cheerSound = Sound(world, audio, "CrowdCheer", T.sounds.crowdCheer);
  // Makes a looping music source at volume 0, so the three tracks can exist side by side without
  // being heard until one is turned up. Without a clip library the source gets no clip.
  auto track = [&](const char* name, const char* path) -> AudioSource& {
    GameObject& o = world.CreateObject(name, &audio);
    auto& src = o.AddComponent<AudioSource>();
    if (const IClipLibrary* clips = world.services().clips) src.clip = clips->Find(path);
    src.loop = true;
    src.volume = 0.0f;
    src.isMusic = true;
    return src;
  };
  music.redBattleMusic = track("RedMusic", "Music/Red");
  music.blueBattleMusic = track("BlueMusic", "Music/Blue");
  music.noTeamBattleMusic = track("NeutralMusic", "Music/Neutral");
  world.CreateObject("SoundPool", &audio).AddComponent<SoundListener>();
  auto& uiSounds = world.CreateObject("UISoundPool", &audio).AddComponent<SoundListener>();
  uiSounds.soundTag = "UI";
  auto& effects = world.CreateObject("Effects", &root).AddComponent<EffectManager>();
  // The name serves both the object and the particle effect. Another burst is added by extending
  // this list; each starts inactive and has burstSeconds as its duration.
  for (const char* name : {"Goal"}) {
    GameObject& fx = world.CreateObject(name, &effects.gameObject());
    auto& ps = fx.AddComponent<ParticleSystem>();
    ps.effect = name;
    ps.duration = T.effects.burstSeconds;
    effects.effects.push_back(fx);
    fx.SetActive(false);
  }
  effects.matchEvents = events;

  // The match camera rig: root follows the avatar and turns; the holder carries the
  // perspective offset; the camera sits behind and above.
  GameObject& rig = world.CreateObject("CameraRig", &root);
  GameObject& holderCam = world.CreateObject("CameraHolder", &rig);
  GameObject& camObj = world.CreateObject("MainCamera", &holderCam);
  camObj.tag = "MainCamera";
  // Offset and tilt are local to the holder, so they stay the same relative to the rig while it
  // moves and turns.
  camObj.transform().localPosition = T.camera.offset;
  camObj.transform().localRotation = math::Euler(T.camera.tiltDegrees, 0.0f, 0.0f);
  auto& camera = camObj.AddComponent<Camera>();
  camera.fieldOfView = T.camera.fieldOfView;
  auto& shake = camObj.AddComponent<CameraShake>();
  shake.cameraTransform = camObj;
  gc.cameraShake = shake;
  gc.cameraEntity = camObj;
  auto& camCtl = rig.AddComponent<CameraController>();
  // The look turns no further than a low view along the grass and a steep one over the play:
  // beyond them the camera went under the pitch or looked straight down.
  camCtl.minPitch = T.camera.minPitch;
  camCtl.maxPitch = T.camera.maxPitch;
  // Inside the walls, so that the stands never come between the camera and the pitch.
  camCtl.cameraBounds = {L.halfLength + L.endMargin - T.camera.wallClearance,
                         L.halfWidth + L.sideMargin - T.camera.wallClearance};
  gc.cameraController = camCtl;
  GameObject& camScratch = world.CreateObject("CameraScratch", &root);
  // A child of the camera, so it keeps a fixed offset from it and swings with the look. The user's
  // catcher aims at it and the camera controller gets it as targetTransform; bots use an AimTarget
  // of their own.
  GameObject& aimPoint = world.CreateObject("AimPoint", &camObj);
  aimPoint.transform().localPosition = T.camera.aimPoint;

  // HUD.
  Hud hud = BuildHud(world, root, T);
  // From here the HUD's parts are handed to the match components. The pointers are dereferenced
  // without a check because BuildHud fills them all; a field added to Hud must be filled there
  // before it is used here.
  gc.overlay = *hud.overlay;
  gc.redScoreText = *hud.redScoreText;
  gc.blueScoreText = *hud.blueScoreText;
  gc.redScoreUIText = *hud.redScoreUIText;
  gc.blueScoreUIText = *hud.blueScoreUIText;
  gc.gameTimeText = *hud.gameTimeText;
  gc.countDownText = *hud.countDownText;
  gc.countDownDisplay = *hud.countDownDisplay;
  gc.countDownAnimator = *hud.countDownAnimator;
  gc.transition = *hud.transition;
  gc.resultEntity = *hud.result;
  botMatches.coinText = *hud.coinText;
  botMatches.xpText = *hud.xpText;
  gc.rematchCountText = *hud.rematchCountText;
  gc.continueButton = hud.continueButton->gameObject();
  gc.rematchButton = hud.rematchButton->gameObject();
  // Captured as a Ref so that a click after the controller is gone does nothing. Continue and
  // Rematch both end in the controller's Rematch().
  Ref<GameController> gcRef = gc;
  hud.continueButton->onClick.AddListener([gcRef] {
    if (gcRef) gcRef->Rematch();
  });
  hud.rematchButton->onClick.AddListener([gcRef] {
    if (gcRef) gcRef->Rematch();
  });
  // Play again: back to the menu and straight into a new bot match, unless the menu asks
  // something first (a guest who played is asked for a name).
  World* worldPtr = &world;
  hud.playAgainButton->onClick.AddListener([gcRef, worldPtr] {
    if (!gcRef) return;
    // Goes first, because the check for an open popup is about what the menu shows after the
    // return. If a page is shown the listener stops there and leaves the player with it. Otherwise
    // the menu's own button is clicked in code, so a new match starts the same way as by hand;
    // without that button nothing more happens.
    gcRef->GoBackMenu();
    const PopupManager* popups = worldPtr->FindObjectOfType<PopupManager>(true);
    if (popups && !popups->shownPage().empty()) return;
    if (GameObject* start = worldPtr->Find("BotMatchButton"))
      if (auto* b = start->GetComponent<Button>()) b->Click();
  });
  hud.result->AddComponent<ActiveLike>().Follow(hud.playAgainButton->gameObject(), hud.continueButton->gameObject());
  // The figures component sits on the HUD canvas instead of the result screen, because that screen
  // starts inactive and the figures come from the match played before it is shown.
  auto& figures = hud.canvas->AddComponent<MatchFigures>();
  figures.matchEvents = events;
  figures.gameController = gc;
  figures.ball = ball;
  hud.resultScreen->figures = figures;
  // The result screen takes the keys over the match.
  if (auto* navigation = world.FindObjectOfType<MenuNavigation>(true)) navigation->keyPages.emplace_back(*hud.result);
  hud.resultScreen->gameController = gc;
  hud.resultScreen->matchAuthority = net;
  hud.resultScreen->matchEvents = events;
  ball.ballTarget = *hud.ballTarget;
  auto& direction = hud.canvas->AddComponent<BallDirection>();
  direction.ball = ball.gameObject();
  direction.ballIcon = *hud.ballIcon;
  direction.gameController = gc;
  if (auto* popups = world.FindObjectOfType<PopupManager>(true)) gc.popupManager = *popups;

  // The user's avatar: plays for Blue offline (balance runs may put it on Red).
  const bool userRed = setup.userSide == Side::Red;
  GameObject& user = world.CreateObject("Player", &root);
  // The fixed seed 1 gives the user the same default look each time: second skin tone, dark hair
  // and dark shoes.
  AvatarParts a = BuildAvatar(world, user, 1);
  // Set before the avatar is placed, because the start position is looked up by this side.
  a.teamPlayer->team = setup.userSide;
  a.teamPlayer->isYou = true;
  // BuildAvatar leaves both kits on, so one side is switched off here: with the user on Blue the
  // red parts are hidden and the blue ones shown.
  for (auto& part : a.redClothes) part->SetActive(userRed);
  for (auto& part : a.blueClothes) part->SetActive(!userRed);
  WireAvatar(a, gc, ball, settings, net);
  a.catcher->isMainPlayer = true;
  a.catcher->aimTarget = aimPoint;
  a.catcher->tackleGruntSound = Sound(world, user, "Grunt", T.sounds.tackleGrunt);
  auto& player = user.AddComponent<Player>();
  player.staminaDecay = T.avatar.staminaDecay;
  player.catcher = *a.catcher;
  player.teamPlayer = *a.teamPlayer;
  player.controller = *a.mover;
  player.gameController = gc;
  player.cameraScript = camCtl;
  player.cameraShake = shake;
  player.overlay = *hud.overlay;
  player.matchAuthority = net;
  player.animator = *a.animator;
  player.directionEntity = *a.model;
  player.ballEntity = ball.gameObject();
  // Under the root rather than the model, so the arrow does not inherit the model's turning.
  GameObject& arrow = world.CreateObject("BallArrow", &user);
  arrow.transform().localPosition = {0.0f, T.avatar.arrowHeight, 0.0f};
  Mesh(arrow, "BallArrow", T.avatar.arrowColor, true).castShadows = false;
  player.arrowDirectionEntity = arrow;
  player.defaultCatcherTransform = *a.ballPoint;
  GameObject& keeperSnap = world.CreateObject("KeeperSnap", a.model);
  keeperSnap.transform().localPosition = T.avatar.keeperSnap;
  player.keeperSnapTransform = keeperSnap;
  player.verticalCameraHolder = holderCam;
  player.breathSound = Sound(world, user, "Breath", T.sounds.breath);
  player.passRadius = user;
  player.joystickCircle = *hud.joystickCircle;
  player.joystickHandle = *hud.joystickHandle;
  player.joystickDirection = *hud.joystickDirection;
  player.joystickDirectionImage = *hud.joystickDirectionImage;
  player.playerControls = *hud.playerControls;
  player.keeperControls = *hud.keeperControls;
  player.keeperCatchButton = *hud.keeperCatchButton;
  player.keeperShootButton = *hud.keeperShootButton;
  player.staminaSlider = *hud.staminaSlider;
  player.staminaFillImage = *hud.staminaFill;
  player.kickPowerSlider = *hud.kickPowerSlider;
  player.kickCrosshair = *hud.kickCrosshair;
  player.primaryActionText = *hud.primaryActionText;
  player.dribbleJoystick = *hud.dribbleJoystick;
  player.catchJoystick = *hud.catchJoystick;
  // Uses the first spawn point of the user's side, so that list must hold at least one. The lift
  // is needed because the root is the capsule's centre: a spawn point on the ground with a lift of
  // 1 puts the feet, one unit below the root, on the grass.
  user.transform().SetPosition(setup.SpawnPositions(a.teamPlayer->team)[0] + Vector3(0.0f, T.avatar.startLift, 0.0f));
  gc.playerScript = player;
  // The HUD's and the camera's answers to the match's goals and its end.
  auto& reactions = world.CreateObject("MatchHud", &root).AddComponent<MatchHud>();
  reactions.matchEvents = events;
  reactions.overlay = *hud.overlay;
  reactions.cameraShake = shake;
  reactions.playerScript = player;
  gc.playerEntity = *a.teamPlayer;
  botMatches.playerEntity = *a.teamPlayer;

  // HUD controls to the avatar's actions.
  Ref<Player> p = player;
  // Press and release belong together: the charge started by the one is ended by the other. The
  // listeners hold a Ref, so touches after the player is gone are ignored.
  hud.actionButton->onPointerDown.AddListener([p](const PointerEventData&) {
    if (p) p->StartKickCharge();
  });
  hud.actionButton->onPointerUp.AddListener([p](const PointerEventData&) {
    if (p) p->EndKickCharge();
  });
  hud.keeperShoot->onPointerDown.AddListener([p](const PointerEventData&) {
    if (p) p->StartKickCharge();
  });
  hud.keeperShoot->onPointerUp.AddListener([p](const PointerEventData&) {
    if (p) p->EndKickCharge();
  });
  // Passing acts on the press and needs no release, as there is no charge to end.
  hud.passButton->onPointerDown.AddListener([p](const PointerEventData&) {
    if (p) p->Pass();
  });
  // The keeper's catch button dives like the dive pad: a swipe on it picks the side.
  PointerRelay* keeperCatch = hud.keeperCatchButton->GetComponent<PointerRelay>();
  // The three pads share one set of listeners, so Player's dribble calls serve for dives as well.
  // The press hands over its event data; drag and release pass none, so what StartDribble needs
  // from the event for later has to be taken then.
  for (PointerRelay* pad : {hud.dribblePad, hud.catchPad, keeperCatch}) {
    if (!pad) continue;
    pad->onPointerDown.AddListener([p](const PointerEventData& e) {
      if (p) p->StartDribble(&e);
    });
    pad->onDrag.AddListener([p](const PointerEventData&) {
      if (p) p->OnDribbleDrag();
    });
    pad->onPointerUp.AddListener([p](const PointerEventData&) {
      if (p) p->EndDribble();
    });
  }

  // Camera rig references.
  camCtl.speed = T.camera.followRate;
  camCtl.originEntity = rig;
  camCtl.playerEntity = user;
  camCtl.tempTransform = camScratch;
  camCtl.cameraTransform = camObj;
  camCtl.cameraEntity = camera;
  camCtl.gameController = gc;
  camCtl.playerController = player;
  camCtl.ballEntity = ball.gameObject();
  if (auto* popups = world.FindObjectOfType<PopupManager>(true)) camCtl.popupManager = *popups;
  camCtl.crosshairTransform = hud.kickCrosshair->GetComponent<RectTransform>();
  camCtl.targetTransform = aimPoint;
  // Comes after the avatar has its start position, so the rig begins on it instead of at the
  // origin.
  rig.transform().SetPosition(user.transform().position());

  WireOnlineView(world, root, net, gc, settings, ball, a, player, camCtl, *hud.overlay);

  // Bot templates.
  gc.aiPlayerTemplate = BotTemplate("AIPlayer", false, gc, ball, settings, net, user, L, T.bots);
  // The keeper template gets the same links as the field one; the flag marks its bots as "Keeper".
  gc.aiKeeperTemplate = BotTemplate("AIKeeper", true, gc, ball, settings, net, user, L, T.bots);
}

}  // namespace zf::scenes
