// The frame's per-entry-point lists: who is called, in which order, when the world changes
// in the middle of a pass.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace zf {
namespace {

constexpr double kFrame = 1.0 / 60.0;

// Logs its Update and LateUpdate calls as "id.U" / "id.L" and runs an optional action in them.
class Actor : public Component {
 public:
  Actor(std::vector<std::string>& log, std::string id) : log(log), id(std::move(id)) {}
  std::vector<std::string>& log;
  std::string id;
  std::function<void()> onUpdate;
  std::function<void()> onLateUpdate;

 protected:
  void Start() override { log.push_back(id + ".S"); }
  void Update() override {
    log.push_back(id + ".U");
    if (auto act = std::exchange(onUpdate, nullptr)) act();
  }
  void LateUpdate() override {
    log.push_back(id + ".L");
    if (auto act = std::exchange(onLateUpdate, nullptr)) act();
  }
};

using Log = std::vector<std::string>;

struct Scene {
  Log log;
  World world;
  Actor* a = nullptr;
  Actor* b = nullptr;
  Actor* c = nullptr;
  Scene() {
    a = &world.CreateObject("A").AddComponent<Actor>(log, "a");
    b = &world.CreateObject("B").AddComponent<Actor>(log, "b");
    c = &world.CreateObject("C").AddComponent<Actor>(log, "c");
    world.Step(kFrame);
    log.clear();
  }
  Log Frame() {
    log.clear();
    world.Step(kFrame);
    return log;
  }
};

TEST(FrameDispatch, AComponentChangedDuringAPassIsCalledOrNotAsItsStateSays) {
  struct Case {
    const char* what;
    std::function<void(Scene&)> act;  // run by a's Update on b
    Log thisFrame;
    Log nextFrame;
  };
  const std::vector<Case> cases = {
      {"b's object destroyed",
       [](Scene& s) { s.world.Destroy(&s.b->gameObject()); },
       {"a.U", "c.U", "a.L", "c.L"},
       {"a.U", "c.U", "a.L", "c.L"}},
      {"b destroyed",
       [](Scene& s) { s.world.Destroy(s.b); },
       {"a.U", "c.U", "a.L", "c.L"},
       {"a.U", "c.U", "a.L", "c.L"}},
      {"b disabled",
       [](Scene& s) { s.b->SetEnabled(false); },
       {"a.U", "c.U", "a.L", "c.L"},
       {"a.U", "c.U", "a.L", "c.L"}},
      {"b's object deactivated",
       [](Scene& s) { s.b->gameObject().SetActive(false); },
       {"a.U", "c.U", "a.L", "c.L"},
       {"a.U", "c.U", "a.L", "c.L"}},
      {"b disabled and enabled again",
       [](Scene& s) {
         s.b->SetEnabled(false);
         s.b->SetEnabled(true);
       },
       {"a.U", "b.U", "c.U", "a.L", "b.L", "c.L"},
       {"a.U", "b.U", "c.U", "a.L", "b.L", "c.L"}},
      {"b's object switched off and on",
       [](Scene& s) {
         s.b->gameObject().SetActive(false);
         s.b->gameObject().SetActive(true);
       },
       {"a.U", "b.U", "c.U", "a.L", "b.L", "c.L"},
       {"a.U", "b.U", "c.U", "a.L", "b.L", "c.L"}},
      {"b disabled, enabled again by a later LateUpdate",
       [](Scene& s) {
         s.b->SetEnabled(false);
         s.c->onLateUpdate = [b = s.b] { b->SetEnabled(true); };
       },
       {"a.U", "c.U", "a.L", "c.L"},
       {"a.U", "b.U", "c.U", "a.L", "b.L", "c.L"}},
  };
  for (const Case& k : cases) {
    Scene s;
    s.a->onUpdate = [&] { k.act(s); };
    EXPECT_EQ(s.Frame(), k.thisFrame) << k.what;
    EXPECT_EQ(s.Frame(), k.nextFrame) << k.what;
    EXPECT_EQ(s.Frame(), k.nextFrame) << k.what << ", a frame later";
  }
}

TEST(FrameDispatch, ALaterComponentChangingAnEarlierOneKeepsWhatAlreadyRan) {
  Scene s;
  s.c->onUpdate = [&] { s.world.Destroy(&s.a->gameObject()); };
  EXPECT_EQ(s.Frame(), (Log{"a.U", "b.U", "c.U", "b.L", "c.L"}));
  EXPECT_EQ(s.Frame(), (Log{"b.U", "c.U", "b.L", "c.L"}));

  s.b->onLateUpdate = [&] { s.c->SetEnabled(false); };
  EXPECT_EQ(s.Frame(), (Log{"b.U", "c.U", "b.L"}));
  EXPECT_EQ(s.Frame(), (Log{"b.U", "b.L"}));
}

TEST(FrameDispatch, AComponentAddedDuringAPassStartsNextFrameInCreationOrder) {
  Scene s;
  Actor* added = nullptr;
  // Added to the first object, but created last: it runs after every older component.
  s.b->onUpdate = [&] { added = &s.a->gameObject().AddComponent<Actor>(s.log, "n"); };
  EXPECT_EQ(s.Frame(), (Log{"a.U", "b.U", "c.U", "a.L", "b.L", "c.L"}));
  EXPECT_EQ(s.Frame(), (Log{"n.S", "a.U", "b.U", "c.U", "n.U", "a.L", "b.L", "c.L", "n.L"}));
  ASSERT_NE(added, nullptr);

  // An object made active during LateUpdate starts on the next frame, in its place.
  s.b->gameObject().SetActive(false);
  s.Frame();
  s.c->onLateUpdate = [&] { s.b->gameObject().SetActive(true); };
  EXPECT_EQ(s.Frame(), (Log{"a.U", "c.U", "n.U", "a.L", "c.L", "n.L"}));
  EXPECT_EQ(s.Frame(), (Log{"a.U", "b.U", "c.U", "n.U", "a.L", "b.L", "c.L", "n.L"}));
}

TEST(FrameDispatch, FreedComponentsLeaveTheListsAndTheirSlotsServeNewOnes) {
  // Many rounds of destroy and create: the freed components' memory and slots are reused, and
  // every frame calls exactly the live ones (a list keeping a freed entry would call into freed
  // memory, which ASan reports).
  Log log;
  World world;
  std::vector<Actor*> live;
  for (int i = 0; i < 8; ++i) live.push_back(&world.CreateObject("O").AddComponent<Actor>(log, "x"));
  world.Step(kFrame);
  for (int round = 0; round < 50; ++round) {
    // Destroy every other one, half of them before the frame and half during its pass, by
    // one that stays.
    std::vector<Actor*> duringPass;
    for (size_t i = round % 2; i < live.size(); i += 2) {
      if (i % 4 < 2)
        world.Destroy(&live[i]->gameObject());
      else
        duringPass.push_back(live[i]);
    }
    live[(round + 1) % 2]->onUpdate = [&world, duringPass] {
      for (Actor* victim : duringPass) world.Destroy(victim);
    };
    world.Step(kFrame);
    std::vector<Actor*> kept;
    for (Actor* a : live)
      if (!a->isDestroyed()) kept.push_back(a);
    while (kept.size() < 8) kept.push_back(&world.CreateObject("O").AddComponent<Actor>(log, "x"));
    live = kept;
    world.Step(kFrame);  // the new ones start
    log.clear();
    world.Step(kFrame);
    EXPECT_EQ(std::count(log.begin(), log.end(), "x.U"), 8) << "round " << round;
    EXPECT_EQ(std::count(log.begin(), log.end(), "x.L"), 8) << "round " << round;
  }
  EXPECT_EQ(world.componentCount(), 8u);
}

}  // namespace
}  // namespace zf
