#include "runtime/physics/bullet_physics_world.h"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <string>
#include <utility>

#include "runtime/physics/blocker_grid.h"
#include "runtime/physics/collider_geometry.h"

namespace zf {
namespace {

using physics::ShapeDims;
using physics::ShapeType;

btVector3 ToBt(const Vector3& v) { return {v.x, v.y, v.z}; }
Vector3 ToGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion ToBt(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
Quaternion ToGlm(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

// What a Bullet collision object stands for, kept in its user index; its user pointer is
// the matching record.
constexpr int kStaticTag = 1;
constexpr int kBodyTag = 2;

// Shapes thinner than this would confuse the narrow phase; a collider of size 0 still exists.
constexpr float kMinExtent = 0.001f;
// Bullet's convex sweeps lose precision against very long boxes (a fast ball went through a
// 400 m border), so long static boxes are built from pieces no longer than this.
constexpr float kMaxPieceLength = 50.0f;
// Movers' checks before a sweep look at one cell of the static blockers' grid when the swept
// box is at most twice this wide (an avatar's capsule with its margins and a frame's run).
constexpr float kMoverGridReach = 1.5f;
// The mass a dynamic body falls back to when its component asks for none.
constexpr float kFallbackMass = 0.001f;

// Materials combine as Box2D does: friction by the geometric mean, so a frictionless surface
// stays frictionless; bounciness by the larger value, so a bouncy ball bounces off a plain wall.
btScalar CombineFriction(const btCollisionObject* a, const btCollisionObject* b) {
  return std::sqrt(std::max(btScalar(0), a->getFriction() * b->getFriction()));
}
btScalar CombineRestitution(const btCollisionObject* a, const btCollisionObject* b) {
  return std::max(a->getRestitution(), b->getRestitution());
}

// Drag is a decay rate per second (v' = v·e^(-drag·dt)); Bullet's damping is the fraction lost
// per second, applied as (1 - d)^dt.
btScalar DampingOf(float drag) { return std::clamp(1.0f - std::exp(-std::max(0.0f, drag)), 0.0f, 1.0f); }

// Bullet's predictive contacts stop a fast body in front of a wall with no restitution, so a
// hard shot would die against a border. Without them the continuous sweep still stops the body
// at its time of impact, and the next step's contact bounces it back at its full speed.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

 protected:
  void createPredictiveContacts(btScalar) override { releasePredictiveContacts(); }
};

// Contact points still apart would act as speculative contacts: they slow a body so that it just
// arrives, and the bounce then returns only that slowed speed (at small steps such points are
// found well before the surfaces meet). With this threshold on every object the solver leaves
// them out; a contact acts from the step in which the surfaces meet, which the sweep guarantees.
constexpr btScalar kContactProcessingThreshold = 0;

struct BodyRecord;

struct ColliderRecord {
  Collider* collider = nullptr;
  uint64_t id = 0;
  ShapeDims dims;
  Vector3 builtScale{1.0f};
  std::unique_ptr<btCollisionShape> shape;                // none for triggers: they only answer queries
  std::vector<std::unique_ptr<btCollisionShape>> pieces;  // of a long static box
  std::unique_ptr<btCollisionObject> object;              // a static collider's own object in the simulation
  BodyRecord* body = nullptr;                             // the body that carries it, if any
  glm::mat4 pose{0.0f};                                   // object matrix the static object was placed with
  uint64_t poseVersion = 0;                               // the transform's matrix version of `pose`
  float planeHeight = 0.0f;                               // ground planes: world height
};

struct BodyRecord {
  Rigidbody* rigidbody = nullptr;
  uint64_t id = 0;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  std::vector<ColliderRecord*> colliders;
  Vector3 offset{0.0f};  // the body's origin in its object's frame (a single off-centre collider)
  bool hasSolid = false;
  bool kinematic = false;
  bool inWorld = false;
  // The transform as written after the last step; any other value means the game moved it.
  bool synced = false;
  Vector3 syncedPosition{0.0f};
  Quaternion syncedRotation{1.0f, 0.0f, 0.0f, 0.0f};
  bool hasTarget = false;
  Vector3 target{0.0f};
  Vector3 stepVelocity{0.0f};  // linear velocity going into the last step
};

struct MoverRecord {
  CharacterMover* mover = nullptr;
  std::unique_ptr<btConvexShape> shape;
  float radius = -1.0f;
  float height = -1.0f;
  float halfHeight = 0.0f;  // centre to the lowest point of the capsule
};

struct PairKey {
  uint64_t a = 0;
  uint64_t b = 0;
  auto operator<=>(const PairKey&) const = default;
};

// One end of a contact.
struct ContactEnd {
  uint64_t id = 0;
  GameObject* object = nullptr;
  Vector3 velocity{0.0f};
};

struct Touch {
  PairKey key;
  ContactEnd a;  // the end with the smaller id
  ContactEnd b;
  Vector3 point{0.0f};
  Vector3 normal{0.0f};  // from b toward a
};

struct ContactEvent {
  ObjectRef a;
  ObjectRef b;
  std::string nameA;
  std::string nameB;
  Vector3 point{0.0f};
  Vector3 normal{0.0f};  // from b toward a
  float relativeSpeed = 0.0f;
};

// The rotation part of a matrix that may carry scale, as a Bullet basis.
btMatrix3x3 BasisOf(const glm::mat4& m) {
  Vector3 axis[3];
  for (int i = 0; i < 3; ++i) {
    const Vector3 a(m[i]);
    const float len = glm::length(a);
    axis[i] = len > 0.0f ? a / len : Vector3(i == 0, i == 1, i == 2);
  }
  return {axis[0].x, axis[1].x, axis[2].x, axis[0].y, axis[1].y, axis[2].y, axis[0].z, axis[1].z, axis[2].z};
}

btTransform BodyTransform(const Vector3& position, const Quaternion& rotation, const Vector3& offset) {
  return btTransform(ToBt(rotation), ToBt(position + rotation * offset));
}

std::unique_ptr<btCollisionShape> MakeShape(const ShapeDims& d) {
  switch (d.type) {
    case ShapeType::Sphere:
      return std::make_unique<btSphereShape>(std::max(d.radius, kMinExtent));
    case ShapeType::Box:
      return std::make_unique<btBoxShape>(ToBt(glm::max(d.halfExtents, Vector3(kMinExtent))));
    case ShapeType::Capsule:
      if (d.halfSegment <= 0.0f) return std::make_unique<btSphereShape>(std::max(d.radius, kMinExtent));
      return std::make_unique<btCapsuleShape>(std::max(d.radius, kMinExtent), 2.0f * d.halfSegment);
    case ShapeType::Ground:
      return std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0);
  }
  return nullptr;
}

// The largest sphere about the shape's centre that fits inside it: the sweep that keeps a
// fast body from tunnelling must not stop it before its surface touches.
float InscribedRadius(const btCollisionShape& shape) {
  switch (shape.getShapeType()) {
    case SPHERE_SHAPE_PROXYTYPE:
      return static_cast<const btSphereShape&>(shape).getRadius();
    case BOX_SHAPE_PROXYTYPE: {
      const btVector3 h = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
      return std::min({h.x(), h.y(), h.z()});
    }
    case CAPSULE_SHAPE_PROXYTYPE:
      return static_cast<const btCapsuleShape&>(shape).getRadius();
    default: {
      btVector3 c;
      btScalar r = 0;
      shape.getBoundingSphere(c, r);
      return r * 0.5f;
    }
  }
}

// The sweep of a character mover: static colliders and kinematic bodies block it; movers are
// not in the simulation at all, dynamic bodies and triggers never block it, ground planes are
// handled exactly by the caller, and the mover's own object is ignored.
class MoverSweep final : public btCollisionWorld::ClosestConvexResultCallback {
 public:
  MoverSweep(const btVector3& from, const btVector3& to, const GameObject* self)
      : ClosestConvexResultCallback(from, to), self_(self), direction_(to - from) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (obj->getUserIndex() == kStaticTag) {
      const auto* r = static_cast<const ColliderRecord*>(obj->getUserPointer());
      return r->dims.type != ShapeType::Ground && &r->collider->gameObject() != self_;
    }
    if (obj->getUserIndex() == kBodyTag) {
      const auto* b = static_cast<const BodyRecord*>(obj->getUserPointer());
      return b->kinematic && b->hasSolid && &b->rigidbody->gameObject() != self_;
    }
    return false;
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
    const btVector3 n = normalInWorldSpace
                            ? result.m_hitNormalLocal
                            : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
    // Touching while moving along or away from a surface does not block.
    if (n.dot(direction_) >= -1e-6f) return 1.0f;
    return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
  }

 private:
  const GameObject* self_;
  btVector3 direction_;
};

template <class T>
void EraseRecord(std::vector<std::unique_ptr<T>>& records, const T* record) {
  auto it = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.get() == record; });
  if (it != records.end()) records.erase(it);
}

}  // namespace

struct BulletPhysicsWorld::Impl {
  BulletPhysicsSettings settings;
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  DynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  btEmptyShape emptyShape;
  // The exact sphere-box test: cheaper than the general convex one, and exact however long the box.
  btSphereBoxCollisionAlgorithm::CreateFunc sphereBox;
  btSphereBoxCollisionAlgorithm::CreateFunc boxSphere;
  Vector3 gravity{0.0f};

  // Registration order is kept: queries and contacts come out in it, which keeps runs equal.
  std::vector<std::unique_ptr<ColliderRecord>> colliders;
  std::vector<std::unique_ptr<BodyRecord>> bodies;
  std::vector<std::unique_ptr<MoverRecord>> movers;
  std::vector<ColliderRecord*> grounds;
  uint64_t nextId = 1;
  // The broadphase boxes of the static colliders that stop movers (all but ground planes and
  // triggers). Statics sleep, so a box changes only when AddStatic, RemoveStatic or SyncStatics
  // places or removes its object; each of those marks the grid stale, and the next move rebuilds it.
  physics::BlockerGrid staticBlockers;
  bool staticBlockersStale = true;

  std::vector<PairKey> touching;  // sorted pairs in contact after the last step
  std::vector<Touch> touches;     // scratch of the current step
  std::vector<PairKey> nextTouching;
  std::vector<ContactEvent> events;

  explicit Impl(const BulletPhysicsSettings& s) : settings(s) {
    gCalculateCombinedFrictionCallback = &CombineFriction;
    gCalculateCombinedRestitutionCallback = &CombineRestitution;
    boxSphere.m_swapped = true;
    dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &sphereBox);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &boxSphere);
    dispatcher.registerClosestPointsCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &sphereBox);
    dispatcher.registerClosestPointsCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &boxSphere);
    // Static colliders only move when the game moves them; their boxes are refreshed then.
    world.setForceUpdateAllAabbs(false);
    btContactSolverInfo& solverInfo = world.getSolverInfo();
    solverInfo.m_numIterations = std::max(1, s.solverIterations);
    // Resting contacts never bounce: gravity adds at most 0.2 m/s per 0.02 s step.
    solverInfo.m_restitutionVelocityThreshold = 0.5f;
    // Overlaps are pushed apart without adding real velocity, however shallow: otherwise the
    // push grows as the step shrinks and slow motion would make the ball bounce harder.
    solverInfo.m_splitImpulse = 1;
    solverInfo.m_splitImpulsePenetrationThreshold = 0.0f;
    world.getDispatchInfo().m_useContinuous = true;
    SetGravity(s.gravity);
  }

  ~Impl() {
    // The records own what the simulation points at: take everything out first.
    for (auto& b : bodies)
      if (b->inWorld) world.removeRigidBody(b->body.get());
    for (auto& c : colliders)
      if (c->object) EraseStatic(*c->object);
  }

  void SetGravity(const Vector3& g) {
    gravity = g;
    world.setGravity(ToBt(g));
  }

  // ----- static colliders ------------------------------------------------------------------

  void BuildShape(ColliderRecord& r, const Vector3& scale) {
    r.builtScale = scale;
    r.dims = physics::MeasureCollider(*r.collider, scale);
    r.shape = r.collider->isTrigger ? nullptr : MakeShape(r.dims);
  }

  btTransform StaticTransform(const ColliderRecord& r, const glm::mat4& m) const {
    const Vector3 c(m * glm::vec4(r.collider->center, 1.0f));
    // A ground plane always faces up, whatever its object's rotation.
    if (r.dims.type == ShapeType::Ground) return btTransform(btMatrix3x3::getIdentity(), ToBt(c));
    return btTransform(BasisOf(m), ToBt(c));
  }

  // Replaces a long box's shape by a compound of equal pieces.
  static void SplitLongBox(ColliderRecord& r) {
    r.pieces.clear();
    if (!r.shape || r.dims.type != ShapeType::Box) return;
    const Vector3 full = 2.0f * r.dims.halfExtents;
    const glm::ivec3 count = glm::max(glm::ivec3(glm::ceil(full / kMaxPieceLength)), glm::ivec3(1));
    if (count == glm::ivec3(1)) return;
    const Vector3 pieceHalf = r.dims.halfExtents / Vector3(count);
    auto compound = std::make_unique<btCompoundShape>(true, count.x * count.y * count.z);
    for (int i = 0; i < count.x; ++i)
      for (int j = 0; j < count.y; ++j)
        for (int k = 0; k < count.z; ++k) {
          const Vector3 at = -r.dims.halfExtents + pieceHalf * (2.0f * Vector3(i, j, k) + 1.0f);
          r.pieces.push_back(std::make_unique<btBoxShape>(ToBt(pieceHalf)));
          compound->addChildShape(btTransform(btQuaternion::getIdentity(), ToBt(at)), r.pieces.back().get());
        }
    r.shape = std::move(compound);
  }

  // Static objects live in the broadphase only, not in the simulation's list of objects: they
  // never move by themselves and never join an island, so every step's loops over that list
  // (bounds, islands) only passed over them. Pairs, sweeps and ray tests find them through the
  // broadphase as before, whose proxies are made and destroyed in the same order as when the
  // world added and removed them (as addCollisionObject and removeCollisionObject do here).
  void InsertStatic(btCollisionObject& obj) {
    btVector3 lo;
    btVector3 hi;
    obj.getCollisionShape()->getAabb(obj.getWorldTransform(), lo, hi);
    obj.setBroadphaseHandle(
        broadphase.createProxy(lo, hi, obj.getCollisionShape()->getShapeType(), &obj, btBroadphaseProxy::StaticFilter,
                               btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter, &dispatcher));
  }

  void EraseStatic(btCollisionObject& obj) {
    btBroadphaseProxy* proxy = obj.getBroadphaseHandle();
    if (!proxy) return;
    broadphase.getOverlappingPairCache()->cleanProxyFromPairs(proxy, &dispatcher);
    broadphase.destroyProxy(proxy, &dispatcher);
    obj.setBroadphaseHandle(nullptr);
  }

  void AddStatic(ColliderRecord& r) {
    const glm::mat4 m = r.collider->transform().LocalToWorld();
    BuildShape(r, physics::ScaleOf(m));
    SplitLongBox(r);
    r.pose = m;
    r.poseVersion = r.collider->transform().matrixVersion();
    r.planeHeight = Vector3(m * glm::vec4(r.collider->center, 1.0f)).y;
    if (r.dims.type == ShapeType::Ground && !r.collider->isTrigger) grounds.push_back(&r);
    if (!r.shape) return;
    r.object = std::make_unique<btCollisionObject>();
    r.object->setCollisionShape(r.shape.get());
    r.object->setWorldTransform(StaticTransform(r, m));
    r.object->setFriction(std::max(0.0f, r.collider->friction));
    r.object->setRestitution(std::max(0.0f, r.collider->bounciness));
    r.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    r.object->setContactProcessingThreshold(kContactProcessingThreshold);
    r.object->setUserIndex(kStaticTag);
    r.object->setUserPointer(&r);
    InsertStatic(*r.object);
    staticBlockersStale = true;
    // Statics sleep, as they did when they were in the world's list of objects (where it spared
    // their bounds each step); a moved static has its bounds updated by SyncStatics. Contacts
    // still happen, because the bodies that touch them never sleep.
    r.object->setActivationState(ISLAND_SLEEPING);
  }

  void RemoveStatic(ColliderRecord& r) {
    grounds.erase(std::remove(grounds.begin(), grounds.end(), &r), grounds.end());
    if (!r.object) return;
    EraseStatic(*r.object);
    r.object.reset();
    staticBlockersStale = true;
  }

  // Follows static colliders whose objects the game moved (cheap when nothing moved: the
  // transform's matrix version is compared, and a new version with the same matrix still
  // leaves the collider alone).
  void SyncStatics() {
    for (auto& rec : colliders) {
      ColliderRecord& r = *rec;
      if (r.body) continue;
      const Transform& t = r.collider->transform();
      const uint64_t version = t.matrixVersion();
      if (version == r.poseVersion) continue;
      r.poseVersion = version;
      const glm::mat4 m = t.LocalToWorld();
      if (m == r.pose) continue;
      const Vector3 scale = physics::ScaleOf(m);
      if (glm::any(glm::greaterThan(glm::abs(scale - r.builtScale), Vector3(1e-5f)))) {
        RemoveStatic(r);
        AddStatic(r);
        continue;
      }
      r.pose = m;
      r.planeHeight = Vector3(m * glm::vec4(r.collider->center, 1.0f)).y;
      if (r.object) {
        r.object->setWorldTransform(StaticTransform(r, m));
        world.updateSingleAabb(r.object.get());
        staticBlockersStale = true;
      }
    }
  }

  // ----- bodies ----------------------------------------------------------------------------

  static BodyRecord* RecordOf(const Rigidbody& b) { return static_cast<BodyRecord*>(BackendData(b)); }
  static ColliderRecord* RecordOf(const Collider& c) { return static_cast<ColliderRecord*>(BackendData(c)); }

  // The registered body that a new collider belongs to, or none for a static collider.
  static BodyRecord* OwnerOf(const Collider& c) {
    Rigidbody* rb = c.attachedRigidbody();
    if (!rb || !BackendData(*rb)) return nullptr;
    if (dynamic_cast<const GroundCollider*>(&c)) {
      Log::Warning("A ground plane cannot move with a body; the one on " + c.gameObject().name + " stays static");
      return nullptr;
    }
    return RecordOf(*rb);
  }

  void ObjectPose(const BodyRecord& b, Vector3& position, Quaternion& rotation) const {
    const btTransform& t = b.body->getWorldTransform();
    rotation = ToGlm(t.getRotation());
    position = ToGlm(t.getOrigin()) - rotation * b.offset;
  }

  // Puts the body at an object pose at once, with no motion in between.
  void Place(BodyRecord& b, const Vector3& position, const Quaternion& rotation) {
    const btTransform t = BodyTransform(position, rotation, b.offset);
    b.body->setWorldTransform(t);
    b.body->setInterpolationWorldTransform(t);
    if (b.inWorld) world.updateSingleAabb(b.body.get());
  }

  void ApplyMotion(BodyRecord& b) {
    const Rigidbody& rb = *b.rigidbody;
    btRigidBody& body = *b.body;
    btCollisionShape* shape = body.getCollisionShape();
    b.kinematic = rb.isKinematic();
    int flags =
        body.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (b.kinematic) {
      body.setMassProps(0, btVector3(0, 0, 0));
      flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
      body.setLinearVelocity(btVector3(0, 0, 0));
      body.setAngularVelocity(btVector3(0, 0, 0));
    } else {
      float mass = rb.mass;
      if (!(mass > 0.0f)) {
        Log::Warning("Rigidbody mass must be positive; " + rb.gameObject().name + " uses " +
                     std::to_string(kFallbackMass));
        mass = kFallbackMass;
      }
      btVector3 inertia(0, 0, 0);
      if (shape == &emptyShape)
        inertia.setValue(0.1f * mass, 0.1f * mass, 0.1f * mass);  // a solid ball of radius 0.5
      else
        shape->calculateLocalInertia(mass, inertia);
      body.setMassProps(mass, inertia);
    }
    // After setMassProps, which marks a massless body static.
    body.setCollisionFlags(flags);
    body.updateInertiaTensor();
    body.setDamping(DampingOf(rb.drag), DampingOf(rb.angularDrag));

    int bodyFlags = body.getFlags();
    if (rb.useGravity) {
      bodyFlags &= ~BT_DISABLE_WORLD_GRAVITY;
      body.setFlags(bodyFlags);
      body.setGravity(ToBt(gravity));
    } else {
      body.setFlags(bodyFlags | BT_DISABLE_WORLD_GRAVITY);
      body.setGravity(btVector3(0, 0, 0));
    }

    body.setCcdMotionThreshold(0);
    if (rb.continuous && b.hasSolid) {
      if (shape->isConvex()) {
        // Sweep only when a step moves the body by more than a quarter of its inner radius:
        // shorter steps cannot skip anything, and sink it at most that deep into what it hits
        // before the contact pushes it out.
        const float r = InscribedRadius(*shape);
        body.setCcdMotionThreshold(0.25f * r);
        body.setCcdSweptSphereRadius(0.95f * r);
      } else {
        Log::Warning("Continuous collision needs a single collider; " + rb.gameObject().name + " collides discretely");
      }
    }
    body.forceActivationState(DISABLE_DEACTIVATION);
  }

  // Rebuilds the body's shape from its colliders and puts it (back) in the simulation.
  void RebuildBody(BodyRecord& b, bool poseFromTransform) {
    Vector3 position(0.0f);
    Quaternion rotation(1.0f, 0.0f, 0.0f, 0.0f);
    if (poseFromTransform) {
      position = b.rigidbody->transform().position();
      rotation = b.rigidbody->transform().rotation();
    } else {
      ObjectPose(b, position, rotation);
    }
    if (b.inWorld) {
      world.removeRigidBody(b.body.get());
      b.inWorld = false;
    }

    std::vector<ColliderRecord*> solids;
    for (ColliderRecord* c : b.colliders)
      if (c->shape) solids.push_back(c);
    b.compound.reset();
    b.offset = Vector3(0.0f);
    btCollisionShape* shape = &emptyShape;
    if (solids.size() == 1) {
      shape = solids[0]->shape.get();
      b.offset = solids[0]->collider->center * solids[0]->builtScale;
    } else if (solids.size() > 1) {
      b.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(solids.size()));
      for (ColliderRecord* c : solids)
        b.compound->addChildShape(btTransform(btQuaternion::getIdentity(), ToBt(c->collider->center * c->builtScale)),
                                  c->shape.get());
      shape = b.compound.get();
    }
    b.hasSolid = !solids.empty();
    b.body->setCollisionShape(shape);

    float friction = 0.0f;
    float bounciness = 0.0f;
    for (ColliderRecord* c : solids) {
      friction += std::max(0.0f, c->collider->friction);
      bounciness = std::max(bounciness, c->collider->bounciness);
    }
    b.body->setFriction(solids.empty() ? 0.0f : friction / static_cast<float>(solids.size()));
    b.body->setRestitution(bounciness);

    ApplyMotion(b);
    Place(b, position, rotation);
    // A kinematic body without a solid collider (the held ball) touches nothing and only follows
    // its transform: it stays out of the simulation, and SyncBodiesBeforeStep gives it the
    // velocity of its move as a step gives the kinematic bodies in the simulation.
    if (b.kinematic && !b.hasSolid) return;
    // A dynamic body without a solid collider still falls, but touches nothing.
    const int group = b.kinematic ? btBroadphaseProxy::KinematicFilter : btBroadphaseProxy::DefaultFilter;
    const int mask =
        !b.hasSolid ? 0
        : b.kinematic
            ? (btBroadphaseProxy::AllFilter ^ (btBroadphaseProxy::StaticFilter | btBroadphaseProxy::KinematicFilter))
            : btBroadphaseProxy::AllFilter;
    world.addRigidBody(b.body.get(), group, mask);
    b.inWorld = true;
    b.body->forceActivationState(DISABLE_DEACTIVATION);
  }

  void SyncBodiesBeforeStep(float dt) {
    for (auto& rec : bodies) {
      BodyRecord& b = *rec;
      Transform& t = b.rigidbody->transform();
      if (b.kinematic) {
        // Bullet derives the kinematic velocity from the previous pose to this one, at the start
        // of a step (none is taken for a step too short to count).
        b.body->setWorldTransform(BodyTransform(b.hasTarget ? b.target : t.position(), t.rotation(), b.offset));
        if (!b.inWorld && !btFuzzyZero(dt)) b.body->saveKinematicState(dt);
        continue;
      }
      if (b.hasTarget) {
        t.SetPosition(b.target);
        b.hasTarget = false;
      }
      const Vector3 p = t.position();
      const Quaternion q = t.rotation();
      if (!b.synced || p != b.syncedPosition || q != b.syncedRotation) Place(b, p, q);
      b.stepVelocity = ToGlm(b.body->getLinearVelocity());
    }
  }

  // With no body in the simulation (statics only: the ball is held or gone) a step has nothing
  // to move, touch or solve; what it still does is the broadphase's upkeep (its trees and the
  // stage its boxes are in), which decides the order in which later pairs are found. That
  // upkeep alone is run, so later steps find everything in the same order.
  void StepSimulation(float dt) {
    if (world.getNumCollisionObjects() > 0)
      world.stepSimulation(dt, 0, dt);
    else if (!btFuzzyZero(dt))
      broadphase.calculateOverlappingPairs(&dispatcher);
  }

  void WriteBackBodies() {
    for (auto& rec : bodies) {
      BodyRecord& b = *rec;
      Transform& t = b.rigidbody->transform();
      if (b.kinematic) {
        if (b.hasTarget) t.SetPosition(b.target);
        b.hasTarget = false;
        continue;
      }
      Vector3 p;
      Quaternion q;
      ObjectPose(b, p, q);
      t.SetPosition(p);
      t.SetRotation(q);
      // Read back what the transform holds, so that the next step sees only the game's moves.
      b.syncedPosition = t.position();
      b.syncedRotation = t.rotation();
      b.synced = true;
    }
  }

  // ----- contacts --------------------------------------------------------------------------

  static bool EndOf(const btCollisionObject* obj, ContactEnd& end) {
    if (obj->getUserIndex() == kStaticTag) {
      const auto* r = static_cast<const ColliderRecord*>(obj->getUserPointer());
      end = {r->id, &r->collider->gameObject(), Vector3(0.0f)};
      return true;
    }
    if (obj->getUserIndex() == kBodyTag) {
      const auto* b = static_cast<const BodyRecord*>(obj->getUserPointer());
      const Vector3 v = b->kinematic ? ToGlm(b->body->getLinearVelocity()) : b->stepVelocity;
      end = {b->id, &b->rigidbody->gameObject(), v};
      return true;
    }
    return false;
  }

  // Finds the pairs touching after the step and queues an event for each that was not
  // touching before.
  void CollectContacts() {
    touches.clear();
    const int count = dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i) {
      const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      const btManifoldPoint* deepest = nullptr;
      for (int j = 0; j < m->getNumContacts(); ++j) {
        const btManifoldPoint& pt = m->getContactPoint(j);
        if (pt.getDistance() <= settings.touchDistance && (!deepest || pt.getDistance() < deepest->getDistance()))
          deepest = &pt;
      }
      if (!deepest) continue;
      Touch t;
      if (!EndOf(m->getBody0(), t.a) || !EndOf(m->getBody1(), t.b)) continue;
      t.point = ToGlm((deepest->getPositionWorldOnA() + deepest->getPositionWorldOnB()) * 0.5f);
      t.normal = ToGlm(deepest->m_normalWorldOnB);  // from body1 toward body0
      if (t.a.id > t.b.id) {
        std::swap(t.a, t.b);
        t.normal = -t.normal;
      }
      t.key = {t.a.id, t.b.id};
      touches.push_back(t);
    }
    // Compound bodies can bring several manifolds per pair: keep the first of each.
    std::stable_sort(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) { return x.key < y.key; });
    touches.erase(
        std::unique(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) { return x.key == y.key; }),
        touches.end());

    nextTouching.clear();
    for (const Touch& t : touches) {
      nextTouching.push_back(t.key);
      if (std::binary_search(touching.begin(), touching.end(), t.key)) continue;
      ContactEvent e;
      e.a = ObjectRef(t.a.object);
      e.b = ObjectRef(t.b.object);
      e.nameA = t.a.object->name;
      e.nameB = t.b.object->name;
      e.point = t.point;
      e.normal = t.normal;
      e.relativeSpeed = glm::length(t.a.velocity - t.b.velocity);
      events.push_back(std::move(e));
    }
    touching.swap(nextTouching);
  }

  // Game code runs from here on: it may disable, destroy or re-register anything, so the
  // events carry weak references and copies only.
  void DeliverContacts() {
    std::vector<ContactEvent> batch;
    batch.swap(events);
    for (const ContactEvent& e : batch) {
      if (GameObject* a = e.a.get(); a && !a->isDestroyed())
        a->world().SendCollision(*a, Collision{e.b, e.nameB, e.point, e.normal, e.relativeSpeed});
      if (GameObject* b = e.b.get(); b && !b->isDestroyed())
        b->world().SendCollision(*b, Collision{e.a, e.nameA, e.point, -e.normal, e.relativeSpeed});
    }
  }

  // ----- movers ----------------------------------------------------------------------------

  void EnsureMoverShape(MoverRecord& r) {
    const CharacterMover& m = *r.mover;
    if (r.shape && r.radius == m.radius && r.height == m.height) [[likely]]
      return;
    r.radius = m.radius;
    r.height = m.height;
    const float radius = std::max(std::abs(m.radius), kMinExtent);
    const float segment = std::abs(m.height) - 2.0f * radius;
    if (segment > 0.0f)
      r.shape = std::make_unique<btCapsuleShape>(radius, segment);
    else
      r.shape = std::make_unique<btSphereShape>(radius);
    r.halfHeight = std::max(radius, 0.5f * std::abs(m.height));
  }

  // Limits a move so that the capsule's lowest point does not sink below a ground plane that it
  // starts on or above.
  Vector3 ClampToGround(const Vector3& capsuleCentre, float halfHeight, Vector3 move) const {
    if (move.y >= 0.0f) return move;
    const float bottom = capsuleCentre.y - halfHeight;
    constexpr float kTolerance = 1e-4f;
    for (const ColliderRecord* g : grounds) {
      if (bottom < g->planeHeight - kTolerance) continue;
      if (bottom + move.y < g->planeHeight) move.y = std::min(0.0f, g->planeHeight - bottom);
    }
    return move;
  }

  void RebuildStaticBlockers() {
    std::vector<physics::BlockerGrid::Box> boxes;
    for (const auto& rec : colliders) {
      const ColliderRecord& r = *rec;
      if (!r.object || r.dims.type == ShapeType::Ground) continue;
      const btBroadphaseProxy* proxy = r.object->getBroadphaseHandle();
      if (!proxy) continue;
      boxes.push_back({ToGlm(proxy->m_aabbMin), ToGlm(proxy->m_aabbMax), &r.collider->gameObject()});
    }
    staticBlockers.Build(std::move(boxes), kMoverGridReach);
    staticBlockersStale = false;
  }

  // True when something a mover can hit may lie within the box from `lo` to `hi`: the
  // broadphase boxes of static colliders (not the ground) and solid kinematic bodies. Most
  // moves on the open pitch touch none of them, and need no sweep at all.
  bool MayBlock(const Vector3& lo, const Vector3& hi, const GameObject* self) {
    if (staticBlockersStale) RebuildStaticBlockers();
    if (staticBlockers.AnyOverlap(lo, hi, self)) return true;
    // Kinematic bodies move every step: their boxes are read where the last step left them.
    for (const auto& rec : bodies) {
      const BodyRecord& b = *rec;
      if (!b.inWorld || !b.kinematic || !b.hasSolid || &b.rigidbody->gameObject() == self) continue;
      const btBroadphaseProxy* proxy = b.body->getBroadphaseHandle();
      if (!proxy) continue;
      if (proxy->m_aabbMax.x() < lo.x || proxy->m_aabbMin.x() > hi.x || proxy->m_aabbMax.z() < lo.z ||
          proxy->m_aabbMin.z() > hi.z || proxy->m_aabbMax.y() < lo.y || proxy->m_aabbMin.y() > hi.y)
        continue;
      return true;
    }
    return false;
  }

  Vector3 Move(MoverRecord& r, const Vector3& displacement) {
    EnsureMoverShape(r);
    CharacterMover& mover = *r.mover;
    Transform& t = mover.transform();
    const Vector3 start = t.position();
    // An avatar's capsule stands on its object's origin: no turn to apply.
    const Vector3 centre = mover.center == Vector3(0.0f) ? start : start + t.rotation() * mover.center;
    const bool planar = std::abs(displacement.y) <= 1e-6f;
    const float skin = std::max(0.0f, settings.moverSkin);

    Vector3 moved(0.0f);
    Vector3 remaining = displacement;
    for (int i = 0; i < std::max(1, settings.moverIterations); ++i) {
      remaining = ClampToGround(centre + moved, r.halfHeight, remaining);
      const float length = glm::length(remaining);
      if (length <= 1e-6f) break;
      // Sweep a skin further than the move, so that a move ending right at a surface still
      // stops a skin short of it.
      const Vector3 direction = remaining / length;
      const float sweepLength = length + skin;
      const Vector3 from = centre + moved;
      {
        // The swept capsule's box, with room for a kinematic body that moved since the step.
        const float grow = mover.radius + skin + 0.5f;
        const Vector3 to = from + direction * sweepLength;
        const Vector3 lo = glm::min(from, to) - Vector3(grow, r.halfHeight + grow, grow);
        const Vector3 hi = glm::max(from, to) + Vector3(grow, r.halfHeight + grow, grow);
        if (!MayBlock(lo, hi, &mover.gameObject())) {
          moved += remaining;
          break;
        }
      }
      const btTransform fromT(btQuaternion::getIdentity(), ToBt(from));
      const btTransform toT(btQuaternion::getIdentity(), ToBt(from + direction * sweepLength));
      MoverSweep sweep(fromT.getOrigin(), toT.getOrigin(), &mover.gameObject());
      world.convexSweepTest(r.shape.get(), fromT, toT, sweep);
      if (!sweep.hasHit()) {
        moved += remaining;
        break;
      }
      Vector3 normal = ToGlm(sweep.m_hitNormalWorld);
      if (planar) {
        // Avatars walk on the pitch: a capsule cap grazing an edge must not lift them.
        normal.y = 0.0f;
        const float len = glm::length(normal);
        if (len <= 1e-4f) break;
        normal /= len;
      }
      // Stop where the gap to the surface is a skin, then slide what is left along it.
      const float hit = sweep.m_closestHitFraction * sweepLength;
      const float approach = std::max(-glm::dot(direction, normal), 1e-3f);
      const float reach = std::clamp(hit - skin / approach, 0.0f, length) / length;
      moved += remaining * reach;
      Vector3 rest = remaining * (1.0f - reach);
      rest -= normal * glm::dot(rest, normal);
      remaining = rest;
    }
    t.SetPosition(start + moved);
    return moved;
  }
};

BulletPhysicsWorld::BulletPhysicsWorld(const BulletPhysicsSettings& settings)
    : impl_(std::make_unique<Impl>(settings)) {}

BulletPhysicsWorld::~BulletPhysicsWorld() = default;

void BulletPhysicsWorld::Step(float dt) {
  if (!(dt > 0.0f)) return;
  Impl& s = *impl_;
  s.SyncStatics();
  s.SyncBodiesBeforeStep(dt);
  // One step of exactly dt: the match controller already runs physics at its fixed step.
  s.StepSimulation(dt);
  s.WriteBackBodies();
  s.CollectContacts();
  s.DeliverContacts();
}

std::vector<Collider*> BulletPhysicsWorld::OverlapSphere(const Vector3& center, float radius, LayerMask mask) {
  std::vector<Collider*> found;
  for (auto& rec : impl_->colliders) {
    Collider* c = rec->collider;
    const GameObject& o = c->gameObject();
    if (o.layer < 0 || o.layer > 31 || !(mask & LayerBit(o.layer))) continue;
    if (c->isDestroyed() || o.isDestroyed()) continue;
    if (physics::SphereOverlaps(rec->dims, o.transform().LocalToWorld(), c->center, center, radius)) found.push_back(c);
  }
  return found;
}

void BulletPhysicsWorld::SetGravity(const Vector3& g) {
  impl_->SetGravity(g);
  // Bullet resets every body's gravity; those that opt out keep none.
  for (auto& b : impl_->bodies)
    if (!b->rigidbody->useGravity) b->body->setGravity(btVector3(0, 0, 0));
}

Vector3 BulletPhysicsWorld::gravity() const { return impl_->gravity; }

void BulletPhysicsWorld::AddCollider(Collider& c) {
  if (BackendData(c)) return;
  Impl& s = *impl_;
  auto rec = std::make_unique<ColliderRecord>();
  rec->collider = &c;
  rec->id = s.nextId++;
  ColliderRecord& r = *rec;
  s.colliders.push_back(std::move(rec));
  SetBackendData(c, &r);
  if (BodyRecord* owner = Impl::OwnerOf(c)) {
    s.BuildShape(r, physics::ScaleOf(c.transform().LocalToWorld()));
    r.body = owner;
    owner->colliders.push_back(&r);
    s.RebuildBody(*owner, false);
  } else {
    s.AddStatic(r);
  }
}

void BulletPhysicsWorld::RemoveCollider(Collider& c) {
  ColliderRecord* r = Impl::RecordOf(c);
  if (!r) return;
  Impl& s = *impl_;
  SetBackendData(c, nullptr);
  if (BodyRecord* b = r->body) {
    b->colliders.erase(std::remove(b->colliders.begin(), b->colliders.end(), r), b->colliders.end());
    r->body = nullptr;
    s.RebuildBody(*b, false);  // before the shape goes
  } else {
    s.RemoveStatic(*r);
  }
  EraseRecord(s.colliders, r);
}

void BulletPhysicsWorld::AddBody(Rigidbody& b) {
  if (BackendData(b)) return;
  Impl& s = *impl_;
  auto rec = std::make_unique<BodyRecord>();
  rec->rigidbody = &b;
  rec->id = s.nextId++;
  btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &s.emptyShape);
  rec->body = std::make_unique<btRigidBody>(info);
  rec->body->setContactProcessingThreshold(kContactProcessingThreshold);
  rec->body->setUserIndex(kBodyTag);
  rec->body->setUserPointer(rec.get());
  BodyRecord& r = *rec;
  s.bodies.push_back(std::move(rec));
  SetBackendData(b, &r);

  for (Collider* c : b.gameObject().GetComponents<Collider>()) {
    ColliderRecord* cr = Impl::RecordOf(*c);
    if (!cr || cr->body || cr->dims.type == ShapeType::Ground || c->attachedRigidbody() != &b) continue;
    s.RemoveStatic(*cr);
    cr->body = &r;
    r.colliders.push_back(cr);
  }
  s.RebuildBody(r, true);
}

void BulletPhysicsWorld::RemoveBody(Rigidbody& b) {
  BodyRecord* r = Impl::RecordOf(b);
  if (!r) return;
  Impl& s = *impl_;
  SetBackendData(b, nullptr);
  if (r->inWorld) s.world.removeRigidBody(r->body.get());
  r->inWorld = false;
  r->body->setCollisionShape(&s.emptyShape);
  r->compound.reset();
  for (ColliderRecord* c : r->colliders) {
    c->body = nullptr;
    s.AddStatic(*c);
  }
  EraseRecord(s.bodies, r);
}

void BulletPhysicsWorld::AddMover(CharacterMover& m) {
  if (BackendData(m)) return;
  auto rec = std::make_unique<MoverRecord>();
  rec->mover = &m;
  SetBackendData(m, rec.get());
  impl_->EnsureMoverShape(*rec);
  impl_->movers.push_back(std::move(rec));
}

void BulletPhysicsWorld::RemoveMover(CharacterMover& m) {
  auto* r = static_cast<MoverRecord*>(BackendData(m));
  if (!r) return;
  SetBackendData(m, nullptr);
  EraseRecord(impl_->movers, r);
}

void BulletPhysicsWorld::Refresh(Collider& c) {
  ColliderRecord* r = Impl::RecordOf(c);
  if (!r) return;
  Impl& s = *impl_;
  if (BodyRecord* b = r->body) {
    s.BuildShape(*r, physics::ScaleOf(c.transform().LocalToWorld()));
    s.RebuildBody(*b, false);
  } else {
    s.RemoveStatic(*r);
    s.AddStatic(*r);
  }
}

void BulletPhysicsWorld::Refresh(Rigidbody& b) {
  BodyRecord* r = Impl::RecordOf(b);
  if (!r) return;
  // A body switching between kinematic and dynamic starts from where the game has put it.
  const bool switched = r->kinematic != b.isKinematic();
  impl_->RebuildBody(*r, switched);
  if (switched) {
    r->body->setLinearVelocity(btVector3(0, 0, 0));
    r->body->setAngularVelocity(btVector3(0, 0, 0));
    r->synced = false;
    r->hasTarget = false;
  }
}

Vector3 BulletPhysicsWorld::GetVelocity(const Rigidbody& b) const {
  const BodyRecord* r = Impl::RecordOf(b);
  return r ? ToGlm(r->body->getLinearVelocity()) : Vector3(0.0f);
}

void BulletPhysicsWorld::SetVelocity(Rigidbody& b, const Vector3& v) {
  BodyRecord* r = Impl::RecordOf(b);
  if (!r || r->kinematic) return;
  r->body->setLinearVelocity(ToBt(v));
}

Vector3 BulletPhysicsWorld::GetAngularVelocity(const Rigidbody& b) const {
  const BodyRecord* r = Impl::RecordOf(b);
  return r ? ToGlm(r->body->getAngularVelocity()) : Vector3(0.0f);
}

void BulletPhysicsWorld::SetAngularVelocity(Rigidbody& b, const Vector3& w) {
  BodyRecord* r = Impl::RecordOf(b);
  if (!r || r->kinematic) return;
  r->body->setAngularVelocity(ToBt(w));
}

void BulletPhysicsWorld::AddImpulse(Rigidbody& b, const Vector3& impulse) {
  BodyRecord* r = Impl::RecordOf(b);
  if (!r || r->kinematic) return;
  r->body->applyCentralImpulse(ToBt(impulse));
}

void BulletPhysicsWorld::AddForce(Rigidbody& b, const Vector3& force) {
  BodyRecord* r = Impl::RecordOf(b);
  if (!r || r->kinematic) return;
  r->body->applyCentralForce(ToBt(force));
}

void BulletPhysicsWorld::Teleport(Rigidbody& b, const Vector3& position) {
  BodyRecord* r = Impl::RecordOf(b);
  if (!r) return;
  Transform& t = b.transform();
  t.SetPosition(position);
  r->hasTarget = false;
  r->syncedPosition = t.position();
  r->syncedRotation = t.rotation();
  r->synced = true;
  impl_->Place(*r, r->syncedPosition, r->syncedRotation);
}

void BulletPhysicsWorld::MoveKinematic(Rigidbody& b, const Vector3& position) {
  BodyRecord* r = Impl::RecordOf(b);
  if (!r) return;
  r->hasTarget = true;
  r->target = position;
}

Vector3 BulletPhysicsWorld::Move(CharacterMover& m, const Vector3& displacement) {
  auto* r = static_cast<MoverRecord*>(BackendData(m));
  if (!r) {
    m.transform().Translate(displacement);
    return displacement;
  }
  return impl_->Move(*r, displacement);
}

size_t BulletPhysicsWorld::colliderCount() const { return impl_->colliders.size(); }
size_t BulletPhysicsWorld::bodyCount() const { return impl_->bodies.size(); }
size_t BulletPhysicsWorld::moverCount() const { return impl_->movers.size(); }

}  // namespace zf
