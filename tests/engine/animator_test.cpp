// The animator evaluates its transitions only when something they read can have changed; what
// it does must equal evaluating every transition every frame. The expectation here is worked
// out before each frame from the controller and the public state alone.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/animation.h"
#include "engine/engine.h"

namespace zf {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The zero is only a filler: EveryFrameRule tests If and IfNot against zero and does not read
// their threshold.
AnimatorCondition If(const char* p) { return {p, ConditionMode::If, 0}; }
AnimatorCondition IfNot(const char* p) { return {p, ConditionMode::IfNot, 0}; }
AnimatorCondition Greater(const char* p, float t) { return {p, ConditionMode::Greater, t}; }
AnimatorCondition Less(const char* p, float t) { return {p, ConditionMode::Less, t}; }
AnimatorCondition Equals(const char* p, float t) { return {p, ConditionMode::Equals, t}; }
AnimatorCondition NotEqual(const char* p, float t) { return {p, ConditionMode::NotEqual, t}; }

// An empty from lets the transition start in any state. A negative exitTime means there is none,
// while 0.0 still counts as one; the 1.0 stored in its place is not read by EveryFrameRule,
// because hasExitTime is false.
AnimatorTransition Go(const char* from, const char* to, std::vector<AnimatorCondition> c, float exitTime = -1.0f,
                      bool toSelf = false) {
  AnimatorTransition t;
  t.from = from;
  t.to = to;
  t.conditions = std::move(c);
  t.hasExitTime = exitTime >= 0.0f;
  t.exitTime = t.hasExitTime ? exitTime : 1.0f;
  t.duration = 0.05f;
  t.canTransitionToSelf = toSelf;
  return t;
}

// An avatar-like machine: locomotion by bools and a float, kicks that return on an exit time,
// any-state triggers (one allowed to restart itself) and an integer direction.
std::shared_ptr<AnimatorController> Locomotion() {
  auto c = std::make_shared<AnimatorController>();
  c->parameters = {{"Running", ParameterType::Bool},   {"Sprint", ParameterType::Bool},
                   {"Speed", ParameterType::Float, 1}, {"Horizontal", ParameterType::Float},
                   {"Kick", ParameterType::Trigger},   {"Tackle", ParameterType::Trigger},
                   {"Dive", ParameterType::Trigger},   {"ActionDirection", ParameterType::Int}};
  c->clips = {{"idle", 1.0f, true},    {"run", 0.7f, true},        {"sprint", 0.5f, true},     {"kick", 0.4f, false},
              {"tackle", 0.6f, false}, {"dive_left", 0.8f, false}, {"dive_right", 0.8f, false}};
  // Run is the one state here tied to a parameter for its playback rate. Speed also gates Idle to
  // Run, so a single write can affect both.
  c->states = {{"Idle", "idle"},     {"Run", "run", 1.0f, "Speed"}, {"Sprint", "sprint"},       {"Kick", "kick"},
               {"Tackle", "tackle"}, {"DiveLeft", "dive_left"},     {"DiveRight", "dive_right"}};
  c->defaultState = "Idle";
  // Order settles ties, as the first transition that passes is taken. The any-state entries come
  // first, so a pending Tackle or Dive beats a kick or a return to Idle on the same frame. Equals
  // and NotEqual split Dive in two: -1 goes left, any other integer goes right. Tackle to Run
  // stands before Tackle to Idle and has the earlier exit time, so it wins while Running is set.
  c->transitions = {
      Go("", "Tackle", {If("Tackle")}, -1.0f, true),
      Go("", "DiveLeft", {If("Dive"), Equals("ActionDirection", -1)}),
      Go("", "DiveRight", {If("Dive"), NotEqual("ActionDirection", -1)}),
      Go("Idle", "Run", {If("Running"), Greater("Speed", 0.2f)}),
      Go("Run", "Idle", {IfNot("Running")}),
      Go("Run", "Sprint", {If("Sprint"), Less("Horizontal", 0.5f)}),
      Go("Sprint", "Run", {IfNot("Sprint")}),
      Go("Sprint", "Idle", {IfNot("Running")}),
      Go("Idle", "Kick", {If("Kick")}),
      Go("Run", "Kick", {If("Kick")}),
      Go("Kick", "Idle", {}, 0.9f),
      Go("Tackle", "Run", {If("Running")}, 0.5f),
      Go("Tackle", "Idle", {}, 1.0f),
      Go("DiveLeft", "Idle", {}, 0.95f),
      Go("DiveRight", "Idle", {}, 0.95f),
  };
  return c;
}

// Exit times on looping clips (the normalised time wraps) and a transition with no condition.
std::shared_ptr<AnimatorController> Loops() {
  auto c = std::make_shared<AnimatorController>();
  c->parameters = {{"Go", ParameterType::Bool}, {"Level", ParameterType::Int}};
  c->clips = {{"a", 0.3f, true}, {"b", 0.45f, true}, {"c", 0.2f, false}};
  c->states = {{"A", "a"}, {"B", "b", 2.0f}, {"C", "c"}};
  c->defaultState = "A";
  // C to A has neither a condition nor an exit time, so it passes on the first evaluation made in
  // C.
  c->transitions = {
      Go("A", "B", {If("Go")}, 0.6f),
      Go("B", "A", {IfNot("Go")}, 0.25f),
      Go("B", "C", {Greater("Level", 2)}),
      Go("C", "A", {}),
  };
  return c;
}

// What evaluating every transition now would do: the state entered (or "" for none) and the
// triggers it consumes.
struct Expected {
  std::string state;
  std::vector<std::string> consumed;
};
// Reads only the controller and the animator's public getters and keeps nothing between calls, so
// the expectation does not depend on when the animator chooses to evaluate. It must be called
// before Advance, which changes the state and uses up triggers.
Expected EveryFrameRule(const AnimatorController& c, const Animator& a) {
  auto holds = [&](const AnimatorCondition& k) {
    // One getter serves all parameter types: a bool or trigger counts as set when it reads
    // non-zero.
    const float v = a.GetFloat(k.parameter);
    switch (k.mode) {
      case ConditionMode::If:
        return v != 0.0f;
      case ConditionMode::IfNot:
        return v == 0.0f;
      case ConditionMode::Greater:
        return v > k.threshold;
      case ConditionMode::Less:
        return v < k.threshold;
      case ConditionMode::Equals:
        // Rounding both sides makes this an integer comparison, so a value of 0.6 would equal a
        // threshold of 1.
        return std::lround(v) == std::lround(k.threshold);
      case ConditionMode::NotEqual:
        return std::lround(v) != std::lround(k.threshold);
    }
    return false;
  };
  for (const AnimatorTransition& t : c.transitions) {
    if (!t.from.empty() && t.from != a.currentState()) continue;
    // Without this check an any-state transition would keep re-entering its own state. A Dive
    // raised in DiveLeft with direction -1 is skipped here and not consumed, so it stays pending
    // until that state is left.
    if (t.from.empty() && t.to == a.currentState() && !t.canTransitionToSelf) continue;
    // The time is the one reached by the previous Advance, so an exit time crossed during one
    // frame takes effect on the next.
    if (t.hasExitTime && a.normalizedTime() < t.exitTime) continue;
    bool ok = true;
    // An empty condition list leaves ok true, so the exit time, if there is one, decides alone.
    for (const auto& k : t.conditions) ok = ok && holds(k);
    if (!ok) continue;
    Expected e{t.to, {}};
    // Only triggers named by the chosen transition are used up; bools keep their values, and
    // triggers of transitions that were not taken stay set.
    for (const auto& k : t.conditions)
      for (const auto& p : c.parameters)
        if (p.name == k.parameter && p.type == ParameterType::Trigger) e.consumed.push_back(p.name);
    return e;
  }
  // The empty state name tells RunAgainstRule to expect the current state to be kept.
  return {};
}

using Writes = std::function<void(Animator&, int frame)>;

// Runs `frames` frames, applying `writes` before each, and checks every frame against the rule.
// Returns the states visited, so a case can show it really moved.
std::vector<std::string> RunAgainstRule(std::shared_ptr<AnimatorController> controller, const Writes& writes,
                                        int frames) {
  World world;
  Animator& a = world.CreateObject("Avatar").AddComponent<Animator>();
  a.controller = controller;
  // A zero-length advance comes before the first read, so that the visited list begins with the
  // controller's starting state and no clip time has passed.
  a.Advance(0.0f);
  std::vector<std::string> visited{a.currentState()};
  for (int f = 0; f < frames; ++f) {
    writes(a, f);
    // Taken after the writes, which the coming Advance will see, and before Advance itself, which
    // clears the triggers and moves the state.
    const Expected e = EveryFrameRule(*controller, a);
    const std::string before = a.currentState();
    a.Advance(kFrame);
    SCOPED_TRACE("frame " + std::to_string(f) + " in " + before);
    // A state restarting itself looks the same as standing still here; for Tackle, the check that
    // its trigger was consumed tells the two apart.
    EXPECT_EQ(a.currentState(), e.state.empty() ? before : e.state);
    for (const auto& t : e.consumed) EXPECT_EQ(a.GetFloat(t), 0.0f) << t;
    if (a.currentState() != visited.back()) visited.push_back(a.currentState());
    // HasFailure covers the whole test, not just this run, so once one case has failed each later
    // run stops after its first frame.
    if (::testing::Test::HasFailure()) break;
  }
  return visited;
}

TEST(AnimatorTransitions, ScriptedSequencesMatchEvaluatingEveryFrame) {
  // The first case writes by id and the others by name, so both routes are held to the same rule.
  const AnimatorParameterId running = Animator::ParameterId("Running");
  const AnimatorParameterId sprint = Animator::ParameterId("Sprint");
  const AnimatorParameterId horizontal = Animator::ParameterId("Horizontal");
  struct Case {
    const char* what;
    std::shared_ptr<AnimatorController> controller;
    Writes writes;
    size_t minStates;  // states visited, so the case cannot pass by standing still
  } cases[] = {
      {"run, sprint while a float drifts, stop", Locomotion(),
       [&](Animator& a, int f) {
         // Expected path: Run at frame 5, Sprint at 30 (Horizontal is then 0.4), Run at 60 and
         // Idle at 90.
         a.SetBool(running, f >= 5 && f < 90);
         a.SetBool(sprint, f >= 30 && f < 60);
         a.SetFloat(horizontal, 0.7f - 0.01f * static_cast<float>(f));  // below 0.5 from frame 21
       },
       4},
      {"a kick returns on its exit time, the same values written every frame", Locomotion(),
       [](Animator& a, int f) {
         a.SetBool("Running", false);
         // No parameter changes value once the kick has begun, so elapsed time alone must bring
         // the return: 0.9 of 0.4 s is 0.36 s, about 22 frames.
         if (f == 10) a.SetTrigger("Kick");
       },
       3},
      {"tackle restarts itself, then leaves on an exit time once running", Locomotion(),
       [](Animator& a, int f) {
         // The second trigger restarts the 0.6 s clip. Without the restart, Tackle would end in
         // Idle near frame 39; with it, the clip is past its halfway exit time at frame 40, so
         // setting Running leads straight to Run.
         if (f == 3 || f == 20) a.SetTrigger("Tackle");
         if (f == 40) a.SetBool("Running", true);
       },
       3},
      {"a trigger reset before it is used does nothing; the direction picks the dive", Locomotion(),
       [](Animator& a, int f) {
         if (f == 2) a.SetTrigger("Dive");
         if (f == 2) a.ResetTrigger("Dive");
         a.SetInteger("ActionDirection", f < 30 ? -1 : 1);
         // The first dive goes left and is over after 0.76 s, near frame 56, well before the
         // second one goes right at frame 90.
         if (f == 10 || f == 90) a.SetTrigger("Dive");
       },
       4},
      {"a speed below the threshold holds idle until it rises", Locomotion(),
       [](Animator& a, int f) {
         a.SetBool("Running", true);
         // Running is already set, so the float crossing 0.2 at frame 25 is the only change that
         // can start Run.
         a.SetFloat("Speed", f < 25 ? 0.1f : 0.3f);
       },
       2},
      {"exit times on looping clips, and a state left at once", Loops(),
       [](Animator& a, int f) {
         // When Go returns at frame 40, A has played about 0.33 s of its 0.3 s loop and has
         // wrapped to roughly 0.11, so B must wait for 0.6 of the second loop, near frame 49.
         a.SetBool("Go", (f / 20) % 2 == 0);
         a.SetInteger("Level", f >= 70 && f < 75 ? 3 : 0);
       },
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto visited = RunAgainstRule(c.controller, c.writes, 150);
    EXPECT_GE(visited.size(), c.minStates);
  }
}

TEST(AnimatorTransitions, RandomWritesMatchEvaluatingEveryFrame) {
  for (uint64_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    Random rng(seed);
    // Writes are sparse and often repeat the current value, as game code's are.
    RunAgainstRule(
        Locomotion(),
        [&](Animator& a, int) {
          // One draw picks the write, so two triggers are never raised on the same frame, though
          // an unused one may still be pending when another arrives.
          const int r = rng.Range(0, 40);
          if (r == 0) a.SetBool("Running", rng.Range(0, 2) == 1);
          if (r == 1) a.SetBool("Sprint", rng.Range(0, 2) == 1);
          if (r == 2) a.SetTrigger("Kick");
          if (r == 3) a.SetTrigger("Tackle");
          if (r == 4) a.SetTrigger("Dive");
          if (r == 5) a.SetInteger("ActionDirection", rng.Range(-2, 3));
          if (r < 20) a.SetFloat("Horizontal", rng.Range(0.0f, 1.0f));
          if (r == 6) a.SetFloat("Speed", rng.Range(0.0f, 0.5f));
          // Parameters no transition reads change all the time (as the avatars' blend values do).
          a.SetFloat("Vertical", rng.Range(-1.0f, 1.0f));
          if (r < 10) a.SetBool("NotInTheController", r % 2 == 0);
        },
        1200);
    // This run goes on drawing from the same generator, so adding or removing a draw in the run
    // above changes its sequence too.
    RunAgainstRule(
        Loops(),
        [&](Animator& a, int) {
          const int r = rng.Range(0, 30);
          if (r == 0) a.SetBool("Go", rng.Range(0, 2) == 1);
          if (r == 1) a.SetInteger("Level", rng.Range(0, 5));
        },
        1200);
  }
}

TEST(AnimatorParameters, IdsAndNamesReachTheSameValue) {
  World world;
  Animator& a = world.CreateObject("Avatar").AddComponent<Animator>();
  a.controller = Locomotion();
  a.Advance(0.0f);
  const AnimatorParameterId speed = Animator::ParameterId("Speed");
  EXPECT_EQ(speed, Animator::ParameterId("Speed"));
  EXPECT_FALSE(speed == Animator::ParameterId("Running"));
  EXPECT_EQ(a.GetFloat(speed), 1.0f);  // the declared default
  a.SetFloat(speed, 2.5f);
  EXPECT_EQ(a.GetFloat("Speed"), 2.5f);
  a.SetInteger("ActionDirection", -2);
  EXPECT_EQ(a.GetInteger(Animator::ParameterId("ActionDirection")), -2);
  // A parameter the controller does not declare is kept, by either route.
  const AnimatorParameterId extra = Animator::ParameterId("NotInTheController");
  // Reading an undeclared parameter gives false and must not stop the write that follows from
  // being kept.
  EXPECT_FALSE(a.GetBool(extra));
  a.SetBool(extra, true);
  EXPECT_TRUE(a.GetBool("NotInTheController"));
  // An id never handed out is ignored.
  a.SetFloat(AnimatorParameterId{}, 3.0f);
  // An index this large must be rejected before it is used to reach storage; the zero reads below
  // show that both writes were dropped.
  a.SetFloat(AnimatorParameterId{1 << 30}, 3.0f);
  EXPECT_EQ(a.GetFloat(AnimatorParameterId{}), 0.0f);
  EXPECT_EQ(a.GetFloat(AnimatorParameterId{1 << 30}), 0.0f);
}

TEST(AnimatorParameters, TheSpeedParameterScalesItsStateByIdToo) {
  World world;
  Animator& a = world.CreateObject("Avatar").AddComponent<Animator>();
  a.controller = Locomotion();
  a.Advance(0.0f);
  a.SetBool("Running", true);  // so that Run stays
  a.Play("Run");
  a.SetFloat(Animator::ParameterId("Speed"), 0.5f);
  a.Advance(0.1f);
  // 0.1 s at rate 0.5 moves the state by 0.05 s.
  EXPECT_NEAR(a.currentTime(), 0.05f, 1e-6f);
  a.SetFloat("Speed", 2.0f);
  a.Advance(0.1f);
  // The new rate applies only to time still to come: 0.05 + 0.1 * 2 = 0.25, which is short of the
  // 0.7 s clip, so no wrap disturbs the result.
  EXPECT_NEAR(a.currentTime(), 0.25f, 1e-6f);
}

}  // namespace
}  // namespace zf
