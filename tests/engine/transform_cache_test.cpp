// The cached world values of transforms must always equal a fresh computation from the local
// values, whatever was written, reparented or destroyed in between.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/engine.h"

namespace zf {
namespace {

// World values computed from scratch in double precision, matrix by matrix from the root,
// with nothing cached.
glm::dmat4 LocalMatrix(const Transform& t) {
  return glm::translate(glm::dmat4(1.0), glm::dvec3(t.localPosition.value())) *
         glm::mat4_cast(glm::dquat(t.localRotation.value())) *
         glm::scale(glm::dmat4(1.0), glm::dvec3(t.localScale.value()));
}
glm::dmat4 FreshMatrix(const GameObject& o) {
  const glm::dmat4 local = LocalMatrix(o.transform());
  return o.parent() ? FreshMatrix(*o.parent()) * local : local;
}
glm::dquat FreshRotation(const GameObject& o) {
  const glm::dquat local(o.transform().localRotation.value());
  return o.parent() ? FreshRotation(*o.parent()) * local : local;
}

int Depth(const GameObject& o) { return o.parent() ? 1 + Depth(*o.parent()) : 1; }

// The float composition rounds at every level: the allowance grows with the size of the
// numbers the chain multiplies (its matrix's entries) and with its depth.
double Allowance(const GameObject& o) {
  const glm::dmat4 m = FreshMatrix(o);
  double size = 1.0;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r) size += std::abs(m[c][r]);
  return 4e-7 * size * Depth(o);
}

void ExpectNearVector(const glm::dvec3& expected, const Vector3& actual, double allowance, const char* what) {
  SCOPED_TRACE(what);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], allowance);
}

// The cache must equal a fresh computation (to rounding), whatever was written in between.
void ExpectFresh(const GameObject& o) {
  SCOPED_TRACE(o.name);
  const Transform& t = o.transform();
  const glm::dmat4 m = FreshMatrix(o);
  const double allowance = Allowance(o);
  ExpectNearVector(glm::dvec3(m[3]), t.position(), allowance, "position");
  const glm::mat4 cached = t.LocalToWorld();
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(cached[c][r], m[c][r], allowance) << "matrix " << c << "," << r;
  const glm::dquat q = FreshRotation(o);
  const Quaternion rotation = t.rotation();
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(rotation[i], q[i], 4e-7 * Depth(o)) << "rotation " << i;
  // Points and directions through the cached values.
  const glm::dvec3 point(0.5, -1.25, 2.0);
  ExpectNearVector(glm::dvec3(m * glm::dvec4(point, 1.0)), t.TransformPoint(Vector3(point)), allowance, "point");
  const glm::dvec3 direction = q * glm::dvec3(0.6, 0.0, -0.8);
  const double turnAllowance = 1e-6 + 8e-7 * Depth(o);
  ExpectNearVector(direction, t.TransformDirection({0.6f, 0.0f, -0.8f}), turnAllowance, "direction");
  ExpectNearVector({0.6, 0.0, -0.8}, t.InverseTransformDirection(Vector3(direction)), turnAllowance,
                   "inverse direction");
  // Back from the world: a point the transform maps to comes back to one that maps to it
  // again. A zero scale has no inverse; the answer must still be a number.
  const Vector3 image = t.TransformPoint(Vector3(point));
  const Vector3 back = t.InverseTransformPoint(image);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(back[i]));
  if (std::abs(glm::determinant(glm::dmat3(m))) > 1e-6) {
    const glm::dvec3 again(m * glm::dvec4(glm::dvec3(back), 1.0));
    ExpectNearVector(glm::dvec3(image), Vector3(again), 50 * allowance, "inverse point");
  }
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
      case 2: {  // uniform, non-uniform (a sheared subtree where a rotation is below) or flat
        const float k = rng.Range(0.5f, 2.0f);
        const Vector3 scales[] = {Vector3(k), {k, 1.0f, 0.5f}, {1.0f, 1.0f, 1.0f}, {k, 0.0f, k}, Vector3(0.0f)};
        o.transform().localScale = scales[rng.Range(0, 5)];
        break;
      }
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

// The renderer and the physics statics skip work while matrixVersion() stays the same, so it
// must change exactly when a local value of the transform or an ancestor changed bits, or a
// parent changed, and never otherwise.
TEST(TransformCache, MatrixVersionChangesExactlyWhenTheChainChanged) {
  World world;
  std::vector<GameObject*> objects;
  Random rng(11);
  for (int i = 0; i < 16; ++i) {
    GameObject* parent = i > 0 && rng.Range(0, 4) != 0 ? objects[rng.Range(0, i)] : nullptr;
    objects.push_back(&world.CreateObject("O" + std::to_string(i), parent));
  }
  struct Seen {
    uint64_t version;
    glm::mat4 matrix;
    bool changedSince = false;
  };
  std::vector<Seen> seen;
  for (GameObject* o : objects) seen.push_back({o->transform().matrixVersion(), o->transform().LocalToWorld()});
  auto indexOf = [&](const GameObject* o) {
    return static_cast<size_t>(std::find(objects.begin(), objects.end(), o) - objects.begin());
  };
  auto markSubtree = [&](GameObject& o) {
    o.VisitDepthFirst(true, [&](GameObject& d) {
      seen[indexOf(&d)].changedSince = true;
      return false;
    });
  };
  for (int step = 0; step < 4000; ++step) {
    GameObject& o = *objects[rng.Range(0, static_cast<int>(objects.size()))];
    Transform& t = o.transform();
    const Vector3 position = t.localPosition, scale = t.localScale;
    const Quaternion rotation = t.localRotation;
    const GameObject* parent = o.parent();
    switch (rng.Range(0, 5)) {
      case 0:
        t.localPosition = {rng.Range(-3.0f, 3.0f), 0.0f, 1.0f};
        break;
      case 1:
        t.localRotation = math::YawRotation(rng.Range(-90.0f, 90.0f));
        break;
      case 2:
        t.localScale = Vector3(rng.Range(0, 2) == 0 ? 1.0f : 2.0f, 1.0f, 1.0f);
        break;
      case 3:  // the same values again
        t.localPosition = position;
        t.localRotation = rotation;
        t.localScale = scale;
        break;
      default: {
        GameObject* newParent = objects[rng.Range(0, static_cast<int>(objects.size()))];
        if (rng.Range(0, 4) == 0) newParent = nullptr;
        const bool stays = rng.Range(0, 2) == 0;
        o.SetParent(newParent, stays);  // cycles are refused
        break;
      }
    }
    auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    if (!same(position, t.localPosition.value()) || !same(rotation, t.localRotation.value()) ||
        !same(scale, t.localScale.value()) || parent != o.parent())
      markSubtree(o);
    // Now and then (so writes also come in runs) every object is read and checked.
    if (rng.Range(0, 3) != 0) continue;
    for (size_t i = 0; i < objects.size(); ++i) {
      SCOPED_TRACE(objects[i]->name);
      const uint64_t version = objects[i]->transform().matrixVersion();
      const glm::mat4 matrix = objects[i]->transform().LocalToWorld();
      EXPECT_EQ(version != seen[i].version, seen[i].changedSince);
      if (version == seen[i].version) {
        EXPECT_EQ(std::memcmp(&matrix, &seen[i].matrix, sizeof matrix), 0);
      }
      seen[i] = {version, matrix};
    }
  }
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
