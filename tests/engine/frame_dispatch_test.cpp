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
    std::vector<Actor*> duringPass, kept;
    for (size_t i = 0; i < live.size(); ++i) {
      if (i % 2 != static_cast<size_t>(round % 2))
        kept.push_back(live[i]);
      else if (i % 4 < 2)
        world.Destroy(&live[i]->gameObject());
      else
        duringPass.push_back(live[i]);
    }
    kept[0]->onUpdate = [&world, duringPass] {
      for (Actor* victim : duringPass) world.Destroy(victim);
    };
    world.Step(kFrame);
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

TEST(FrameDispatch, AComponentTakenOffTheUpdatesComesBackWhenPutBackOn) {
  struct Case {
    const char* what;
    std::function<void(Scene&)> act;  // run by a's Update, once b has left the updates
    Log thisFrame;
    Log nextFrame;
  };
  const std::vector<Case> cases = {
      {"left off", [](Scene&) {}, {"a.U", "c.U", "a.L", "b.L", "c.L"}, {"a.U", "c.U", "a.L", "b.L", "c.L"}},
      {"put back on by an earlier component",
       [](Scene& s) { s.b->SetUpdating(true); },
       {"a.U", "c.U", "a.L", "b.L", "c.L"},
       {"a.U", "b.U", "c.U", "a.L", "b.L", "c.L"}},
      {"put back on while disabled: called once enabled",
       [](Scene& s) {
         s.b->SetEnabled(false);
         s.b->SetUpdating(true);
         s.c->onLateUpdate = [b = s.b] { b->SetEnabled(true); };
       },
       {"a.U", "c.U", "a.L", "c.L"},
       {"a.U", "b.U", "c.U", "a.L", "b.L", "c.L"}},
  };
  for (const Case& k : cases) {
    Scene s;
    s.b->onUpdate = [&] { s.b->SetUpdating(false); };
    EXPECT_EQ(s.Frame(), (Log{"a.U", "b.U", "c.U", "a.L", "b.L", "c.L"})) << k.what;
    EXPECT_EQ(s.Frame(), (Log{"a.U", "c.U", "a.L", "b.L", "c.L"})) << k.what << ": left when reached";
    s.a->onUpdate = [&] { k.act(s); };
    EXPECT_EQ(s.Frame(), k.thisFrame) << k.what;
    EXPECT_EQ(s.Frame(), k.nextFrame) << k.what;
  }

  // Off and on again before the pass reaches it: it never left, so it runs this frame.
  Scene s;
  s.a->onUpdate = [&] {
    s.b->SetUpdating(false);
    s.b->SetUpdating(true);
  };
  EXPECT_EQ(s.Frame(), (Log{"a.U", "b.U", "c.U", "a.L", "b.L", "c.L"}));
  // Off by an earlier component: it leaves when the pass reaches it.
  s.a->onUpdate = [&] { s.b->SetUpdating(false); };
  EXPECT_EQ(s.Frame(), (Log{"a.U", "c.U", "a.L", "b.L", "c.L"}));
}

TEST(WeakReferences, FollowTheirTargetThroughSlotGrowthDestructionAndReuse) {
  Log log;
  World world;
  // Far more objects than one chunk of slots: the references taken first must still read
  // their targets after the slots grew.
  std::vector<GameObject*> objects;
  std::vector<ObjectRef> objectRefs;
  std::vector<Ref<Actor>> actorRefs;
  for (int i = 0; i < 1200; ++i) {
    GameObject& o = world.CreateObject("O" + std::to_string(i));
    objects.push_back(&o);
    objectRefs.emplace_back(o);
    actorRefs.emplace_back(o.AddComponent<Actor>(log, "x"));
  }
  for (size_t i = 0; i < objects.size(); ++i) {
    ASSERT_EQ(objectRefs[i].get(), objects[i]) << i;
    ASSERT_EQ(actorRefs[i].get(), objects[i]->GetComponent<Actor>()) << i;
    ASSERT_EQ(world.GetObject(objects[i]->handle()), objects[i]) << i;
  }

  // Destroyed three ways: the object, the component alone, a parent of the object.
  GameObject& parent = world.CreateObject("Parent");
  objects[7]->SetParent(&parent);
  world.Destroy(objects[3]);
  world.Destroy(objects[5]->GetComponent<Actor>());
  world.Destroy(&parent);
  for (size_t i : {3u, 7u}) {
    EXPECT_FALSE(objectRefs[i]) << i << ": none at once, before the frame ends";
    EXPECT_FALSE(actorRefs[i]) << i;
  }
  EXPECT_TRUE(objectRefs[5]) << "destroying a component leaves its object";
  EXPECT_FALSE(actorRefs[5]);
  EXPECT_EQ(world.GetObject(objects[3]->handle()), nullptr);
  const Ref<Actor> stale = actorRefs[5];
  EXPECT_TRUE(stale == actorRefs[5]) << "copies of a reference stay equal after its target died";

  world.Step(kFrame);
  // The freed slots are reused by new objects and components; the old references still read
  // none, and references to the new ones differ from them.
  std::vector<Ref<Actor>> fresh;
  for (int i = 0; i < 4; ++i) fresh.emplace_back(world.CreateObject("New").AddComponent<Actor>(log, "n"));
  for (size_t i : {3u, 5u, 7u}) {
    EXPECT_FALSE(actorRefs[i]) << i;
    for (const Ref<Actor>& f : fresh) EXPECT_FALSE(f == actorRefs[i]) << i;
  }
  EXPECT_FALSE(objectRefs[3]);
  EXPECT_FALSE(objectRefs[7]);
  for (const Ref<Actor>& f : fresh) EXPECT_TRUE(f);
  EXPECT_EQ(world.GetComponentByHandle(Handle{}), nullptr);
  EXPECT_FALSE(Ref<Actor>()) << "a default reference names nothing";
  EXPECT_TRUE(Ref<Actor>() == Ref<Actor>(nullptr));
  EXPECT_EQ(world.componentCount(), 1200u - 3u + 4u);
}

}  // namespace
}  // namespace zf
