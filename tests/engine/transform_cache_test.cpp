// The cached world values of transforms must always equal a fresh computation from the local
// values, whatever was written, reparented or destroyed in between.

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/engine.h"

namespace zf {
namespace {

// World values computed from scratch, level by level, with nothing cached.
Vector3 FreshPoint(const GameObject* o, Vector3 v) {
  for (; o; o = o->parent()) {
    const Transform& t = o->transform();
    const bool plain =
        t.localPosition == Vector3(0.0f) && t.localRotation == Quaternion(1, 0, 0, 0) && t.localScale == Vector3(1.0f);
    if (!plain) v = t.localPosition.value() + t.localRotation.value() * (t.localScale.value() * v);
  }
  return v;
}
Vector3 FreshPosition(const GameObject& o) { return FreshPoint(o.parent(), o.transform().localPosition); }
Quaternion FreshRotation(const GameObject& o) {
  const Quaternion local = o.transform().localRotation;
  return o.parent() ? FreshRotation(*o.parent()) * local : local;
}
glm::mat4 FreshMatrix(const GameObject& o) {
  const Transform& t = o.transform();
  const glm::mat4 local = glm::translate(glm::mat4(1.0f), t.localPosition.value()) *
                          glm::mat4_cast(t.localRotation.value()) * glm::scale(glm::mat4(1.0f), t.localScale.value());
  return o.parent() ? FreshMatrix(*o.parent()) * local : local;
}

// Bit for bit: the cache must not change how the values round.
void ExpectFresh(const GameObject& o) {
  SCOPED_TRACE(o.name);
  EXPECT_EQ(o.transform().position(), FreshPosition(o));
  EXPECT_EQ(o.transform().rotation(), FreshRotation(o));
  EXPECT_EQ(o.transform().LocalToWorld(), FreshMatrix(o));
}

struct Chain {
  World world;
  std::vector<GameObject*> links;
  explicit Chain(int depth) {
    GameObject* parent = nullptr;
    for (int i = 0; i < depth; ++i) {
      GameObject& o = world.CreateObject("L" + std::to_string(i), parent);
      o.transform().localPosition = {1.0f, 0.5f * static_cast<float>(i % 3), 0.0f};
      o.transform().localRotation = math::YawRotation(10.0f);
      links.push_back(&o);
      parent = &o;
    }
  }
};

TEST(TransformCache, ChildFollowsEveryKindOfWriteToAnAncestor) {
  struct Case {
    const char* what;
    void (*write)(Transform& grandparent);
  } cases[] = {
      {"local position",
       [](Transform& t) {
         t.localPosition = {5, 0, -3};
       }},
      {"local rotation", [](Transform& t) { t.localRotation = math::YawRotation(90); }},
      {"local scale", [](Transform& t) { t.localScale = Vector3(2.0f); }},
      {"world position",
       [](Transform& t) {
         t.SetPosition({-7, 1, 2});
       }},
      {"world rotation", [](Transform& t) { t.SetRotation(math::Euler(20, 45, 0)); }},
      {"translate",
       [](Transform& t) {
         t.Translate({0, 0, 4});
       }},
      {"rotate",
       [](Transform& t) {
         t.Rotate({0, 1, 0}, 30.0f, true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Chain chain(3);
    GameObject& leaf = *chain.links[2];
    const Vector3 before = leaf.transform().position();
    const glm::mat4 matrixBefore = leaf.transform().LocalToWorld();
    const uint64_t versionBefore = leaf.transform().matrixVersion();
    c.write(chain.links[0]->transform());
    EXPECT_NE(leaf.transform().position(), before);
    EXPECT_NE(leaf.transform().LocalToWorld(), matrixBefore);
    EXPECT_NE(leaf.transform().matrixVersion(), versionBefore);
    for (GameObject* o : chain.links) ExpectFresh(*o);
  }
}

TEST(TransformCache, ReparentingAndDestroyingAParentChangeTheChildsWorldValues) {
  World world;
  GameObject& a = world.CreateObject("A");
  GameObject& b = world.CreateObject("B");
  GameObject& child = world.CreateObject("Child", &a);
  a.transform().localPosition = {10, 0, 0};
  b.transform().localPosition = {0, 0, 10};
  b.transform().localRotation = math::YawRotation(90);
  child.transform().localPosition = {1, 0, 0};
  ExpectFresh(child);

  // Kept in place: the same world position under the new parent.
  child.SetParent(&b);
  EXPECT_EQ(child.parent(), &b);
  EXPECT_LT(glm::distance(child.transform().position(), Vector3(11, 0, 0)), 1e-4f);
  ExpectFresh(child);

  // Not kept: the local values now read against the new parent.
  child.SetParent(&a, false);
  ExpectFresh(child);
  child.SetParent(nullptr, false);
  EXPECT_EQ(child.transform().position(), child.transform().localPosition.value());

  // Until the flush a destroyed object still answers; its children see no parent any more.
  GameObject& grandchild = world.CreateObject("Grandchild", &b);
  grandchild.transform().localPosition = {0, 0, 3};
  ExpectFresh(grandchild);
  world.Destroy(&b);
  EXPECT_EQ(grandchild.parent(), nullptr);
  EXPECT_EQ(grandchild.transform().position(), Vector3(0, 0, 3));
  ExpectFresh(grandchild);
}

TEST(TransformCache, DeepChainIsExactAfterWritesAtAnyLevel) {
  Chain chain(200);
  ExpectFresh(*chain.links.back());
  for (int level : {199, 0, 100, 150, 1}) {
    SCOPED_TRACE(level);
    chain.links[level]->transform().localRotation = math::Euler(3.0f, static_cast<float>(level), 1.0f);
    chain.links[level]->transform().localPosition = {0.25f, -0.5f, static_cast<float>(level)};
    ExpectFresh(*chain.links.back());
    ExpectFresh(*chain.links[level]);
    ExpectFresh(*chain.links[level / 2]);
  }
}

TEST(TransformCache, RandomWritesReparentsAndReadsAgreeWithAFreshComputation) {
  World world;
  std::vector<GameObject*> objects;
  Random rng(7);
  for (int i = 0; i < 24; ++i) {
    GameObject* parent = i > 0 && rng.Range(0, 3) != 0 ? objects[rng.Range(0, i)] : nullptr;
    objects.push_back(&world.CreateObject("O" + std::to_string(i), parent));
  }
  auto any = [&]() { return objects[rng.Range(0, static_cast<int>(objects.size()))]; };
  auto value = [&]() { return rng.Range(-5.0f, 5.0f); };
  for (int step = 0; step < 3000; ++step) {
    GameObject& o = *any();
    switch (rng.Range(0, 7)) {
      case 0:
        o.transform().localPosition = {value(), value(), value()};
        break;
      case 1:
        o.transform().localRotation = math::Euler(value() * 30, value() * 30, value() * 30);
        break;
      case 2:
        o.transform().localScale = Vector3(rng.Range(0.5f, 2.0f));
        break;
      case 3:
        o.transform().SetPosition({value(), value(), value()});
        break;
      case 4:
        o.SetParent(rng.Range(0, 4) == 0 ? nullptr : any(), rng.Range(0, 2) == 0);  // cycles are refused
        break;
      default:  // reads, many in a row, so cached answers are used
        ExpectFresh(o);
        ExpectFresh(*any());
        break;
    }
  }
  for (GameObject* o : objects) ExpectFresh(*o);
}

TEST(TransformCache, ManyWritesBetweenReadsGiveTheLastValue) {
  Chain chain(4);
  Transform& root = chain.links[0]->transform();
  GameObject& leaf = *chain.links[3];
  ExpectFresh(leaf);
  for (int i = 0; i < 1000; ++i) root.localPosition = {static_cast<float>(i), 0, 0};
  ExpectFresh(leaf);
  // Writing back the same value keeps the cache, and the answers stay right.
  const uint64_t version = leaf.transform().matrixVersion();
  root.localPosition = Vector3(999, 0, 0);
  EXPECT_EQ(leaf.transform().matrixVersion(), version);
  ExpectFresh(leaf);
}

TEST(TransformCache, InactiveObjectsKeepCorrectWorldValues) {
  Chain chain(3);
  chain.links[1]->SetActive(false);
  chain.links[0]->transform().localPosition = {-4, 2, 8};
  ExpectFresh(*chain.links[2]);
  chain.links[1]->SetActive(true);
  ExpectFresh(*chain.links[2]);
}

}  // namespace
}  // namespace zf
