// Bullet's own compiled code (the shared libraries on the desktop) calls the game's float math
// (engine/float_math.h), not the C library's: a rigid body's damping, powf inside
// libBulletDynamics, gives the game's result where libm's powf gives another.
#include <btBulletDynamicsCommon.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "engine/float_math.h"

namespace zf {
namespace {

bool SameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(BulletFloatMath, BulletsDampingUsesTheGamesPow) {
  void* libm = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(libm, nullptr) << dlerror();
  auto* libm_powf = reinterpret_cast<float (*)(float, float)>(dlsym(libm, "powf"));
  ASSERT_NE(libm_powf, nullptr);

  btSphereShape shape(0.1f);
  btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &shape);
  btRigidBody body(info);
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<float> damping(0.0f, 0.9f), step(0.001f, 0.05f);
  int compared = 0;
  for (int i = 0; i < 200000 && compared < 20; ++i) {
    const float d = damping(rng), dt = step(rng);
    const float ours = fmath::Pow(1.0f - d, dt);
    if (SameFloat(ours, libm_powf(1.0f - d, dt))) continue;  // only where the two tell apart
    ++compared;
    body.setDamping(d, 0.0f);
    body.setLinearVelocity(btVector3(1.0f, 0.0f, 0.0f));
    body.applyDamping(dt);  // m_linearVelocity *= btPow(1 - d, dt), inside the library
    EXPECT_TRUE(SameFloat(body.getLinearVelocity().x(), ours))
        << "(1 - " << d << ")^" << dt << ": Bullet " << body.getLinearVelocity().x() << ", the game's " << ours;
  }
  dlclose(libm);
  if (compared == 0) GTEST_SKIP() << "libm's powf gives the game's results on the sample";
}

}  // namespace
}  // namespace zf
