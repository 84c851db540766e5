/*
 * Drives small worlds frame by frame and checks when components wake, update, run delayed work and
 * die, and what lookups return meanwhile. Each test that needs a world builds its own and moves it
 * on with Step for one frame or RunFor for a span of time. Call order is read from a journal that
 * the probes hold by reference, so the journal is declared before the world and destroyed after
 * it. Activation and hiding take effect at once, while Start, scheduled steps and OnDestroy wait
 * for a step, which is why checks stand on both sides of a Step.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"

namespace zf {
namespace {

// Records every lifecycle call in one shared journal so tests can check the order.
struct Journal {
  std::vector<std::string> calls;
  void Add(const std::string& who, const char* what) { calls.push_back(who + "." + what); }
};

// Writes its lifecycle calls to the journal under its current id. Update is only counted, so
// frames can pass without adding entries to the expected order.
class Probe : public Component {
 public:
  Probe(Journal& j, std::string id) : journal(j), id(std::move(id)) {}
  Journal& journal;
  // Read at the moment of each call, so a changed id shows which calls came after the change.
  std::string id;
  int updates = 0;

 protected:
  void Awake() override { journal.Add(id, "Awake"); }
  void OnEnable() override { journal.Add(id, "OnEnable"); }
  void Start() override { journal.Add(id, "Start"); }
  void Update() override { ++updates; }
  void OnDisable() override { journal.Add(id, "OnDisable"); }
  void OnDestroy() override { journal.Add(id, "OnDestroy"); }
};

constexpr double kFrame = 1.0 / 60.0;

TEST(WorldLifecycle, InactiveTemplateWakesOnlyWhenActivatedAfterConfiguration) {
  Journal j;  // outlives the world: OnDestroy writes to it as the world goes
  World world;
  // The builder holds the journal by reference and adds the probe while the root is still
  // inactive, which leaves room to configure it before Awake.
  Template tmpl{"Bot", [&](GameObject& root) { root.AddComponent<Probe>(j, "bot"); }};
  GameObject& bot = world.Instantiate(tmpl);
  EXPECT_FALSE(bot.activeSelf());
  EXPECT_TRUE(j.calls.empty()) << "nothing wakes while the template root is inactive";
  bot.GetComponent<Probe>()->id = "configured";
  bot.SetActive(true);
  // Awake and OnEnable run inside SetActive. Start is missing here because it waits for the next
  // step, which then also gives the first Update.
  ASSERT_EQ(j.calls, (std::vector<std::string>{"configured.Awake", "configured.OnEnable"}));
  world.Step(kFrame);
  EXPECT_EQ(j.calls.back(), "configured.Start");
  EXPECT_EQ(bot.GetComponent<Probe>()->updates, 1);
}

TEST(WorldLifecycle, ParentActivationReachesChildrenAndKeepsTheirOwnFlag) {
  Journal j;  // outlives the world: OnDestroy writes to it as the world goes
  World world;
  GameObject& parent = world.CreateObject("Parent");
  GameObject& child = world.CreateObject("Child", &parent);
  GameObject& hidden = world.CreateObject("Hidden", &parent);
  child.AddComponent<Probe>(j, "child");
  // Switched off before the probe is added, so this probe has no Awake or OnEnable to journal at
  // any point in the test.
  hidden.SetActive(false);
  hidden.AddComponent<Probe>(j, "hidden");
  world.Step(kFrame);
  j.calls.clear();

  parent.SetActive(false);
  EXPECT_FALSE(child.activeInHierarchy());
  EXPECT_TRUE(child.activeSelf());
  EXPECT_EQ(j.calls, (std::vector<std::string>{"child.OnDisable"}));
  world.Step(kFrame);
  EXPECT_EQ(child.GetComponent<Probe>()->updates, 1) << "no update while the parent is inactive";

  j.calls.clear();
  parent.SetActive(true);
  // Awake is not repeated on reactivation; the component gets OnEnable alone.
  EXPECT_EQ(j.calls, (std::vector<std::string>{"child.OnEnable"}));
  EXPECT_FALSE(hidden.activeInHierarchy()) << "a child switched off stays off";
  // The journal is shared by both probes, so the single entry is the child's OnEnable and nothing
  // came from the hidden one.
  EXPECT_TRUE(hidden.GetComponent<Probe>()->journal.calls.size() == 1);
}

TEST(WorldLifecycle, DisabledComponentSkipsUpdateAndStartWaitsForEnable) {
  Journal j;  // outlives the world: OnDestroy writes to it as the world goes
  World world;
  GameObject& o = world.CreateObject("O");
  auto& p = o.AddComponent<Probe>(j, "p");
  p.SetEnabled(false);
  world.Step(kFrame);
  EXPECT_EQ(p.updates, 0);
  // Counts one entry instead of comparing the whole journal, as this test makes no claim about the
  // other calls.
  EXPECT_EQ(std::count(j.calls.begin(), j.calls.end(), "p.Start"), 0);
  p.SetEnabled(true);
  world.Step(kFrame);
  EXPECT_EQ(p.updates, 1);
  EXPECT_EQ(std::count(j.calls.begin(), j.calls.end(), "p.Start"), 1);
}

TEST(WorldDestruction, IsDeferredToTheEndOfTheFrameAndHidesTheObjectAtOnce) {
  Journal j;  // outlives the world: OnDestroy writes to it as the world goes
  World world;
  GameObject& root = world.CreateObject("Root");
  GameObject& leaf = world.CreateObject("Leaf", &root);
  leaf.AddComponent<Probe>(j, "leaf");
  root.AddComponent<Probe>(j, "root");
  ObjectRef rootRef = root;
  Ref<Probe> leafProbe = leaf.GetComponent<Probe>();
  world.Step(kFrame);
  j.calls.clear();

  world.Destroy(&root);
  world.Destroy(&root);  // twice is harmless
  EXPECT_FALSE(rootRef) << "a destroyed object reads as none at once";
  EXPECT_FALSE(leafProbe) << "so do the components of its subtree";
  // The second argument includes inactive objects, so null here means the leaf is hidden by its
  // destruction and not merely by being inactive.
  EXPECT_EQ(world.Find("Leaf", true), nullptr);
  EXPECT_EQ(std::count(j.calls.begin(), j.calls.end(), "leaf.OnDestroy"), 0) << "OnDestroy waits for the frame end";
  world.Step(kFrame);
  // Disabled top-down as on deactivation, destroyed leaves first.
  EXPECT_EQ(j.calls,
            (std::vector<std::string>{"root.OnDisable", "leaf.OnDisable", "leaf.OnDestroy", "root.OnDestroy"}));
}

TEST(WorldDestruction, WeakReferencesNeverReachANewObjectInTheSameSlot) {
  Journal j;
  World world;
  GameObject& a = world.CreateObject("A");
  Ref<Probe> probe = a.AddComponent<Probe>(j, "a");
  ObjectRef ref = a;
  world.Destroy(&a);
  world.Step(kFrame);
  GameObject& b = world.CreateObject("B");  // reuses the slot
  // Puts a component of the same type into the world again: a reference that remembered just the
  // place, and not which object held it, would now reach this one.
  b.AddComponent<Probe>(j, "b");
  EXPECT_FALSE(ref);
  EXPECT_FALSE(probe);
  EXPECT_EQ(ref.transform(), nullptr);
}

TEST(WorldDestruction, DelayedDestroyWaitsForGameTime) {
  World world;
  GameObject& a = world.CreateObject("A");
  ObjectRef ref = a;
  world.Destroy(&a, 0.5);
  world.RunFor(0.45);
  EXPECT_TRUE(ref);
  // Together 0.55 s have passed, beyond the delay of 0.5; the check before it stood at about 0.45.
  world.RunFor(0.1);
  EXPECT_FALSE(ref);
}

class Scheduler : public Component {
 public:
  std::vector<std::string> ran;
};

TEST(ScheduledSteps, SeveralPendingRunsOfOneNameEachRunOnceInTimeOrder) {
  World world;
  auto& s = world.CreateObject("S").AddComponent<Scheduler>();
  // Scheduled latest first on purpose, so that running in the order of the calls would fail. The
  // second "Kick" must join the first and not replace it.
  s.Invoke("Kick", 0.30, [&] { s.ran.push_back("kick@0.3"); });
  s.Invoke("Kick", 0.10, [&] { s.ran.push_back("kick@0.1"); });
  s.Invoke("Other", 0.20, [&] { s.ran.push_back("other"); });
  EXPECT_TRUE(s.IsInvoking("Kick"));
  world.RunFor(0.5);
  EXPECT_EQ(s.ran, (std::vector<std::string>{"kick@0.1", "other", "kick@0.3"}));
  EXPECT_FALSE(s.IsInvoking("Kick"));
  EXPECT_EQ(world.pendingStepCount(), 0u);
}

TEST(ScheduledSteps, FollowGameTimeSoASlowClockDelaysThem) {
  World world;
  auto& s = world.CreateObject("S").AddComponent<Scheduler>();
  // At half speed a delay of 1.0 game second needs 2.0 real seconds. The two runs reach 1.5 and
  // then 2.1 real seconds, which is 0.75 and 1.05 of game time.
  world.time().SetTimeScale(0.5f);
  s.Invoke("Step", 1.0, [&] { s.ran.push_back("step"); });
  world.RunFor(1.5);
  EXPECT_TRUE(s.ran.empty()) << "1.5 s of real time is only 0.75 s of game time";
  world.RunFor(0.6);
  EXPECT_EQ(s.ran.size(), 1u);
}

TEST(ScheduledSteps, CancelledByNameByDestructionAndByDeactivation) {
  World world;
  GameObject& o = world.CreateObject("O");
  auto& s = o.AddComponent<Scheduler>();
  int runs = 0;
  s.Invoke("A", 0.1, [&] { ++runs; });
  s.Invoke("B", 0.1, [&] { ++runs; });
  s.CancelInvoke("A");
  world.RunFor(0.2);
  EXPECT_EQ(runs, 1);

  s.Invoke("C", 0.1, [&] { ++runs; });
  // No frame passes between off and on, so the step must be dropped by the deactivation itself;
  // switching on again does not bring it back.
  o.SetActive(false);
  o.SetActive(true);
  world.RunFor(0.2);
  EXPECT_EQ(runs, 1) << "deactivating the owner drops its pending steps";

  s.Invoke("D", 0.1, [&] { ++runs; });
  // The component dies with its object during the run below, so s must not be used after it.
  world.Destroy(&o);
  world.RunFor(0.2);
  EXPECT_EQ(runs, 1) << "a destroyed owner's steps never run";
  EXPECT_EQ(world.pendingStepCount(), 0u);
}

TEST(ScheduledSteps, AStepScheduledFromAStepRunsOnALaterFrame) {
  World world;
  auto& s = world.CreateObject("S").AddComponent<Scheduler>();
  uint64_t innerFrame = 0, outerFrame = 0;
  s.Invoke("Outer", 0.0, [&] {
    outerFrame = world.time().frameCount();
    // With no delay the inner step is due at once, yet it has to wait for a later frame. Otherwise
    // a step that reschedules itself with zero delay could keep one frame from ending.
    s.Invoke("Inner", 0.0, [&] { innerFrame = world.time().frameCount(); });
  });
  world.RunFor(0.1);
  // Both start at 0, so this also fails if the inner step never ran.
  EXPECT_GT(innerFrame, outerFrame);
}

class Walker : public Component {
 public:
  std::vector<std::string> log;
  // A coroutine that logs after each wait, so the length of the log tells how far it has come. It
  // uses the component's members after every wait and therefore must not be resumed once the
  // component is gone.
  Routine Walk() {
    log.push_back("start");
    co_await WaitSeconds(1.0);
    resumedAt = world().time().gameTime();
    log.push_back("after 1s");
    co_await NextFrame();
    log.push_back("next frame");
    co_await WaitUntil([this] { return ready; });
    log.push_back("ready");
  }
  bool ready = false;
  double resumedAt = 0.0;
};

TEST(Routines, WaitForGameTimeFramesAndConditions) {
  World world;
  auto& w = world.CreateObject("W").AddComponent<Walker>();
  w.StartRoutine(w.Walk());
  EXPECT_EQ(w.log, (std::vector<std::string>{"start"})) << "runs to its first wait at once";
  // Stops at the first frame that resumes the routine. The cap of 200 frames, about 3.3 s, turns a
  // wait that never ends into a failed check instead of a hang.
  for (int i = 0; i < 200 && w.log.size() < 2; ++i) world.Step(1.0 / 60);
  ASSERT_EQ(w.log.size(), 2u);
  // The routine may resume up to one frame late but not early; 1e-9 allows for rounding in the
  // summed clock.
  EXPECT_GE(w.resumedAt, 1.0 - 1e-9);
  EXPECT_LT(w.resumedAt, 1.0 + 1.0 / 60);
  world.Step(1.0 / 60);
  EXPECT_EQ(w.log.size(), 3u);
  world.RunFor(0.5);
  // The condition is still false after half a second of frames, so the log has not grown since the
  // step above.
  EXPECT_EQ(w.log.size(), 3u);
  w.ready = true;
  world.Step(1.0 / 60);
  EXPECT_EQ(w.log.back(), "ready");
}

TEST(Routines, DroppedWithTheirOwnerWithoutRunningFurther) {
  World world;
  GameObject& o = world.CreateObject("W");
  auto& w = o.AddComponent<Walker>();
  auto* log = &w.log;  // the component dies; keep nothing but the count
  w.StartRoutine(w.Walk());
  // Read before the destruction, because the pointer dangles once the component is freed.
  size_t before = log->size();
  EXPECT_EQ(before, 1u);
  world.Destroy(&o);
  // Runs past the routine's wait of 1 s, so a resume that was still pending would come due here.
  world.RunFor(2.0);  // a dangling resume would touch freed memory (ASan catches it)
  SUCCEED();
}

TEST(Time, ScaleSlowsGameTimeButNotRealTimeAndFixedStepsFollowTheirLength) {
  World world;
  struct Counter : Component {
    int fixed = 0;
    void FixedUpdate() override { ++fixed; }
  };
  auto& c = world.CreateObject("C").AddComponent<Counter>();
  world.Step(0.0);  // Start
  world.time().SetTimeScale(0.25f);
  // Fixed steps are measured in game time: 1 real second gives 0.25 game seconds, and 0.25 / 0.005
  // makes 50 steps. With the length left at 0.02 there would be about 12.
  world.time().SetFixedDeltaTime(0.02f * 0.25f);
  const double game0 = world.time().gameTime();
  world.RunFor(1.0, 0.01);
  EXPECT_NEAR(world.time().realTime(), 1.0, 1e-6);
  EXPECT_NEAR(world.time().gameTime() - game0, 0.25, 1e-4);
  EXPECT_NEAR(world.time().deltaTime(), 0.0025f, 1e-6f);
  // One step of slack, since rounding can push the last step to either side of the end.
  EXPECT_NEAR(c.fixed, 50, 1) << "a step of 0.02 x scale keeps 50 physics steps per real second";
}

TEST(Find, ByNameTagAndTypeWithInactiveOnlyWhenAsked) {
  World world;
  GameObject& a = world.CreateObject("Net");
  a.tag = "GameSceneObject";
  GameObject& b = world.CreateObject("Net2");
  b.tag = "GameSceneObject";
  b.SetActive(false);
  struct Marker : Component {};
  b.AddComponent<Marker>();
  // The name must match in full: the active "Net" is no answer for "Net2".
  EXPECT_EQ(world.Find("Net2"), nullptr);
  EXPECT_EQ(world.Find("Net2", true), &b);
  EXPECT_EQ(world.FindObjectsWithTag("GameSceneObject").size(), 1u);
  EXPECT_EQ(world.FindObjectsWithTag("GameSceneObject", true).size(), 2u);
  EXPECT_EQ(world.FindObjectOfType<Marker>(), nullptr);
  EXPECT_NE(world.FindObjectOfType<Marker>(true), nullptr);
  GameObject& c = world.CreateObject("Head", &a);
  EXPECT_EQ(a.FindChild("Head"), &c);
  EXPECT_EQ(a.FindChild("Nope"), nullptr);
}

TEST(Objects, FindChildFollowsPathsAndKeepsTheConstnessOfItsCaller) {
  World world;
  GameObject& root = world.CreateObject("Avatar");
  GameObject& model = world.CreateObject("Model", &root);
  GameObject& label = world.CreateObject("Label", &model);
  GameObject& gone = world.CreateObject("Gone", &model);
  // No step follows, so the object is still waiting for the end of the frame when the paths are
  // looked up.
  world.Destroy(&gone);
  const struct {
    const char* path;
    const GameObject* expected;
  } cases[] = {
      {"", &root},
      {"Model", &model},
      {"Model/Label", &label},
      {"Model/Nope", nullptr},
      {"Label", nullptr},
      {"Model/Gone", nullptr},  // destroyed this frame: already hidden
      {"Model/Label/", &label},
  };
  // The same object through a const reference, so that both overloads run on each path. An empty
  // path names the object itself, a bare "Label" is not searched for below the direct children,
  // and a trailing slash changes nothing.
  const GameObject& constRoot = root;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(root.FindChild(c.path), c.expected);
    EXPECT_EQ(constRoot.FindChild(c.path), c.expected);
  }
  // Checked at compile time: a const caller must not get a pointer through which it could change
  // the child.
  static_assert(std::is_same_v<decltype(constRoot.FindChild("")), const GameObject*>);
  static_assert(std::is_same_v<decltype(root.FindChild("")), GameObject*>);
}

TEST(Scenes, AdditiveLoadCompletesOnALaterFrameAndTagsObjectsWithTheirScene) {
  World world;
  world.RegisterScene("Menu", [](World& w) { w.CreateObject("MenuRoot"); });
  world.RegisterScene("Game", [](World& w) { w.CreateObject("GameRoot"); });
  world.LoadScene("Menu");
  auto op = world.LoadSceneAdditiveAsync("Game");
  // The scene is registered and requested, but the load finishes in the step, so callers have to
  // wait for isDone.
  EXPECT_FALSE(op->isDone);
  world.Step(kFrame);
  EXPECT_TRUE(op->isDone);
  // An additive load leaves the active scene as it was; the new objects carry the name of the
  // scene whose builder made them.
  EXPECT_EQ(world.activeSceneName(), "Menu");
  EXPECT_EQ(world.Find("GameRoot")->scene(), "Game");
  EXPECT_EQ(world.Find("MenuRoot")->scene(), "Menu");
}

TEST(RandomSource, RangesHaveTheirBoundsAndASeedRepeats) {
  Random r(42), again(42);
  bool sawLow = false, sawHigh = false;
  for (int i = 0; i < 10000; ++i) {
    // For whole numbers the upper bound is excluded, so Range(0, 2) gives 0 or 1. The float
    // version below may return its upper bound.
    const int v = r.Range(0, 2);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 2);
    sawLow |= v == 0;
    sawHigh |= v == 1;
    const float f = r.Range(0.9f, 1.1f);
    ASSERT_GE(f, 0.9f);
    ASSERT_LE(f, 1.1f);
  }
  EXPECT_TRUE(sawLow && sawHigh);
  // An empty range returns its lower bound.
  EXPECT_EQ(r.Range(5, 5), 5);
  Random a(7), b(7);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a.Next(), b.Next());
  (void)again;
}

}  // namespace
}  // namespace zf

namespace zf {
namespace {

struct Base : Component {};
struct DerivedA : Base {};
struct DerivedB : Base {};

TEST(TypeQueries, FindDerivedTypesInCreationOrderAndSurviveATypeDyingOut) {
  World world;
  GameObject& a = world.CreateObject("A");
  GameObject& b = world.CreateObject("B");
  GameObject& c = world.CreateObject("C");
  // The sibling types are created in mixed order, B then A then B, so a result grouped by type
  // would differ from the creation order expected below.
  auto& first = a.AddComponent<DerivedB>();
  auto& second = b.AddComponent<DerivedA>();
  c.AddComponent<DerivedB>();
  c.SetActive(false);
  auto active = world.FindObjectsOfType<Base>();
  ASSERT_EQ(active.size(), 2u);
  EXPECT_EQ(active[0], &first);
  EXPECT_EQ(active[1], &second);
  EXPECT_EQ(world.FindObjectsOfType<Base>(true).size(), 3u);
  EXPECT_EQ(world.FindObjectOfType<Base>(), &first);
  EXPECT_EQ(world.FindObjectsOfType<DerivedA>().size(), 1u);

  // Every DerivedA dies; a new one made later is still found.
  world.Destroy(&b);
  // The flush leaves no DerivedA at all. The type must still be known as a kind of Base
  // afterwards, or the one made below would be missed.
  world.Step(1.0 / 60);
  EXPECT_TRUE(world.FindObjectsOfType<DerivedA>().empty());
  EXPECT_EQ(world.FindObjectsOfType<Base>().size(), 1u);
  auto& again = world.CreateObject("D").AddComponent<DerivedA>();
  EXPECT_EQ(world.FindObjectOfType<DerivedA>(), &again);
  // The first DerivedB and the new DerivedA; the DerivedB on C is inactive and not counted.
  EXPECT_EQ(world.FindObjectsOfType<Base>().size(), 2u);
}

TEST(TypeQueries, AnExactTypeVisitGoesInCreationOrderThroughOneWorldAndItsAdditions) {
  World world;
  World other;
  std::vector<const Component*> seen;
  // Clears the list first, so each call shows one visit by itself.
  auto visitAll = [&](bool includeInactive) {
    seen.clear();
    world.ForEachComponentOfExactType<DerivedA>([&](DerivedA& c) { seen.push_back(&c); }, includeInactive);
  };
  visitAll(true);
  EXPECT_TRUE(seen.empty()) << "no component of the type yet";

  auto& first = world.CreateObject("A").AddComponent<DerivedA>();
  world.CreateObject("B").AddComponent<DerivedB>();  // a sibling type is not visited
  world.CreateObject("Base").AddComponent<Base>();   // nor the base
  GameObject& hidden = world.CreateObject("C");
  auto& off = hidden.AddComponent<DerivedA>();
  hidden.SetActive(false);
  other.CreateObject("Elsewhere").AddComponent<DerivedA>();  // another world's
  GameObject& doomed = world.CreateObject("D");
  auto& last = doomed.AddComponent<DerivedA>();

  visitAll(false);
  EXPECT_EQ(seen, (std::vector<const Component*>{&first, &last}));
  visitAll(true);
  EXPECT_EQ(seen, (std::vector<const Component*>{&first, &off, &last}));

  // Destroyed ones are left out at once; ones added during the visit are visited after the rest.
  world.Destroy(&doomed);
  seen.clear();
  const DerivedA* added = nullptr;
  world.ForEachComponentOfExactType<DerivedA>([&](DerivedA& c) {
    seen.push_back(&c);
    // Adds on the first visit only; otherwise each new component would add 40 more and the visit
    // would not end.
    if (!added)
      for (int i = 0; i < 40; ++i)  // enough to move the list in memory
        added = &world.CreateObject("New").AddComponent<DerivedA>();
  });
  // The first one plus the 40 added. The inactive one is left out by default and the doomed one
  // was destroyed. An assertion, because front and back need a list that is not empty.
  ASSERT_EQ(seen.size(), 41u);
  EXPECT_EQ(seen.front(), &first);
  EXPECT_EQ(seen.back(), added);
}

class Waiter : public Component {
 public:
  bool done = false;
  bool finished = false;
  // Takes the pointer by value, so the coroutine's frame owns a copy that lasts as long as the
  // frame.
  Routine WaitForDone(std::shared_ptr<int> token) {
    // Named first: see WaitUntil.
    auto ready = WaitUntil([token, this] { return done && *token == 7; });
    co_await ready;
    finished = true;
  }
};

TEST(Routines, APredicateKeepsWhatItCapturesUntilTheRoutineEnds) {
  World world;
  auto& w = world.CreateObject("W").AddComponent<Waiter>();
  auto token = std::make_shared<int>(7);
  w.StartRoutine(w.WaitForDone(token));
  // The third is the test's own. The routine has already run to its wait, so the predicate exists
  // by now.
  EXPECT_EQ(token.use_count(), 3) << "the frame's parameter and the waiting predicate hold copies";
  // A frame with the condition still false: the predicate is asked and must keep its captures for
  // the next time.
  world.Step(1.0 / 60);
  w.done = true;
  world.Step(1.0 / 60);
  EXPECT_TRUE(w.finished);
  EXPECT_EQ(token.use_count(), 1) << "the routine's frame released its copy";
}

}  // namespace
}  // namespace zf
