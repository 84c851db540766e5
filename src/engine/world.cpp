// The world: object and component slots, activation, the frame loop, scheduled steps,
// routines and deferred destruction.
#include <algorithm>
#include <iterator>
#include <map>
#include <queue>
#include <typeindex>
#include <unordered_map>

#include "engine/engine.h"
#include "engine/physics.h"

namespace zf {

namespace {
// Caps the fixed steps one frame can run. With a fixed step of 0.02 s, a frame of 0.5 s of game
// time would owe 25 steps; Step runs 8 of them and drops the rest of the time.
constexpr int kMaxFixedStepsPerFrame = 8;
}

// One scheduled call, owned by stepStore and reused through freeSteps. A set `fn` means the step
// is still to run. An entry whose `fn` was cleared by CancelSteps stays in the heap until its due
// time brings it to the top.
struct StepEntry {
  double due = 0.0;
  uint64_t seq = 0;
  Handle owner;
  std::string name;
  InlineFunction fn;  // its captures live inside the entry: scheduling allocates nothing
};

// priority_queue keeps its greatest element on top, so the comparison is reversed to bring up the
// earliest `due`. Equal times fall back to `seq`: of two steps due at 2.0 with seq 5 and 7, the
// one with 5 runs first, which is the order they were scheduled in.
struct StepLater {
  bool operator()(const StepEntry* a, const StepEntry* b) const {
    return a->due != b->due ? a->due > b->due : a->seq > b->seq;
  }
};

// Holds a raw coroutine handle that copying the entry does not duplicate, so whoever drops an
// entry must destroy the frame exactly once. An empty `coroutine` marks a dead entry; an empty
// `owner` beside a set `coroutine` marks one dropped while the routines were running, whose frame
// is still to be destroyed.
struct RoutineEntry {
  Handle owner;
  Routine::HandleType coroutine;
  uint64_t suspendedFrame = 0;
};

struct World::Impl {
  World* world = nullptr;
  std::vector<uint32_t> freeObjects;
  std::vector<uint32_t> freeComponents;

  std::vector<Handle> creationOrder;  // objects, in creation order (dead ones skipped)
  // The pause and focus broadcasts walk this list, so they also reach components without any
  // per-frame work. Its size also sets the compaction threshold in FlushDestroyed.
  std::vector<Handle> updateOrder;    // components, in creation order
  // The components each per-frame entry point visits, in creation order. A component leaves
  // a list once it is destroyed, inactive or its class turned out to have nothing to do there.
  // The lists hold the components themselves: a destroyed component's memory lasts until the
  // end of the frame, and FlushDestroyed takes every destroyed one off the lists before it
  // frees them, so an entry is always a component that can be asked.
  std::vector<Component*> updateList, lateUpdateList, fixedUpdateList;
  // Enlist appends here in the order components are enabled, which need not be creation order, so
  // VisitList sorts these before merging them.
  std::vector<Component*> updatePending, lateUpdatePending, fixedUpdatePending;
  void UnlistDestroyed() {
    auto gone = [](const Component* c) { return c->isDestroyed(); };
    for (auto* list :
         {&updateList, &lateUpdateList, &fixedUpdateList, &updatePending, &lateUpdatePending, &fixedUpdatePending})
      list->erase(std::remove_if(list->begin(), list->end(), gone), list->end());
  }
  // A component enabled, disabled and enabled again before its first Start is in here twice; the
  // `started_` check in Step keeps Start to a single call.
  std::vector<Handle> pendingStart;
  std::vector<Handle> destroyQueue;  // objects
  std::vector<Handle> componentDestroyQueue;
  // Pairs of game time and object. An object destroyed earlier by other means needs no removal
  // here: its handle no longer resolves, and Destroy ignores null.
  std::vector<std::pair<double, Handle>> delayedDestroys;

  // Visits a per-frame list in creation order: first the components enlisted since the last
  // visit are merged in, then `run` is called on each one that `keeps` (enabled, active, not
  // destroyed, its class has work there); the others leave the list, `unlist` clearing their
  // mark so a later activation can list them again. Components enlisted during the visit wait
  // in `pending`, so the list itself does not change while it is walked.
  // The merge goes through `merged`, whose room is kept from visit to visit, so that a
  // component coming back (an audio source given a sound) allocates nothing.
  std::vector<Component*> merged;
  template <class Keep, class Unlist, class Run>
  void VisitList(std::vector<Component*>& list, std::vector<Component*>& pending, Keep keeps, Unlist unlist, Run run) {
    if (!pending.empty()) {
      // `seq_` is handed out once per component by Attach, so there are no ties. The merge needs
      // both ranges sorted by it; the list stays sorted because dropping entries below keeps the
      // order of the others.
      auto earlier = [](const Component* a, const Component* b) { return a->seq_ < b->seq_; };
      std::sort(pending.begin(), pending.end(), earlier);
      merged.clear();
      std::merge(list.begin(), list.end(), pending.begin(), pending.end(), std::back_inserter(merged), earlier);
      list.swap(merged);
      pending.clear();
    }
    Component** const items = list.data();
    const size_t count = list.size();
    size_t write = 0;
    for (size_t i = 0; i < count; ++i) {
      Component* c = items[i];
      // Asked right before each call, so a component disabled by an earlier one in the same visit
      // is already skipped. Kept entries slide down over the dropped ones: of A, B, C with B
      // disabled, A and C end up at 0 and 1 and the list shrinks to 2.
      if (!keeps(c)) {
        unlist(c);
        continue;
      }
      // Stored before the call, so a component that disables itself in `run` remains listed, with
      // its mark set, until the next visit. Enabling it again before then cannot list it twice.
      items[write++] = c;
      run(c);
    }
    list.resize(write);
  }

  // Scheduled steps: a heap of owned entries; cancellation marks them dead.
  std::vector<std::unique_ptr<StepEntry>> stepStore;
  // Raw pointers into stepStore. The entries are allocated one by one and stepStore does not
  // shrink, so these pointers hold while that vector grows.
  std::priority_queue<StepEntry*, std::vector<StepEntry*>, StepLater> stepHeap;
  std::vector<StepEntry*> freeSteps;
  uint64_t stepSeq = 0;
  // Steps neither run nor cancelled. The heap can hold more entries than this, since cancelled
  // ones wait there; at zero, CancelSteps and HasStep skip their scan of the store.
  size_t liveSteps = 0;

  std::vector<RoutineEntry> routines;
  // Routines started while the routine loop runs wait here, so `routines` does not grow and
  // references into it hold. They join it after the loop and get their first check in the next
  // Step.
  std::vector<RoutineEntry> newRoutines;
  bool runningRoutines = false;

  std::map<std::string, std::function<void(World&)>, std::less<>> sceneBuilders;
  std::vector<std::pair<std::string, std::shared_ptr<SceneLoad>>> pendingLoads;

  // Game time not yet covered by fixed steps, carried from frame to frame.
  double fixedAccumulator = 0.0;
  size_t deadInOrder = 0;

  // Components by their dynamic type, for the type queries; and per query type, the dynamic
  // types that answer it (cleared whenever a new dynamic type appears).
  std::unordered_map<std::type_index, std::vector<Handle>> buckets;
  std::vector<std::pair<const std::type_info*, const std::vector<Handle>*>> exactBuckets;
  // The answers are lists of buckets, not of components, so another component of a known type
  // shows up in a cached answer without any update. A bucket must therefore keep its address.
  std::unordered_map<std::type_index, std::vector<const std::vector<Handle>*>> queryCache;
  std::vector<const std::vector<Handle>*> scratch;
  uint64_t componentSeq = 0;
  const std::vector<const std::vector<Handle>*>& MatchingBuckets(const World& world, const std::type_info& query,
                                                                 bool (*test)(const Component*));

  // Room for the pending steps of a full match made up front: the most steps ever pending at
  // once is reached late in a match, and a frame then should not allocate. A keeper holding
  // the ball schedules its throw-out every frame of the delay (about 90 pending at once).
  static constexpr size_t kStepPoolStart = 160;
  Impl() {
    stepStore.reserve(kStepPoolStart);
    freeSteps.reserve(kStepPoolStart);
    // priority_queue has no reserve of its own, so a vector that already has the room is moved in
    // as its container.
    std::vector<StepEntry*> heapStorage;
    heapStorage.reserve(kStepPoolStart);
    stepHeap = decltype(stepHeap)(StepLater{}, std::move(heapStorage));
    for (size_t i = 0; i < kStepPoolStart; ++i) {
      stepStore.push_back(std::make_unique<StepEntry>());
      freeSteps.push_back(stepStore.back().get());
    }
  }

  StepEntry* NewStep() {
    if (!freeSteps.empty()) {
      StepEntry* e = freeSteps.back();
      freeSteps.pop_back();
      return e;
    }
    stepStore.push_back(std::make_unique<StepEntry>());
    return stepStore.back().get();
  }
  // Call this only once the entry has left the heap, since NewStep may hand it out again at once.
  // Clearing `fn` releases the captures now instead of at the entry's next use.
  void FreeStep(StepEntry* e) {
    e->fn = nullptr;
    e->name.clear();
    e->owner = {};
    freeSteps.push_back(e);
  }
};

// ---------------------------------------------------------------------------------------------
// Weak references
// ---------------------------------------------------------------------------------------------
const World::ObjectSlot World::kNoObjectSlot{};
const World::ComponentSlot World::kNoComponentSlot{};

// Remembers the slot and the generation it had, not the object. FlushDestroyed raises the
// generation when it frees the object, so a reference taken at generation 3 can be told from a new
// object that uses the same slot at 4. The slots must keep their address for this to work. Null or
// an already destroyed object leaves the reference at its defaults.
ObjectRef::ObjectRef(GameObject* obj) {
  if (obj && !obj->isDestroyed()) {
    slot_ = &obj->world().objectSlots_[obj->handle().index];
    generation_ = obj->handle().generation;
  }
}

ComponentRefBase::ComponentRefBase(Component* c) {
  if (c && !c->isDestroyed()) {
    slot_ = &c->world().componentSlots_[c->handle().index];
    generation_ = c->handle().generation;
  }
}

// ---------------------------------------------------------------------------------------------
// Component
// ---------------------------------------------------------------------------------------------
bool Component::isActiveAndEnabled() const { return enabled_ && !destroyed_ && owner_->activeInHierarchy(); }

// The flag is stored even when the object is inactive; UpdateActiveInHierarchy reads it when the
// object comes on. `enableCalled_` pairs the callbacks, so OnDisable follows only an OnEnable that
// was made.
void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (destroyed_ || !owner_->activeInHierarchy()) return;
  if (enabled && !enableCalled_) {
    // Set before the callback: if OnEnable disables its own component, the nested call finds the
    // mark set and runs OnDisable.
    enableCalled_ = true;
    world().Enlist(*this);
    OnEnable();
    if (!started_) world().impl_->pendingStart.push_back(handle_);
  } else if (!enabled && enableCalled_) {
    enableCalled_ = false;
    OnDisable();
  }
}

// Switching off only lowers the flag, and the next Update visit drops the component from the list.
// Switching on while the component is not enabled also just stores the flag, since Enlist runs
// when it is enabled.
void Component::SetUpdating(bool on) {
  runsUpdate_ = on;
  if (on && enableCalled_) world().Enlist(*this);  // listed again unless still listed
}

void Component::Invoke(std::string name, double delay, InlineFunction step) {
  world().ScheduleStep(*this, std::move(name), delay, std::move(step));
}
void Component::CancelInvoke(std::string_view name) { world().CancelSteps(*this, name, false); }
void Component::CancelInvoke() { world().CancelSteps(*this, {}, true); }
bool Component::IsInvoking(std::string_view name) const { return world().HasStep(*this, name); }
void Component::StartRoutine(Routine routine) { world().AddRoutine(*this, std::move(routine)); }
void Component::StopAllRoutines() { world().DropRoutines(*this); }

// ---------------------------------------------------------------------------------------------
// GameObject
// ---------------------------------------------------------------------------------------------
GameObject::~GameObject() = default;

// Returns a fresh vector, so a caller may reparent or destroy children while walking it. Handles
// that no longer resolve are left out, which means childCount and GetChild count by this list and
// not by the raw `children_`.
std::vector<GameObject*> GameObject::children() const {
  std::vector<GameObject*> out;
  out.reserve(children_.size());
  for (Handle h : children_)
    if (GameObject* c = world_->GetObject(h)) out.push_back(c);
  return out;
}

int GameObject::childCount() const { return static_cast<int>(children().size()); }

GameObject* GameObject::GetChild(int index) const {
  auto c = children();
  return index >= 0 && index < static_cast<int>(c.size()) ? c[index] : nullptr;
}

namespace {
// Walks a path of child names from `from`; Obj is GameObject or const GameObject, so each
// overload of FindChild hands out the constness it was called with.
template <class Obj>
Obj* FindPath(Obj* from, std::string_view path) {
  // For "Panel/Row" the first round finds "Panel" and leaves "Row", and the second finds "Row" and
  // leaves nothing. An empty path returns the start itself, and "Panel/" gives the same as
  // "Panel". The first child with a matching name is taken without backtracking: if two are named
  // "Panel" and only the second has a "Row", the result is null.
  Obj* cur = from;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    Obj* next = nullptr;
    for (GameObject* c : cur->children())
      if (c->name == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return cur;
}
}  // namespace

GameObject* GameObject::FindChild(std::string_view path) { return FindPath(this, path); }
const GameObject* GameObject::FindChild(std::string_view path) const { return FindPath(this, path); }

// Visits parents before children and siblings in order, until `visit` returns true.
void GameObject::VisitDepthFirst(bool includeInactive, const std::function<bool(GameObject&)>& visit) const {
  if (destroyed_ || (!includeInactive && !activeInHierarchy_)) return;
  // Depth-first with an explicit stack so deep trees cannot overflow.
  // The world hands out its objects mutable; visiting through it keeps this method honest.
  std::vector<GameObject*> stack{world_->GetObject(handle_)};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    if (visit(*o)) return;
    // Children are pushed last to first, so the first is popped first: with children A and B, A
    // and its whole subtree come before B. They are read after the visit, so children the visit
    // added to this object are walked too.
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) {
      GameObject* c = world_->GetObject(*it);
      if (c && (includeInactive || c->activeInHierarchy_)) stack.push_back(c);
    }
  }
}

void GameObject::SetParent(GameObject* newParent, bool worldPositionStays) {
  if (newParent == parent()) return;
  // Checked before anything is changed, so a refused call leaves the tree as it was. Starting at
  // newParent itself also catches an object given itself as parent.
  for (GameObject* p = newParent; p; p = p->parent())
    if (p == this) {
      Log::Error("SetParent: an object cannot become its own descendant: " + name);
      return;
    }
  // Read while the old parent still applies; after the links change, the same local values would
  // give another place in the world.
  const Vector3 pos = transform_.position();
  const Quaternion rot = transform_.rotation();
  if (GameObject* old = parent()) {
    auto& v = old->children_;
    v.erase(std::remove(v.begin(), v.end(), handle_), v.end());
  }
  parent_ = newParent ? newParent->handle_ : Handle{};
  parentPtr_ = newParent;
  if (newParent) newParent->children_.push_back(handle_);
  // Comes before the restoring calls, which have to work against the new parent. Position and
  // rotation are restored, scale is not.
  transform_.MarkChanged();
  if (worldPositionStays) {
    transform_.SetPosition(pos);
    transform_.SetRotation(rot);
  }
  // Last, because it can run Awake, OnEnable and OnDisable, and those should see the finished
  // tree. An object without a parent counts as having an active one.
  UpdateActiveInHierarchy(newParent ? newParent->activeInHierarchy_ : true);
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  GameObject* p = parent();
  UpdateActiveInHierarchy(p ? p->activeInHierarchy_ : true);
}

// An object is active in the hierarchy when it and all its ancestors are switched on. Switching on
// a child under an inactive parent therefore leaves `now` false and runs no callback; the child
// comes on when the parent does. Callbacks run on a parent before its children.
void GameObject::UpdateActiveInHierarchy(bool parentActive) {
  const bool now = parentActive && activeSelf_ && !destroyed_;
  if (now != activeInHierarchy_) {
    activeInHierarchy_ = now;
    // Index loop: a callback may add components to this object.
    for (size_t i = 0; i < components_.size(); ++i) {
      Component* c = components_[i].get();
      if (c->destroyed_) continue;
      if (now) {
        if (!c->awoken_) {
          c->awoken_ = true;
          c->Awake();
        }
        // `activeInHierarchy_` is read again because Awake may have switched the object off;
        // `enableCalled_` is checked because Awake may already have led to OnEnable.
        if (c->enabled_ && !c->enableCalled_ && activeInHierarchy_) {
          c->enableCalled_ = true;
          world_->Enlist(*c);
          c->OnEnable();
          if (!c->started_) world_->impl_->pendingStart.push_back(c->handle_);
        }
      } else if (c->enableCalled_) {
        c->enableCalled_ = false;
        c->OnDisable();
      }
    }
    // After the OnDisable calls, so steps and routines those callbacks started are dropped as
    // well.
    if (!now) world_->OnObjectDeactivated(*this);
  }
  // Copied because callbacks below may add, move or remove children; each handle is resolved only
  // when its turn comes. The current `activeInHierarchy_` is passed on instead of `now`, since a
  // callback may have changed it.
  const std::vector<Handle> kids = children_;
  for (Handle h : kids)
    if (GameObject* c = world_->GetObject(h)) c->UpdateActiveInHierarchy(activeInHierarchy_);
}

// Takes ownership of the component and registers it everywhere before its first callback, so Awake
// can already use its owner, world and handle. On an inactive object Awake and OnEnable wait for
// UpdateActiveInHierarchy.
void GameObject::Attach(std::unique_ptr<Component> c) {
  World::Impl& w = *world_->impl_;
  uint32_t index;
  if (!w.freeComponents.empty()) {
    index = w.freeComponents.back();
    w.freeComponents.pop_back();
  } else {
    index = static_cast<uint32_t>(w.world->componentSlots_.size());
    w.world->componentSlots_.Add();
  }
  Component* raw = c.get();
  w.world->componentSlots_[index].component = raw;
  w.world->componentSlots_[index].live = raw;
  raw->owner_ = this;
  raw->world_ = world_;
  raw->transform_ = &transform_;
  raw->handle_ = {index, w.world->componentSlots_[index].generation};
  raw->seq_ = w.componentSeq++;
  components_.push_back(std::move(c));
  // `found_` is cleared wherever the object's set of components changes, so nothing remembered
  // from the old set is used.
  found_.clear();
  w.updateOrder.push_back(raw->handle_);
  auto [bucket, added] = w.buckets.try_emplace(std::type_index(typeid(*raw)));
  bucket->second.push_back(raw->handle_);
  // A type seen for the first time may answer queries that were cached without it. More components
  // of a known type go into a bucket the cached answers already point to.
  if (added) w.queryCache.clear();
  if (activeInHierarchy_) {
    raw->awoken_ = true;
    raw->Awake();
    // Awake may have disabled or destroyed the component, switched the object off, or already led
    // to OnEnable, so each of these is checked again.
    if (raw->enabled_ && !raw->destroyed_ && activeInHierarchy_ && !raw->enableCalled_) {
      raw->enableCalled_ = true;
      world_->Enlist(*raw);
      raw->OnEnable();
      w.pendingStart.push_back(raw->handle_);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Routines
// ---------------------------------------------------------------------------------------------
Routine& Routine::operator=(Routine&& o) noexcept {
  // The frame held so far is destroyed and the source is emptied, so each frame has one owner.
  // Without the self-check, assigning a routine to itself would destroy its own frame.
  if (this != &o) {
    if (handle_) handle_.destroy();
    handle_ = o.handle_;
    o.handle_ = {};
  }
  return *this;
}
Routine::~Routine() {
  if (handle_) handle_.destroy();
}
void Routine::promise_type::unhandled_exception() { Log::Error("A routine failed with an exception and was stopped"); }

// Leaves the wait in the promise, where the routine pass of Step reads it. A wait in seconds
// becomes a deadline on the game clock at the moment of suspension: 1.5 s asked at 10.0 gives
// 11.5. The other kinds need no deadline.
void detail::WaitAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) noexcept {
  auto& p = h.promise();
  p.wait = std::move(wait);
  if (p.world) {
    if (p.wait.kind == Routine::Wait::Kind::GameSeconds) p.wait.until = p.world->time().gameTime() + p.wait.seconds;
  }
}

// ---------------------------------------------------------------------------------------------
// World
// ---------------------------------------------------------------------------------------------
World::World(uint64_t seed) : impl_(std::make_unique<Impl>()), random_(seed) { impl_->world = this; }

World::~World() {
  // Routines first (their frames may hold references into objects), then every object.
  for (auto& r : impl_->routines)
    if (r.coroutine) r.coroutine.destroy();
  for (auto& r : impl_->newRoutines)
    if (r.coroutine) r.coroutine.destroy();
  impl_->routines.clear();
  impl_->newRoutines.clear();
  // Only the roots are passed on, since Destroy takes the whole subtree with it. OnDisable and
  // OnDestroy still run for what is left at the end.
  for (GameObject* o : AllObjects(true))
    if (!o->parent()) Destroy(o);
  FlushDestroyed();
}

// Also finds objects already marked destroyed but not yet freed, whose `live` pointer is null.
// FlushDestroyed depends on this to reach them. A handle from an earlier use of the slot fails the
// generation test.
GameObject* World::RawObject(Handle h) const {
  if (!h || h.index >= objectSlots_.size()) return nullptr;
  const auto& slot = objectSlots_[h.index];
  return slot.generation == h.generation ? slot.object.get() : nullptr;
}

void World::FlushDestroyed() {
  Impl& w = *impl_;
  size_t freed = 0;
  // An OnDestroy may destroy more objects or components. Those go into the queues, which were
  // moved out before the walk, and are taken in another round until both are empty.
  while (!w.destroyQueue.empty() || !w.componentDestroyQueue.empty()) {
    // Everything freed in this round was marked destroyed before it was queued.
    w.UnlistDestroyed();
    auto comps = std::move(w.componentDestroyQueue);
    w.componentDestroyQueue.clear();
    for (Handle h : comps) {
      if (h.index >= w.world->componentSlots_.size() || w.world->componentSlots_[h.index].generation != h.generation)
        continue;
      Component* c = w.world->componentSlots_[h.index].component;
      if (!c) continue;
      c->OnDestroy();
      // The slot is emptied and its generation raised before the index can be reused, so old
      // handles stop matching.
      w.world->componentSlots_[h.index].component = nullptr;
      w.world->componentSlots_[h.index].generation++;
      w.freeComponents.push_back(h.index);
      c->owner_->found_.clear();
      auto& v = c->owner_->components_;
      // This frees the component, so `c` must not be used after it; its owner's data is reached
      // before that.
      v.erase(std::remove_if(v.begin(), v.end(), [c](auto& p) { return p.get() == c; }), v.end());
      ++freed;
    }
    auto roots = std::move(w.destroyQueue);
    w.destroyQueue.clear();
    for (Handle h : roots) {
      GameObject* root = RawObject(h);
      if (!root) continue;
      // Leaves first, so a parent's OnDestroy still sees no half-gone child.
      std::vector<GameObject*> order{root};
      // The list grows while it is walked, giving parents before children. For R with children A
      // and B, and X under A, it is R, A, B, X; read backwards, X, B, A, R.
      for (size_t i = 0; i < order.size(); ++i)
        for (Handle ch : order[i]->children_)
          if (GameObject* c = RawObject(ch)) order.push_back(c);
      // Every OnDestroy of the tree runs before any of its objects is freed, so a callback can
      // still reach the memory of the others.
      for (auto it = order.rbegin(); it != order.rend(); ++it)
        for (auto& c : (*it)->components_) c->OnDestroy();
      if (GameObject* p = RawObject(root->parent_)) {
        auto& v = p->children_;
        v.erase(std::remove(v.begin(), v.end(), root->handle_), v.end());
      }
      for (auto it = order.rbegin(); it != order.rend(); ++it) {
        GameObject* o = *it;
        for (auto& c : o->components_) {
          auto& slot = w.world->componentSlots_[c->handle_.index];
          if (slot.component == c.get()) {
            slot.component = nullptr;
            slot.generation++;
            w.freeComponents.push_back(c->handle_.index);
          }
          ++freed;
        }
        // Copied out because the reset below frees the object, its components and the handle
        // inside it.
        const Handle oh = o->handle_;
        w.world->objectSlots_[oh.index].object.reset();
        w.world->objectSlots_[oh.index].generation++;
        w.freeObjects.push_back(oh.index);
        ++freed;
      }
    }
  }
  // Counts freed objects and components together. Stale handles in the ordered lists do no harm,
  // as they no longer resolve, so cleaning waits until over 256 have gathered and they exceed half
  // the size of updateOrder: with 1000 entries there, from 501 on.
  w.deadInOrder += freed;
  // Compact the ordered lists once enough of their entries are dead.
  if (w.deadInOrder > 256 && w.deadInOrder * 2 > w.updateOrder.size()) {
    auto alive = [&](Handle h) { return GetComponentByHandle(h) != nullptr; };
    w.updateOrder.erase(std::remove_if(w.updateOrder.begin(), w.updateOrder.end(), [&](Handle h) { return !alive(h); }),
                        w.updateOrder.end());
    w.creationOrder.erase(std::remove_if(w.creationOrder.begin(), w.creationOrder.end(),
                                         [&](Handle h) { return GetObject(h) == nullptr; }),
                          w.creationOrder.end());
    // Handles are removed but the buckets themselves stay, even empty ones, because queryCache and
    // exactBuckets hold pointers to them.
    for (auto& [type, handles] : w.buckets)
      handles.erase(std::remove_if(handles.begin(), handles.end(), [&](Handle h) { return !alive(h); }), handles.end());
    w.deadInOrder = 0;
  }
}

GameObject& World::CreateObject(std::string name, GameObject* parent) {
  uint32_t index;
  if (!impl_->freeObjects.empty()) {
    index = impl_->freeObjects.back();
    impl_->freeObjects.pop_back();
  } else {
    index = static_cast<uint32_t>(objectSlots_.size());
    objectSlots_.Add();
  }
  auto& slot = objectSlots_[index];
  slot.object.reset(new GameObject());
  // `object` owns the memory until the flush, while `live` is cleared as soon as the object is
  // marked destroyed.
  slot.live = slot.object.get();
  GameObject& o = *slot.object;
  o.world_ = this;
  o.handle_ = {index, slot.generation};
  o.name = std::move(name);
  o.transform_.owner_ = &o;
  // A child takes its parent's scene. Without a parent, the scene being built wins over the active
  // one, which differs from it while a scene is loaded beside others.
  o.scene_ = parent ? parent->scene_ : (!buildingScene_.empty() ? buildingScene_ : activeScene_);
  impl_->creationOrder.push_back(o.handle_);
  if (parent) {
    o.parent_ = parent->handle_;
    o.parentPtr_ = parent;
    parent->children_.push_back(o.handle_);
    // Set directly, without UpdateActiveInHierarchy: a new object has no components or children
    // that would need a callback.
    o.activeInHierarchy_ = parent->activeInHierarchy_;
  } else {
    o.activeInHierarchy_ = true;
  }
  return o;
}

GameObject& World::Instantiate(const Template& tmpl, GameObject* parent) {
  GameObject& root = CreateObject(tmpl.name, parent);
  // Switched off before the builder runs, so Awake and OnEnable do not run on a half-built tree.
  // Unless the builder switches it on, the caller gets an inactive object and has to activate it
  // once it is set up. Without a builder the result is an empty inactive object.
  root.SetActive(false);
  if (tmpl.build) {
    tmpl.build(root);
  } else {
    Log::Error("Instantiate: template has no builder: " + tmpl.name);
  }
  return root;
}

namespace {
// Collects the object and all its descendants, inactive ones included, parents first. It changes
// nothing; Destroy sets the marks from this list.
void MarkDestroyed(GameObject& o, std::vector<GameObject*>& out) {
  o.VisitDepthFirst(true, [&](GameObject& x) {
    out.push_back(&x);
    return false;
  });
}
}  // namespace

// Null and already destroyed objects are ignored, so destroying twice has no effect. Memory stays
// valid until FlushDestroyed, which lets the current frame finish with pointers it still holds.
void World::Destroy(GameObject* obj, double delay) {
  if (!obj || obj->destroyed_) return;
  if (delay > 0.0) {
    // The deadline is on the game clock, so it stands still while the time scale is zero. Until
    // then the object stays as active as it was.
    impl_->delayedDestroys.push_back({time_.gameTime() + delay, obj->handle_});
    return;
  }
  std::vector<GameObject*> subtree;
  MarkDestroyed(*obj, subtree);
  // Disable first (while the tree is still intact), then mark: queries stop finding it.
  for (GameObject* o : subtree) {
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      if (c->enableCalled_) {
        c->enableCalled_ = false;
        c->OnDisable();
      }
    }
  }
  for (GameObject* o : subtree) {
    o->destroyed_ = true;
    objectSlots_[o->handle_.index].live = nullptr;
    // The children stop seeing their destroyed parents, so their world values change.
    o->transform_.MarkChanged();
    o->activeInHierarchy_ = false;
    for (auto& c : o->components_) {
      c->destroyed_ = true;
      componentSlots_[c->handle_.index].live = nullptr;
    }
    o->found_.clear();
    // Runs after the marks are set. ScheduleStep refuses destroyed owners, so nothing can be
    // scheduled behind this, while steps added by the OnDisable calls above are still caught.
    OnObjectDeactivated(*o);
  }
  // Only the root is queued; FlushDestroyed walks down from it.
  impl_->destroyQueue.push_back(obj->handle_);
}

// Same order as for an object, for one component: its steps and routines are dropped at once,
// while the object and its other components carry on.
void World::Destroy(Component* component) {
  if (!component || component->destroyed_) return;
  if (component->enableCalled_) {
    component->enableCalled_ = false;
    component->OnDisable();
  }
  component->destroyed_ = true;
  componentSlots_[component->handle_.index].live = nullptr;
  component->owner_->found_.clear();
  CancelSteps(*component, {}, true);
  DropRoutines(*component);
  impl_->componentDestroyQueue.push_back(component->handle_);
}

std::vector<GameObject*> World::AllObjects(bool includeInactive) const {
  std::vector<GameObject*> out;
  out.reserve(impl_->creationOrder.size());
  for (Handle h : impl_->creationOrder)
    if (GameObject* o = GetObject(h))
      if (includeInactive || o->activeInHierarchy_) out.push_back(o);
  return out;
}

GameObject* World::Find(std::string_view name, bool includeInactive) const {
  // Objects are tried in creation order, so the oldest wins when several share a name.
  for (Handle h : impl_->creationOrder)
    if (GameObject* o = GetObject(h))
      if ((includeInactive || o->activeInHierarchy_) && o->name == name) return o;
  return nullptr;
}

std::vector<GameObject*> World::FindObjectsWithTag(std::string_view tag, bool includeInactive) const {
  std::vector<GameObject*> out;
  for (Handle h : impl_->creationOrder)
    if (GameObject* o = GetObject(h))
      if ((includeInactive || o->activeInHierarchy_) && o->tag == tag) out.push_back(o);
  return out;
}

const std::vector<const std::vector<Handle>*>& World::Impl::MatchingBuckets(const World& world,
                                                                            const std::type_info& query,
                                                                            bool (*test)(const Component*)) {
  auto cached = queryCache.find(std::type_index(query));
  if (cached != queryCache.end()) return cached->second;
  // A bucket's type is tested on one of its live components; a bucket with none cannot be
  // decided now, so the answer is only kept when every bucket was decided.
  scratch.clear();
  bool complete = true;
  for (auto& bucket : buckets) {
    const auto& handles = bucket.second;
    Component* sample = nullptr;
    // Any live component will do, since every entry of a bucket has the same dynamic type. A
    // bucket skipped for want of one has nothing live to contribute, so the answer is right for
    // now even when it is not kept.
    for (Handle h : handles)
      if ((sample = world.GetComponentByHandle(h))) break;
    if (!sample) {
      complete = false;
      continue;
    }
    if (test(sample)) scratch.push_back(&handles);
  }
  // The returned reference to `scratch` is good only until the next uncached query, which refills
  // it.
  if (!complete) return scratch;
  return queryCache.emplace(std::type_index(query), scratch).first->second;
}

Component* World::FindFirstComponent(const std::type_info& query, TypeTest test, bool includeInactive) const {
  Component* best = nullptr;
  for (const std::vector<Handle>* bucket : impl_->MatchingBuckets(*this, query, test))
    for (Handle h : *bucket) {
      Component* c = GetComponentByHandle(h);
      if (!c || (!includeInactive && !c->owner_->activeInHierarchy())) continue;
      // Each bucket offers its earliest match and the lowest `seq_` wins: offers of 12 and 4 from
      // two types give the component with 4, the older one.
      if (!best || c->seq_ < best->seq_) best = c;
      break;  // a bucket is in creation order: its first live match is its earliest
    }
  return best;
}

const std::vector<Handle>* World::ExactTypeBucket(const std::type_info& type) const {
  // Asked many times a frame for a few types: their buckets are remembered by the type's
  // address, which spares hashing its name. The buckets live in an unordered_map, whose values
  // keep their address as it grows; a type without a bucket yet is not remembered.
  for (const auto& [known, bucket] : impl_->exactBuckets)
    if (known == &type) return bucket;
  auto it = impl_->buckets.find(std::type_index(type));
  if (it == impl_->buckets.end()) return nullptr;
  impl_->exactBuckets.emplace_back(&type, &it->second);
  return &it->second;
}

void World::CollectComponents(const std::type_info& query, TypeTest test, bool includeInactive,
                              const std::function<void(Component*)>& out) const {
  const auto& buckets = impl_->MatchingBuckets(*this, query, test);
  auto live = [&](Handle h) -> Component* {
    Component* c = GetComponentByHandle(h);
    return c && (includeInactive || c->owner_->activeInHierarchy()) ? c : nullptr;
  };
  // A single bucket is already in creation order and needs no sorting. Several are gathered and
  // sorted by `seq_`, so a query for a base class also reports in creation order.
  if (buckets.size() == 1) {
    for (Handle h : *buckets[0])
      if (Component* c = live(h)) out(c);
    return;
  }
  std::vector<Component*> all;
  for (const std::vector<Handle>* bucket : buckets)
    for (Handle h : *bucket)
      if (Component* c = live(h)) all.push_back(c);
  std::sort(all.begin(), all.end(), [](Component* a, Component* b) { return a->seq_ < b->seq_; });
  for (Component* c : all) out(c);
}

void World::RegisterScene(std::string name, std::function<void(World&)> builder) {
  impl_->sceneBuilders[std::move(name)] = std::move(builder);
}

// Builds the scene at once, inside the call, and does not remove objects that already exist.
void World::LoadScene(std::string_view name) {
  auto it = impl_->sceneBuilders.find(name);
  if (it == impl_->sceneBuilders.end()) {
    Log::Error("Scene not found: " + std::string(name));
    return;
  }
  // On the very first load the name is made active before the builder runs, so the builder does
  // not see an empty active scene. Later loads keep the previous name active until the builder has
  // finished.
  const bool first = activeScene_.empty();
  buildingScene_ = std::string(name);
  if (first) activeScene_ = buildingScene_;
  it->second(*this);
  buildingScene_.clear();
  activeScene_ = std::string(name);
}

// Builds nothing yet; the next Step runs the builder and sets `isDone`. An unknown name is
// reported only then, and `isDone` is set for it too, so a caller waiting on it does not hang.
std::shared_ptr<SceneLoad> World::LoadSceneAdditiveAsync(std::string_view name) {
  auto op = std::make_shared<SceneLoad>();
  op->name = std::string(name);
  impl_->pendingLoads.push_back({op->name, op});
  return op;
}

size_t World::componentCount() const {
  size_t n = 0;
  for (size_t i = 0; i < componentSlots_.size(); ++i)
    if (componentSlots_[i].live) ++n;
  return n;
}

size_t World::pendingStepCount() const { return impl_->liveSteps; }

// The delay counts on the game clock, and a negative one is taken as zero. Scheduled at 5.0 with
// 0.5, the step runs in the first Step whose game time reaches 5.5, provided the owner's object is
// active then.
void World::ScheduleStep(Component& owner, std::string name, double delay, InlineFunction step) {
  if (owner.destroyed_) return;
  StepEntry* e = impl_->NewStep();
  e->due = time_.gameTime() + std::max(0.0, delay);
  e->seq = impl_->stepSeq++;
  e->owner = owner.handle_;
  e->name = std::move(name);
  e->fn = std::move(step);
  impl_->stepHeap.push(e);
  impl_->liveSteps++;
}

void World::CancelSteps(const Component& owner, std::string_view name, bool all) {
  // The heap cannot be searched by owner; cancelled entries lose their owner and are skipped
  // when they come up.
  if (impl_->liveSteps == 0) return;
  for (auto& e : impl_->stepStore) {
    // The `fn` test keeps finished and cancelled entries from being counted down twice. A
    // cancelled entry is not handed back here, since the heap still points to it; Step recycles
    // it.
    if (e->owner == owner.handle_ && e->fn && (all || e->name == name)) {
      e->owner = {};
      e->fn = nullptr;
      impl_->liveSteps--;
    }
  }
}

// A step that is running has already left the store, so asking for its own name from inside it
// gives false unless it was scheduled again.
bool World::HasStep(const Component& owner, std::string_view name) const {
  if (impl_->liveSteps == 0) return false;
  for (auto& e : impl_->stepStore)
    if (e->owner == owner.handle_ && e->fn && e->name == name) return true;
  return false;
}

void World::AddRoutine(Component& owner, Routine routine) {
  // From here this function owns the frame: each way out either destroys it or stores it in an
  // entry.
  auto h = routine.Release();
  if (!h) return;
  if (owner.destroyed_ || !owner.owner_->activeInHierarchy()) {
    h.destroy();
    return;
  }
  // Set before the first resume, because a wait in seconds reads the game time through it.
  h.promise().world = this;
  h.resume();  // run to the first wait at once
  if (h.done()) {
    h.destroy();
    return;
  }
  // Recording the current frame keeps a routine that waits for the next frame from going on in
  // this one: started in Update of frame 10, it is checked later in the same frame, finds 10 > 10
  // false, and continues in frame 11.
  RoutineEntry entry{owner.handle_, h, time_.frameCount()};
  if (impl_->runningRoutines)
    impl_->newRoutines.push_back(entry);
  else
    impl_->routines.push_back(entry);
}

void World::DropRoutines(const Component& owner) {
  auto drop = [&](std::vector<RoutineEntry>& v) {
    for (auto& r : v)
      if (r.owner == owner.handle_ && r.coroutine) {
        if (impl_->runningRoutines) {
          // Destroyed after the loop: the routine being resumed may be the caller.
          r.owner = {};
        } else {
          r.coroutine.destroy();
          r.coroutine = {};
        }
      }
  };
  drop(impl_->routines);
  drop(impl_->newRoutines);
  // Entries are erased only outside the loop in Step, which walks the vector by index and holds
  // references into it.
  if (!impl_->runningRoutines) {
    auto dead = [](const RoutineEntry& r) { return !r.coroutine; };
    impl_->routines.erase(std::remove_if(impl_->routines.begin(), impl_->routines.end(), dead), impl_->routines.end());
  }
}

// Steps and routines end with the object's activity and do not come back when it is switched on
// again. Disabling a single component does not come through here, so its steps and routines go on.
void World::OnObjectDeactivated(GameObject& obj) {
  for (auto& c : obj.components_) {
    CancelSteps(*c, {}, true);
    DropRoutines(*c);
  }
}

void World::SendApplicationPause(bool paused) {
  for (Handle h : impl_->updateOrder)
    if (Component* c = GetComponentByHandle(h); c && c->isActiveAndEnabled()) c->OnApplicationPause(paused);
}

void World::SendApplicationFocus(bool focused) {
  for (Handle h : impl_->updateOrder)
    if (Component* c = GetComponentByHandle(h); c && c->isActiveAndEnabled()) c->OnApplicationFocus(focused);
}

void World::SendCollision(GameObject& obj, const Collision& collision) {
  if (obj.destroyed_ || !obj.activeInHierarchy_) return;
  // Walked by index because a handler may add components to this object; one that a handler
  // disables before its turn is skipped.
  for (size_t i = 0; i < obj.components_.size(); ++i) {
    Component* c = obj.components_[i].get();
    if (c->isActiveAndEnabled()) c->OnCollisionEnter(collision);
  }
}

// The marks make repeated calls harmless: a component is on a list or its pending list at most
// once until VisitList drops it. If a pass has not yet run this frame, a component enlisted now is
// part of it.
void World::Enlist(Component& c) {
  Impl& w = *impl_;
  if (c.runsUpdate_ && !c.inUpdateList_) {
    c.inUpdateList_ = true;
    w.updatePending.push_back(&c);
  }
  if (c.runsLateUpdate_ && !c.inLateUpdateList_) {
    c.inLateUpdateList_ = true;
    w.lateUpdatePending.push_back(&c);
  }
  if (c.runsFixedUpdate_ && !c.inFixedUpdateList_) {
    c.inFixedUpdateList_ = true;
    w.fixedUpdatePending.push_back(&c);
  }
}

void World::Step(double realSeconds) {
  Impl& w = *impl_;
  if (realSeconds < 0.0) realSeconds = 0.0;

  // 1. Clocks.
  time_.unscaledDeltaTime_ = static_cast<float>(realSeconds);
  // Only this delta follows the time scale: 0.05 s at scale 0.5 gives 0.025. Steps, timed waits
  // and delayed destruction use the game clock it feeds, so they slow down and stop with it.
  time_.deltaTime_ = static_cast<float>(realSeconds * time_.timeScale_);
  time_.realTime_ += realSeconds;
  time_.gameTime_ += time_.deltaTime_;

  // 2. Views loading beside the others complete.
  if (!w.pendingLoads.empty()) {
    // Moved out first, so a load requested by a builder waits for the next frame instead of
    // changing the list being walked.
    auto loads = std::move(w.pendingLoads);
    w.pendingLoads.clear();
    for (auto& [name, op] : loads) {
      auto it = w.sceneBuilders.find(name);
      if (it == w.sceneBuilders.end()) {
        Log::Error("Scene not found: " + name);
      } else {
        buildingScene_ = name;
        it->second(*this);
        buildingScene_.clear();
      }
      op->isDone = true;
    }
  }

  // 3. Start, for components that became enabled since the last frame.
  auto runStarts = [&] {
    // Start may create or enable more components, so this repeats until none is left, and they too
    // are started before physics and Update. Components enabled later in the frame wait for the
    // next Step, and the `started_` checks hold back their per-frame calls until then.
    while (!w.pendingStart.empty()) {
      auto pending = std::move(w.pendingStart);
      w.pendingStart.clear();
      for (Handle h : pending) {
        Component* c = GetComponentByHandle(h);
        if (c && !c->started_ && c->isActiveAndEnabled()) {
          c->started_ = true;
          c->Start();
        }
      }
    }
  };
  runStarts();

  // 4. Fixed steps with physics.
  const float fixed = time_.fixedDeltaTime_;
  if (fixed > 0.0f) {
    // With a fixed step of 0.02, a frame of 0.05 runs two steps and leaves 0.01; the next such
    // frame starts from 0.06 and runs three.
    w.fixedAccumulator += time_.deltaTime_;
    int steps = 0;
    while (w.fixedAccumulator >= fixed && steps < kMaxFixedStepsPerFrame) {
      w.VisitList(
          w.fixedUpdateList, w.fixedUpdatePending,
          [](Component* c) { return c->runsFixedUpdate_ && c->isActiveAndEnabled(); },
          [](Component* c) { c->inFixedUpdateList_ = false; },
          [](Component* c) {
            if (c->started_) c->FixedUpdate();
          });
      // After the FixedUpdate calls, so what they change is part of the same physics step.
      if (services_.physics) services_.physics->Step(fixed);
      w.fixedAccumulator -= fixed;
      ++steps;
    }
    if (steps == kMaxFixedStepsPerFrame) w.fixedAccumulator = 0.0;  // never spiral after a stall
  }

  // 5. Update.
  w.VisitList(
      w.updateList, w.updatePending, [](Component* c) { return c->runsUpdate_ && c->isActiveAndEnabled(); },
      [](Component* c) { c->inUpdateList_ = false; },
      [](Component* c) {
        if (c->started_) c->Update();
      });

  // 6. Scheduled steps that are due (not those scheduled during this pass).
  {
    // Steps scheduled from here on have a seq at or above this. Without the limit, a step that
    // schedules itself again with no delay would keep this loop from ending. Such entries are set
    // aside and pushed back afterwards.
    const uint64_t seqLimit = w.stepSeq;
    const double now = time_.gameTime_;
    std::vector<StepEntry*> later;
    while (!w.stepHeap.empty() && w.stepHeap.top()->due <= now) {
      StepEntry* e = w.stepHeap.top();
      w.stepHeap.pop();
      if (e->seq >= seqLimit) {
        later.push_back(e);
        continue;
      }
      if (!e->fn) {  // cancelled
        w.FreeStep(e);
        continue;
      }
      w.liveSteps--;
      Component* owner = GetComponentByHandle(e->owner);
      // Moved out and the entry recycled before the call, because the function may schedule again
      // and take this very entry.
      auto fn = std::move(e->fn);
      w.FreeStep(e);
      // Only the object's activity counts here: a disabled component still gets its step. A step
      // whose owner is gone or inactive is dropped, not postponed.
      if (owner && owner->gameObject().activeInHierarchy()) fn();
    }
    for (StepEntry* e : later) w.stepHeap.push(e);
  }

  // 7. Routines.
  {
    w.runningRoutines = true;
    for (size_t i = 0; i < w.routines.size(); ++i) {
      RoutineEntry& r = w.routines[i];
      if (!r.coroutine) continue;
      Component* owner = GetComponentByHandle(r.owner);
      if (!owner || !owner->gameObject().activeInHierarchy()) {
        r.coroutine.destroy();
        r.coroutine = {};
        continue;
      }
      auto& wait = r.coroutine.promise().wait;
      bool ready = false;
      switch (wait.kind) {
        case Routine::Wait::Kind::NextFrame:
          ready = time_.frameCount_ > r.suspendedFrame;
          break;
        case Routine::Wait::Kind::GameSeconds:
          ready = time_.gameTime_ >= wait.until;
          break;
        case Routine::Wait::Kind::Until:
          // Asked once per frame; a wait without a predicate is ready at once.
          ready = !wait.predicate || wait.predicate();
          break;
      }
      if (!ready) continue;
      auto h = r.coroutine;
      h.resume();
      // Read again after the resume, because the routine may have stopped its own owner's
      // routines. DropRoutines then only cleared the owner, and the frame is destroyed here, once
      // it is no longer running.
      RoutineEntry& after = w.routines[i];  // the vector does not grow during the loop
      if (h.done() || !after.owner) {
        h.destroy();
        after.coroutine = {};
      } else {
        after.suspendedFrame = time_.frameCount_;
      }
    }
    w.runningRoutines = false;
    // Catches routines dropped by another one after their own turn had passed.
    for (auto& r : w.routines)
      if (r.coroutine && !r.owner) {
        r.coroutine.destroy();
        r.coroutine = {};
      }
    w.routines.erase(std::remove_if(w.routines.begin(), w.routines.end(), [](auto& r) { return !r.coroutine; }),
                     w.routines.end());
    for (auto& r : w.newRoutines) {
      if (r.owner)
        w.routines.push_back(r);
      else
        r.coroutine.destroy();
    }
    w.newRoutines.clear();
  }

  // 8. LateUpdate.
  w.VisitList(
      w.lateUpdateList, w.lateUpdatePending, [](Component* c) { return c->runsLateUpdate_ && c->isActiveAndEnabled(); },
      [](Component* c) { c->inLateUpdateList_ = false; },
      [](Component* c) {
        if (c->started_) c->LateUpdate();
      });

  // 9. Delayed destruction that came due, then the deferred destruction of this frame.
  if (!w.delayedDestroys.empty()) {
    const double now = time_.gameTime_;
    std::vector<Handle> due;
    auto& v = w.delayedDestroys;
    for (auto it = v.begin(); it != v.end();) {
      if (it->first <= now) {
        due.push_back(it->second);
        it = v.erase(it);
      } else {
        ++it;
      }
    }
    // Destroyed from a separate list because Destroy runs OnDisable, which may add delayed
    // destructions while the original list would still be walked. The flush that follows frees
    // them in this same frame.
    for (Handle h : due) Destroy(GetObject(h));
  }
  FlushDestroyed();

  time_.frameCount_++;
}

void World::RunFor(double seconds, double frameSeconds) {
  // The small margin absorbs rounding: ten steps of 0.1 from zero add up to slightly less than 1.0
  // and would otherwise cause an eleventh. Whole frames are run, so 1.0 s in frames of 0.3 takes
  // four and ends at 1.2. `frameSeconds` must be above zero, or the clock does not advance and the
  // loop does not end.
  const double end = time_.realTime_ + seconds - 1e-9;
  while (time_.realTime_ < end) Step(frameSeconds);
}

}  // namespace zf
