#pragma once
// Builders of tiny physics scenes: the least world each behaviour needs.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/physics.h"
#include "runtime/physics/bullet_physics_world.h"

namespace zf::testing {

/// Records every contact its object receives; `onHit` runs inside the delivery.
class ContactLog : public Component {
 public:
  std::vector<Collision> hits;
  std::function<void(const Collision&)> onHit;

  int Count(const std::string& otherName) const {
    int n = 0;
    for (const Collision& c : hits) n += c.otherName == otherName;
    return n;
  }

 protected:
  void OnCollisionEnter(const Collision& c) override {
    hits.push_back(c);
    if (onHit) onHit(c);
  }
};

struct BallDef {
  Vector3 position{0.0f, 1.0f, 0.0f};
  float radius = 0.22f;
  float mass = 0.45f;
  float bounciness = 0.6f;
  float friction = 0.5f;
  float drag = 0.0f;
  bool continuous = true;
  bool useGravity = true;
  int layer = 0;
};

class PhysicsTest : public ::testing::Test {
 public:
  PhysicsTest() { world.services().physics = &physics; }

  // Declared before the world: the world's objects unregister from it as the world goes.
  BulletPhysicsWorld physics;
  World world;

  /// An object built inactive, so that its components register once, fully configured.
  template <class Configure>
  GameObject& Build(const std::string& name, const Vector3& position, Configure configure) {
    GameObject& o = world.CreateObject(name);
    o.SetActive(false);
    o.transform().SetPosition(position);
    configure(o);
    o.SetActive(true);
    return o;
  }

  GameObject& Ground(float height = 0.0f, float bounciness = 0.0f) {
    return Build("Ground", {0.0f, height, 0.0f}, [&](GameObject& o) {
      o.AddComponent<GroundCollider>().bounciness = bounciness;
      o.AddComponent<ContactLog>();
    });
  }

  GameObject& Box(const std::string& name, const Vector3& position, const Vector3& size, float yawDeg = 0.0f) {
    return Build(name, position, [&](GameObject& o) {
      o.transform().SetRotation(math::YawRotation(yawDeg));
      o.AddComponent<BoxCollider>().size = size;
      o.AddComponent<ContactLog>();
    });
  }

  /// A vertical capsule standing on the ground at (x, z).
  GameObject& Post(const std::string& name, float x, float z, float radius, float height) {
    return Build(name, {x, 0.5f * height, z}, [&](GameObject& o) {
      auto& c = o.AddComponent<CapsuleCollider>();
      c.radius = radius;
      c.height = height;
    });
  }

  GameObject& Ball(const BallDef& def = {}) {
    return Build("Ball", def.position, [&](GameObject& o) {
      o.layer = def.layer;
      auto& c = o.AddComponent<SphereCollider>();
      c.radius = def.radius;
      c.bounciness = def.bounciness;
      c.friction = def.friction;
      auto& rb = o.AddComponent<Rigidbody>();
      rb.mass = def.mass;
      rb.drag = def.drag;
      rb.continuous = def.continuous;
      rb.useGravity = def.useGravity;
      o.AddComponent<ContactLog>();
    });
  }

  GameObject& Avatar(const std::string& name, const Vector3& position, float radius = 0.4f, float height = 1.8f) {
    return Build(name, position, [&](GameObject& o) {
      auto& m = o.AddComponent<CharacterMover>();
      m.radius = radius;
      m.height = height;
      m.center = {0.0f, 0.5f * height, 0.0f};
    });
  }

  /// Steps the physics directly `count` times at `dt`.
  void Steps(int count, float dt = 0.02f) {
    for (int i = 0; i < count; ++i) physics.Step(dt);
  }
};

inline Rigidbody& BodyOf(GameObject& o) { return *o.GetComponent<Rigidbody>(); }
inline ContactLog& LogOf(GameObject& o) { return *o.GetComponent<ContactLog>(); }
inline CharacterMover& MoverOf(GameObject& o) { return *o.GetComponent<CharacterMover>(); }

}  // namespace zf::testing
