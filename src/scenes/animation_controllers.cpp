/*
 * Builds the animation state graphs for the avatar, the menu character and three UI animations, as
 * data that an animator plays. Each graph is assembled on the first call to its function, kept in
 * a function-local static and handed out as a shared pointer to const, so every caller reads the
 * same graph. In the avatar graph, parameters select transitions, one-shot actions can cut in from
 * any state, and their end leads back to Idle, from where locomotion carries on. The UI graphs
 * hold only states, with no transitions between them.
 */
#include "scenes/animation_controllers.h"

namespace zf::scenes {

namespace {

AnimatorCondition If(const char* p) { return {p, ConditionMode::If, 0.0f}; }
AnimatorCondition IfNot(const char* p) { return {p, ConditionMode::IfNot, 0.0f}; }
AnimatorCondition Equals(const char* p, float v) { return {p, ConditionMode::Equals, v}; }

// Leaves the source state unset, which makes the transition apply from any state. Because it may
// also target the state already playing, a second Kick trigger during a kick restarts the clip
// instead of being ignored.
AnimatorTransition Any(const char* to, std::vector<AnimatorCondition> conditions, float fade = 0.08f) {
  AnimatorTransition t;
  t.to = to;
  t.conditions = std::move(conditions);
  t.duration = fade;
  t.canTransitionToSelf = true;
  return t;
}

AnimatorTransition From(const char* from, const char* to, std::vector<AnimatorCondition> conditions,
                        float fade = 0.12f) {
  AnimatorTransition t;
  t.from = from;
  t.to = to;
  t.conditions = std::move(conditions);
  t.duration = fade;
  return t;
}

// Has no conditions: reaching the exit time alone fires it. The exit time is a share of the clip,
// so the 0.6 s Kick starts fading to its target at about 0.59 s.
AnimatorTransition AtEnd(const char* from, const char* to, float fade = 0.12f) {
  AnimatorTransition t;
  t.from = from;
  t.to = to;
  t.hasExitTime = true;
  t.exitTime = 0.98f;
  t.duration = fade;
  return t;
}

}  // namespace

std::shared_ptr<const AnimatorController> AvatarController() {
  static const std::shared_ptr<const AnimatorController> controller = [] {
    auto c = std::make_shared<AnimatorController>();
    using P = ParameterType;
    c->parameters = {
        {"Running", P::Bool},    {"Sprint", P::Bool},      {"GoalKeeper", P::Bool}, {"GKHasBall", P::Bool},
        {"KickCharge", P::Bool}, {"Horizontal", P::Float}, {"Vertical", P::Float},  {"ActionDirection", P::Int},
        {"Kick", P::Trigger},    {"Pass", P::Trigger},     {"Tackle", P::Trigger},  {"SlideTackle", P::Trigger},
        {"Dribble", P::Trigger}, {"GKCatch", P::Trigger},  {"GetUp", P::Trigger},   {"Victory", P::Trigger}};
    // Foot touches: the run touches the ball with alternating feet, each sidestep pushes it
    // toward the dribble point of its direction halfway through the move.
    auto runClip = [](const char* name, float length) {
      AnimationClip clip{name, length, true, {}};
      // Events are half a cycle apart, so touches stay evenly spaced across the loop seam. For the
      // 0.7 s Run they fall at 0.175 s and 0.525 s; a new length moves them along.
      clip.events = {{length * 0.25f, "KickBall", "Left"}, {length * 0.75f, "KickBall", "Right"}};
      return clip;
    };
    // Each event stands where the pose puts that foot (or the push) forward.
    auto dribbleClip = [](const char* name, const char* side, std::vector<float> at) {
      AnimationClip clip{name, 0.5f, false, {}};
      // The values in `at` are fractions of the clip, turned into seconds here: 0.35 of the 0.5 s
      // clip gives 0.175 s.
      for (float t : at) clip.events.push_back({clip.length * t, "DribbleBall", side});
      return clip;
    };
    c->clips = {
        {"Idle", 2.5f, true, {}},
        runClip("Run", 0.7f),
        runClip("Sprint", 0.55f),
        {"KickCharge", 1.0f, true, {}},
        {"Kick", 0.6f, false, {}},
        {"Pass", 0.5f, false, {}},
        {"Tackle", 0.6f, false, {}},
        {"SlideTackle", 1.1f, false, {}},
        dribbleClip("DribbleLeft", "Left", {0.35f}),
        dribbleClip("DribbleRight", "Right", {0.35f}),
        dribbleClip("DribbleForward", "Forward", {0.25f, 0.75f}),
        dribbleClip("DribbleBackward", "Backward", {0.4f}),
        {"KeeperIdle", 1.2f, true, {}},
        {"DiveLeft", 1.0f, false, {}},
        {"DiveRight", 1.0f, false, {}},
        {"DiveUp", 0.9f, false, {}},
        {"DiveDown", 0.9f, false, {}},
        {"Catch", 0.6f, false, {}},
        {"GetUp", 1.0f, false, {}},
        {"Victory", 1.6f, false, {}},
    };
    // Each clip gets a state of the same name, so the transition targets below must match clip
    // names exactly. This has to run after the clip list is filled.
    for (const auto& clip : c->clips) c->states.push_back({clip.name, clip.name, 1.0f, ""});
    c->defaultState = "Idle";

    auto& t = c->transitions;
    // One-shot actions from any state, most important first.
    t.push_back(Any("Victory", {If("Victory")}));
    t.push_back(Any("SlideTackle", {If("SlideTackle")}));
    t.push_back(Any("Tackle", {If("Tackle")}));
    t.push_back(Any("Kick", {If("Kick")}));
    t.push_back(Any("Pass", {If("Pass")}));
    t.push_back(Any("GetUp", {If("GetUp")}));
    // ActionDirection picks the variant: -1 left, 1 right, 2 forward, -2 backward. It has to hold
    // its value when the trigger is evaluated; with 0, no dribble transition matches.
    t.push_back(Any("DribbleLeft", {If("Dribble"), Equals("ActionDirection", -1)}));
    t.push_back(Any("DribbleRight", {If("Dribble"), Equals("ActionDirection", 1)}));
    t.push_back(Any("DribbleForward", {If("Dribble"), Equals("ActionDirection", 2)}));
    t.push_back(Any("DribbleBackward", {If("Dribble"), Equals("ActionDirection", -2)}));
    // Dives reuse the same direction codes, but here 2 means up and -2 means down.
    t.push_back(Any("DiveLeft", {If("GKCatch"), Equals("ActionDirection", -1)}));
    t.push_back(Any("DiveRight", {If("GKCatch"), Equals("ActionDirection", 1)}));
    t.push_back(Any("DiveUp", {If("GKCatch"), Equals("ActionDirection", 2)}));
    t.push_back(Any("DiveDown", {If("GKCatch"), Equals("ActionDirection", -2)}));
    // Locomotion.
    for (const char* from : {"Idle", "KeeperIdle", "Run", "Sprint"}) {
      // The std::string copy makes the comparisons below compare text; comparing two const char*
      // would compare addresses.
      const std::string f = from;
      if (f != "KickCharge") t.push_back(From(from, "KickCharge", {If("KickCharge")}));
      // The four locomotion targets have mutually exclusive conditions: Running with Sprint,
      // Running without it, and standing split by GoalKeeper. A keeper who stops running thus goes
      // straight from Run to KeeperIdle, without passing through Idle.
      if (f != "Sprint") t.push_back(From(from, "Sprint", {If("Running"), If("Sprint")}));
      if (f != "Run") t.push_back(From(from, "Run", {If("Running"), IfNot("Sprint")}));
      if (f != "KeeperIdle") t.push_back(From(from, "KeeperIdle", {IfNot("Running"), If("GoalKeeper")}));
      if (f != "Idle") t.push_back(From(from, "Idle", {IfNot("Running"), IfNot("GoalKeeper")}));
    }
    // While KickCharge stays set, Running doesn't break the charge; only the any-state actions
    // can. A player still running on release passes through Idle before Run.
    t.push_back(From("KickCharge", "Idle", {IfNot("KickCharge")}));
    // One-shots return to standing when they end; locomotion takes over from there.
    for (const char* s :
         {"Kick", "Pass", "Tackle", "SlideTackle", "DribbleLeft", "DribbleRight", "DribbleForward", "DribbleBackward",
          "DiveLeft", "DiveRight", "DiveUp", "DiveDown", "Catch", "GetUp", "Victory"})
      t.push_back(AtEnd(s, "Idle"));
    return std::shared_ptr<const AnimatorController>(std::move(c));
  }();
  return controller;
}

namespace {
// Makes one state per clip and no parameters or transitions, so a change of state has to be
// requested by name from outside. `first` must name one of the clips. The loop reads c->clips
// because the argument has already been moved from.
std::shared_ptr<const AnimatorController> UiController(std::vector<AnimationClip> clips, const char* first) {
  auto c = std::make_shared<AnimatorController>();
  c->clips = std::move(clips);
  for (const auto& clip : c->clips) c->states.push_back({clip.name, clip.name, 1.0f, ""});
  c->defaultState = first;
  return c;
}
}  // namespace

std::shared_ptr<const AnimatorController> TransitionController() {
  // The resting state loops, while the two covering moves play once.
  static const auto c = UiController(
      {{"Uncovered", 1.0f, true, {}}, {"TransitionIn", 0.5f, false, {}}, {"TransitionOut", 0.5f, false, {}}},
      "Uncovered");
  return c;
}

std::shared_ptr<const AnimatorController> CountDownController() {
  static const auto c = UiController({{"Hidden", 1.0f, true, {}}, {"CountDown", 0.9f, false, {}}}, "Hidden");
  return c;
}

std::shared_ptr<const AnimatorController> AddingScoreController() {
  static const auto c = UiController({{"Hidden", 1.0f, true, {}}, {"AddingScore", 1.2f, false, {}}}, "Hidden");
  return c;
}

std::shared_ptr<const AnimatorController> MenuController() {
  // With a single looping state and no transitions, the graph stays in Idle whatever values the
  // parameters take.
  static const auto c = [] {
    auto ctl = std::make_shared<AnimatorController>();
    ctl->parameters = {
        {"MenuState", ParameterType::Int}, {"Tab", ParameterType::Int}, {"FullBody", ParameterType::Int}};
    ctl->clips = {{"Idle", 2.5f, true, {}}};
    ctl->states = {{"Idle", "Idle", 1.0f, ""}};
    ctl->defaultState = "Idle";
    return std::shared_ptr<const AnimatorController>(ctl);
  }();
  return c;
}

}  // namespace zf::scenes
