// GetComponent remembers its answers per type; every change of an object's components must
// show in the next answer, found or not.

#include <gtest/gtest.h>

#include "engine/engine.h"

namespace zf {
namespace {

class IHits {
 public:
  virtual ~IHits() = default;
  virtual int hits() const = 0;
};
class Base : public Component {};
class Derived : public Base, public IHits {
 public:
  int hits() const override { return 1; }
};
class Other : public Component {};

constexpr double kFrame = 1.0 / 60.0;

TEST(ComponentLookup, AnswersFollowAddsAndDestroysOfEveryKind) {
  World world;
  GameObject& o = world.CreateObject("O");
  // Misses are remembered too, and forgotten when a component arrives.
  EXPECT_EQ(o.GetComponent<Base>(), nullptr);
  EXPECT_EQ(o.GetComponent<IHits>(), nullptr);
  Derived& d = o.AddComponent<Derived>();
  EXPECT_EQ(o.GetComponent<Base>(), &d);
  EXPECT_EQ(o.GetComponent<Derived>(), &d);
  EXPECT_EQ(o.GetComponent<IHits>(), &d);
  EXPECT_EQ(o.GetComponent<Other>(), nullptr);

  // A second one of the kind: the first still answers; destroying it hands over at once.
  Derived& second = o.AddComponent<Derived>();
  EXPECT_EQ(o.GetComponent<Base>(), &d);
  world.Destroy(&d);
  EXPECT_EQ(o.GetComponent<Base>(), &second);
  world.Step(kFrame);  // the destroyed one is freed
  EXPECT_EQ(o.GetComponent<IHits>(), &second);
  EXPECT_EQ(o.components().size(), 1u);

  world.Destroy(&second);
  EXPECT_EQ(o.GetComponent<Base>(), nullptr);
  world.Step(kFrame);
  EXPECT_EQ(o.GetComponent<IHits>(), nullptr);
  Other& other = o.AddComponent<Other>();
  EXPECT_EQ(o.GetComponent<Other>(), &other);
}

TEST(ComponentLookup, ADestroyedObjectAnswersNothingAndItsParentsAndChildrenStillFind) {
  World world;
  GameObject& parent = world.CreateObject("Parent");
  GameObject& child = world.CreateObject("Child", &parent);
  Base& top = parent.AddComponent<Base>();
  Derived& low = child.AddComponent<Derived>();
  EXPECT_EQ(child.GetComponentInParent<Base>(), &low);
  EXPECT_EQ(parent.GetComponentInChildren<IHits>(), &low);
  world.Destroy(&child);
  EXPECT_EQ(child.GetComponent<Derived>(), nullptr);
  EXPECT_EQ(parent.GetComponentInChildren<IHits>(), nullptr);
  EXPECT_EQ(parent.GetComponent<Base>(), &top);
}

}  // namespace
}  // namespace zf
