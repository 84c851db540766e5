/*
 * Applies binary state patches to a tree of room values and records what each patch changed. Apply
 * wraps the bytes in a Frame, ApplyOps walks them, and every operation acts on the structure
 * picked by the latest switch, starting at the root, reference 0. Bookkeeping lives in Nodes keyed
 * by reference id, while the values themselves sit inside the one tree under rootValue_ or, for a
 * structure hanging nowhere, in its own Node. Locate joins the two by following parent links down
 * from the root. Structures that lose their last holder are queued during the frame and freed by
 * Collect once all operations have run.
 */
#include "runtime/room/schema_state.h"

#include <algorithm>

#include "runtime/room/room_codec.h"

namespace zf {

namespace {

// ApplyOps tests for this byte before anything else; to SchemaOp the same bits would mean
// operation 0xC0 on field 63.
constexpr uint8_t kSwitchToStructure = 0xFF;
constexpr uint8_t kTypeId = 0xD5;
// The four entry operations use only the top two bits, which leaves the low six free for a field
// index in record operations. Maps and arrays take the whole byte as the operation, so CLEAR and
// REVERSE can use low bits there.
constexpr uint8_t kOpAdd = 0x80;
constexpr uint8_t kOpReplace = 0x00;
constexpr uint8_t kOpDelete = 0x40;
constexpr uint8_t kOpDeleteAndAdd = 0xC0;
constexpr uint8_t kOpClear = 0x0A;
constexpr uint8_t kOpReverse = 0x0F;
// A guard against frames that nest structures without end or point a child at its ancestor.
constexpr int kMaxDepth = 32;
// Array positions beyond this are refused (a forged index would otherwise grow the array).
constexpr uint64_t kMaxArrayItems = 1u << 16;

// FieldName returns a reference, so the empty name needs storage that outlives the call.
const std::string kNoName;

}  // namespace

// Deep comparison that decides whether an update counts as a change. The held alternatives must
// match first, so integer 1 and double 1.0 are different values, and a NaN differs even from
// itself.
bool RoomValueEquals(const RoomValue& a, const RoomValue& b) {
  if (a.value.index() != b.value.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b.value);
        if constexpr (std::is_same_v<T, std::monostate>) {
          return true;
        } else if constexpr (std::is_same_v<T, RoomArray>) {
          if (x.size() != y.size()) return false;
          for (size_t i = 0; i < x.size(); ++i) {
            if (!RoomValueEquals(x[i], y[i])) return false;
          }
          return true;
        } else if constexpr (std::is_same_v<T, RoomMap>) {
          if (x.size() != y.size()) return false;
          // Both maps are walked in step, which relies on equal maps iterating in the same order.
          for (auto ia = x.begin(), ib = y.begin(); ia != x.end(); ++ia, ++ib) {
            if (ia->first != ib->first || !RoomValueEquals(ia->second, ib->second)) return false;
          }
          return true;
        } else {
          return x == y;
        }
      },
      a.value);
}

// What is known about one referenced structure apart from its value. Exactly one child table is in
// use, depending on the kind and on whether a collection holds records; tables of references are
// what Collect follows to release children.
struct SchemaState::Node {
  FieldKind kind = FieldKind::Ref;   // Ref: a record; Map; Array
  const SchemaClass* cls = nullptr;  // for records
  SchemaField element;               // for collections: what the entries hold
  // Counts the slots holding this structure: Place adds one, Release and Collect take one away. A
  // new node starts at zero and is counted once it is placed.
  int refCount = 0;
  // Tells Locate where the value is: in the parent's slot when true, in `detached` when false.
  bool attached = false;
  uint64_t parent = 0;
  std::string slotKey;                                   // field name or map key in the parent
  size_t slotIndex = 0;                                  // position in a parent array
  RoomValue detached;                                    // the value while it hangs in no slot
  std::vector<int64_t> childRefs;                        // record: child per field index, -1 for none
  std::unordered_map<uint64_t, std::string> keyByIndex;  // map: wire index to key
  std::map<std::string, int64_t> childByKey;             // map of records: key to child
  std::vector<int64_t> itemRefs;                         // array of records: child per position
};

// The working state of a single Apply call. The fields from `cur` on are reset by SwitchTo and
// stay fixed until the next switch, so operations need not work out again where their structure
// hangs.
struct SchemaState::Frame {
  ByteReader r;
  // May be null, in which case Touch and EntryEvent do nothing.
  StateChanges* changes;
  std::string* error;
  // Ids whose count reached zero at some point in this frame. They are candidates only, since a
  // later operation may place them again.
  std::vector<uint64_t> released;
  uint64_t cur = 0;
  Node* curNode = nullptr;
  // Where the current structure hangs: the top-level field, and whether it sits in (or is) a
  // top-level map, with the entry's key.
  int topField = -1;
  bool isTopMap = false;
  bool inEntry = false;
  std::string entryKey;

  // Returns false in every case, so a caller can report and leave in one statement. The position
  // is where the reader stands at the failure, not where the operation began: offset 4 is reported
  // as byte 5.
  bool Fail(std::string what) {
    if (error) *error = std::move(what) + " (at byte " + std::to_string(r.Offset() + 1) + ")";
    return false;
  }
};

// Sets up the root as reference 0, attached and counted once, so that the first patch has a
// structure to write to. An unknown root type is tolerated here and reported by ApplyOps when an
// operation addresses the root.
SchemaState::SchemaState(std::shared_ptr<const SchemaTypes> types) : types_(std::move(types)) {
  rootValue_.value = RoomMap{};
  auto root = std::make_unique<Node>();
  root->kind = FieldKind::Ref;
  root->cls = types_->Find(types_->rootType);
  root->attached = true;
  root->refCount = 1;
  if (root->cls) root->childRefs.assign(root->cls->fields.size(), -1);
  nodes_.emplace(0, std::move(root));
}

// Defined here because destroying the owned Nodes needs their complete type, which exists only
// after the struct above.
SchemaState::~SchemaState() = default;

const std::string& SchemaState::FieldName(int index) const {
  const SchemaClass* cls = types_->Find(types_->rootType);
  if (!cls || index < 0 || index >= static_cast<int>(cls->fields.size())) return kNoName;
  return cls->fields[static_cast<size_t>(index)].name;
}

int SchemaState::FieldIndex(const std::string& name) const {
  const SchemaClass* cls = types_->Find(types_->rootType);
  if (!cls) return -1;
  for (size_t i = 0; i < cls->fields.size(); ++i) {
    if (cls->fields[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// Finds the current value of a structure by resolving its parent first and then its slot. For a
// record under key "a" of a map in root field "players", the calls go record, map, root, and come
// back through "players" and "a". Returns null when a link or slot is missing or the chain is too
// deep. The pointer is good only until the containers above it change, so it is looked up again
// rather than stored.
RoomValue* SchemaState::Locate(uint64_t refId, int depth) {
  if (refId == 0) return &rootValue_;
  if (depth > kMaxDepth) return nullptr;
  auto it = nodes_.find(refId);
  if (it == nodes_.end()) return nullptr;
  Node& n = *it->second;
  if (!n.attached) return &n.detached;
  RoomValue* parent = Locate(n.parent, depth + 1);
  if (!parent) return nullptr;
  if (auto* map = std::get_if<RoomMap>(&parent->value)) {
    auto slot = map->find(n.slotKey);
    return slot == map->end() ? nullptr : &slot->second;
  }
  if (auto* arr = std::get_if<RoomArray>(&parent->value)) {
    return n.slotIndex < arr->size() ? &(*arr)[n.slotIndex] : nullptr;
  }
  return nullptr;
}

// Takes the value out of its slot and keeps it in the node, so the structure can be placed again
// later in the frame with its contents. The slot is left holding a moved-from value, which callers
// then erase or overwrite.
void SchemaState::Detach(uint64_t refId) {
  auto it = nodes_.find(refId);
  if (it == nodes_.end() || !it->second->attached || refId == 0) return;
  // Must come before `attached` is cleared, because Locate would then return the node's own
  // `detached` storage instead of the slot.
  RoomValue* v = Locate(refId);
  if (v) it->second->detached = std::move(*v);
  it->second->attached = false;
}

// Gives up one hold on a structure. Nothing is freed here, so its node and detached value remain
// usable until Collect. The root is exempt.
void SchemaState::Release(Frame& f, uint64_t refId) {
  auto it = nodes_.find(refId);
  if (it == nodes_.end() || refId == 0) return;
  if (--it->second->refCount <= 0) f.released.push_back(refId);
}

// Frees unheld structures and whatever only they held, with a work list instead of recursion.
// Freeing a map of two records queues both records once their counts drop to zero. An id queued
// twice is harmless: the second time its node is no longer found.
void SchemaState::Collect(Frame& f) {
  // Freed only now: a later op of the same frame may have attached the structure again.
  std::vector<uint64_t> work = std::move(f.released);
  while (!work.empty()) {
    const uint64_t id = work.back();
    work.pop_back();
    auto it = nodes_.find(id);
    if (id == 0 || it == nodes_.end() || it->second->refCount > 0) continue;
    Node& n = *it->second;
    // Only lowers counts and queues ids, never erases, so `n` and `it` stay valid until the erase
    // at the end of the round.
    auto drop = [&](int64_t child) {
      if (child < 0) return;
      auto c = nodes_.find(static_cast<uint64_t>(child));
      if (c != nodes_.end() && --c->second->refCount <= 0) work.push_back(static_cast<uint64_t>(child));
    };
    for (int64_t c : n.childRefs) drop(c);
    for (auto& [key, c] : n.childByKey) drop(c);
    for (int64_t c : n.itemRefs) drop(c);
    nodes_.erase(it);
  }
}

// Makes `refId` the target of the following operations and works out which change reports they
// cause. The id must exist, since `at` throws otherwise; ApplyOps checks that first. For the root,
// `topField` stays -1 because each root operation names its own field.
void SchemaState::SwitchTo(Frame& f, uint64_t refId) {
  f.cur = refId;
  f.curNode = nodes_.at(refId).get();
  f.topField = -1;
  f.isTopMap = false;
  f.inEntry = false;
  f.entryKey.clear();
  if (refId == 0) return;
  // Walk up to the root to learn which top-level field this structure belongs to.
  const Node* n = f.curNode;
  // The structure visited just before `n`. When the walk ends at a top-level map, this is the
  // map's direct entry, however deep the start was: from a record nested inside player "a", the
  // entry key is still "a".
  const Node* below = nullptr;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    if (!n->attached) return;  // detached: nobody listens to it
    auto parent = nodes_.find(n->parent);
    if (parent == nodes_.end()) return;
    if (n->parent == 0) {
      f.topField = FieldIndex(n->slotKey);
      if (n->kind == FieldKind::Map) {
        if (below) {
          f.inEntry = true;
          f.entryKey = below->slotKey;
        } else {
          f.isTopMap = true;
        }
      }
      return;
    }
    below = n;
    n = parent->second.get();
  }
}

// Marks a top-level field as changed. Callers run it before they overwrite, erase or detach a
// value, because the first touch of a watched field copies its value into `previous`; later
// touches in the same report return early so that copy stays. Fields from 64 on have no bit in the
// mask and are not reported, and -1 means there is no top-level field.
void SchemaState::Touch(Frame& f, int field) {
  if (!f.changes || field < 0 || field >= 64) return;
  const uint64_t bit = uint64_t{1} << field;
  if (f.changes->fields & bit) return;
  f.changes->fields |= bit;
  if (watched_ & bit) {
    const RoomMap& root = view();
    auto it = root.find(FieldName(field));
    f.changes->previous.emplace_back(field, it == root.end() ? RoomValue{} : it->second);
  }
}

// Appends an event for one entry of a top-level map. A removed value is copied, so callers must
// pass it while its slot still holds it.
void SchemaState::EntryEvent(Frame& f, StateChanges::EntryKind kind, int field, const std::string& key,
                             const RoomValue* removed) {
  if (!f.changes || field < 0) return;
  auto& list = f.changes->entries;
  if (kind == StateChanges::EntryKind::Change) {
    // One change per entry per frame, and none for an entry that this frame added.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      // Searches from the newest event back, so the latest one for the entry decides. After a
      // Remove the entry is considered new ground and a further Change is listed; after an Add or
      // Change it is dropped.
      if (it->field != field || it->key != key) continue;
      if (it->kind == StateChanges::EntryKind::Remove) break;
      return;
    }
  }
  StateChanges::Entry e{kind, field, key, {}};
  if (removed) e.removed = *removed;
  list.push_back(std::move(e));
}

// Reads one value and widens it to the forms a RoomValue holds: string, bool, int64 or double.
// `out` is written only on success, so a truncated frame does not spoil the value. Fixed-size
// cases that run out of bytes break to the shared failure at the end.
bool SchemaState::ReadPrimitive(Frame& f, PrimitiveType type, RoomValue& out) {
  ByteReader& r = f.r;
  switch (type) {
    case PrimitiveType::String: {
      std::string s;
      if (!r.ReadString(s)) return f.Fail("string cut off or longer than the frame");
      out.value = std::move(s);
      return true;
    }
    case PrimitiveType::Number: {
      int64_t i = 0;
      double d = 0;
      bool isInt = true;
      if (!r.ReadNumber(i, d, isInt)) return f.Fail("number cut off or of an unknown encoding");
      // The wire form decides between integer and double, so one field may hold either over time,
      // and RoomValueEquals treats a switch between them as a change.
      if (isInt)
        out.value = i;
      else
        out.value = d;
      return true;
    }
    case PrimitiveType::Boolean: {
      uint8_t b = 0;
      if (!r.ReadU8(b)) return f.Fail("boolean cut off");
      out.value = b != 0;
      return true;
    }
    case PrimitiveType::Int8: {
      int8_t v;
      if (!r.ReadFixed(&v, 1)) break;
      out.value = int64_t{v};
      return true;
    }
    case PrimitiveType::Uint8: {
      uint8_t v;
      if (!r.ReadFixed(&v, 1)) break;
      out.value = int64_t{v};
      return true;
    }
    case PrimitiveType::Int16: {
      int16_t v;
      if (!r.ReadFixed(&v, 2)) break;
      out.value = int64_t{v};
      return true;
    }
    case PrimitiveType::Uint16: {
      uint16_t v;
      if (!r.ReadFixed(&v, 2)) break;
      out.value = int64_t{v};
      return true;
    }
    case PrimitiveType::Int32: {
      int32_t v;
      if (!r.ReadFixed(&v, 4)) break;
      out.value = int64_t{v};
      return true;
    }
    case PrimitiveType::Uint32: {
      uint32_t v;
      if (!r.ReadFixed(&v, 4)) break;
      out.value = int64_t{v};
      return true;
    }
    case PrimitiveType::Int64: {
      int64_t v;
      if (!r.ReadFixed(&v, 8)) break;
      out.value = v;
      return true;
    }
    case PrimitiveType::Uint64: {
      uint64_t v;
      if (!r.ReadFixed(&v, 8)) break;
      // Values above INT64_MAX do not fit the integer form and become doubles, which round:
      // 9223372036854775809 turns into 9223372036854775808.
      if (v > static_cast<uint64_t>(INT64_MAX))
        out.value = static_cast<double>(v);
      else
        out.value = static_cast<int64_t>(v);
      return true;
    }
    case PrimitiveType::Float32: {
      float v;
      if (!r.ReadFixed(&v, 4)) break;
      out.value = static_cast<double>(v);
      return true;
    }
    case PrimitiveType::Float64: {
      double v;
      if (!r.ReadFixed(&v, 8)) break;
      out.value = v;
      return true;
    }
    // Without a known type the length of the value is unknown too, so the rest of the frame cannot
    // be read.
    case PrimitiveType::None:
      return f.Fail("field of a type this client cannot read");
  }
  return f.Fail("fixed-size value cut off");
}

// Reads a reference id and, if the type marker follows, a type id that takes precedence over the
// field's declared type. With no marker, or at the end of the frame, `typeOverride` is -1.
bool SchemaState::ReadChildRef(Frame& f, uint64_t& refId, int& typeOverride) {
  if (!f.r.ReadIndex(refId)) return f.Fail("reference id missing");
  typeOverride = -1;
  uint8_t next = 0;
  if (f.r.Peek(next) && next == kTypeId) {
    f.r.Skip(1);
    uint64_t t = 0;
    if (!f.r.ReadIndex(t)) return f.Fail("type id missing");
    // Clamped before the cast, because a large id could turn negative and pass for no override;
    // 4294967295 would become -1.
    typeOverride = static_cast<int>(std::min<uint64_t>(t, INT32_MAX));
  }
  return true;
}

// Returns the node for a child reference, creating it if the id is new, or null after reporting a
// failure. A known id comes back with its contents, which lets a structure move between slots. A
// new one is detached, empty and uncounted until Place, and its contents arrive through a later
// switch to it.
SchemaState::Node* SchemaState::MakeOrFind(Frame& f, const SchemaField& field, uint64_t parentRef, uint64_t childRef,
                                           int typeOverride) {
  if (childRef == 0) {
    f.Fail("the root cannot be a child");
    return nullptr;
  }
  // The child must not be the parent or above it.
  uint64_t up = parentRef;
  // Climbs from the parent to the root or to a detached structure. A cycle would make Locate and
  // Collect follow links that never reach the root. The climb also limits depth: the parent may
  // hang at most 32 levels below the root.
  for (int depth = 0; depth <= kMaxDepth; ++depth) {
    if (up == childRef) {
      f.Fail("reference " + std::to_string(childRef) + " would contain itself");
      return nullptr;
    }
    if (up == 0) break;
    auto p = nodes_.find(up);
    if (p == nodes_.end() || !p->second->attached) break;
    if (depth == kMaxDepth) {
      f.Fail("structures nested too deep");
      return nullptr;
    }
    up = p->second->parent;
  }
  auto it = nodes_.find(childRef);
  const FieldKind wanted = field.kind;
  if (it != nodes_.end()) {
    Node& n = *it->second;
    if (n.kind != wanted) {
      f.Fail("reference " + std::to_string(childRef) + " is of another kind than field '" + field.name + "'");
      return nullptr;
    }
    return &n;
  }
  auto n = std::make_unique<Node>();
  n->kind = wanted;
  if (wanted == FieldKind::Ref) {
    n->cls = types_->Find(typeOverride >= 0 ? typeOverride : field.childType);
    if (!n->cls) {
      f.Fail("field '" + field.name + "' refers to an unknown type");
      return nullptr;
    }
    n->childRefs.assign(n->cls->fields.size(), -1);
    n->detached.value = RoomMap{};
  } else {
    // The entries take the collection's name so that failures about them can name the field.
    n->element.name = field.name;
    n->element.primitive = field.primitive;
    n->element.childType = field.childType;
    // A collection field has no flag for what it holds: a set primitive type means plain values,
    // otherwise entries are references to `childType`.
    n->element.kind = field.primitive != PrimitiveType::None ? FieldKind::Primitive : FieldKind::Ref;
    if (n->element.kind == FieldKind::Ref && !types_->Find(field.childType)) {
      f.Fail("collection '" + field.name + "' holds an unknown type");
      return nullptr;
    }
    if (wanted == FieldKind::Map)
      n->detached.value = RoomMap{};
    else
      n->detached.value = RoomArray{};
  }
  // The node is owned through a pointer, so this address and references to other nodes survive
  // growth of `nodes_`.
  Node* raw = n.get();
  nodes_.emplace(childRef, std::move(n));
  return raw;
}

// Puts a child's value into its new slot and counts the hold. For a structure deleted and added
// elsewhere in one frame, Detach saved the value and Release queued the id at count 0; here the
// value moves into the new slot and the count returns to 1, so Collect leaves it alone.
void SchemaState::Place(Node& child, uint64_t childRef, uint64_t parentRef, RoomValue& slot) {
  if (child.attached) {
    // Held somewhere else as well: the new place gets a copy of what it holds now.
    if (RoomValue* v = Locate(childRef)) {
      RoomValue copy = *v;
      slot = std::move(copy);
    }
  } else {
    slot = std::move(child.detached);
    child.detached = RoomValue{};
  }
  child.attached = true;
  child.parent = parentRef;
  child.refCount += 1;
}

// Applies one operation to a record. The byte carries both parts: 0x83 is ADD on field 3, 0x45 is
// DELETE of field 5. ADD, REPLACE and DELETE_AND_ADD are handled alike, as a write of the field.
// The record's class must be known, which ApplyOps and MakeOrFind see to.
bool SchemaState::SchemaOp(Frame& f, Node& node, uint64_t refId) {
  uint8_t b = 0;
  // Cannot fail: ApplyOps has only peeked at this byte, so it is still there.
  f.r.ReadU8(b);
  const uint8_t op = b & 0xC0;
  const size_t idx = b & 0x3F;
  if (idx >= node.cls->fields.size()) {
    return f.Fail("field " + std::to_string(idx) + " is not in type " + std::to_string(node.cls->id));
  }
  const SchemaField& field = node.cls->fields[idx];
  // Only real changes are reported: the server may repeat what the client already has.
  auto changed = [&]() {
    // In the root the field index is itself the top-level field; deeper down the field found by
    // SwitchTo is used.
    Touch(f, refId == 0 ? static_cast<int>(idx) : f.topField);
    if (f.inEntry) EntryEvent(f, StateChanges::EntryKind::Change, f.topField, f.entryKey, nullptr);
  };
  auto mapOf = [&]() -> RoomMap* {
    RoomValue* v = Locate(refId);
    return v ? std::get_if<RoomMap>(&v->value) : nullptr;
  };
  RoomMap* m = mapOf();
  if (!m) return f.Fail("structure " + std::to_string(refId) + " is lost");
  if (op == kOpDelete) {
    if (!m->count(field.name)) return true;
    changed();
    if (field.kind != FieldKind::Primitive && node.childRefs[idx] >= 0) {
      const auto old = static_cast<uint64_t>(node.childRefs[idx]);
      // The child is detached before the field is erased, so its value survives if a later
      // operation of this frame places it again.
      Detach(old);
      Release(f, old);
      node.childRefs[idx] = -1;
    }
    if ((m = mapOf())) m->erase(field.name);
    return true;
  }
  if (field.kind == FieldKind::Primitive) {
    RoomValue v;
    // Read into a local first, so a failed read leaves the field as it was.
    if (!ReadPrimitive(f, field.primitive, v)) return false;
    auto [slot, inserted] = m->try_emplace(field.name);
    // A field that was just inserted counts as changed whatever its value.
    if (!inserted && RoomValueEquals(slot->second, v)) return true;
    changed();
    slot->second = std::move(v);
    return true;
  }
  uint64_t child = 0;
  int typeOverride = -1;
  if (!ReadChildRef(f, child, typeOverride)) return false;
  // The reference bytes have been consumed by now, so returning here leaves the reader at the next
  // operation.
  if (node.childRefs[idx] == static_cast<int64_t>(child)) return true;  // the same structure again
  Node* c = MakeOrFind(f, field, refId, child, typeOverride);
  if (!c) return false;
  // Comes before Detach, which would empty the slot that `previous` is copied from.
  changed();
  if (node.childRefs[idx] >= 0) {
    const auto old = static_cast<uint64_t>(node.childRefs[idx]);
    Detach(old);
    Release(f, old);
  }
  if (!(m = mapOf())) return f.Fail("structure " + std::to_string(refId) + " is lost");
  c->slotKey = field.name;
  Place(*c, child, refId, (*m)[field.name]);
  node.childRefs[idx] = static_cast<int64_t>(child);
  return true;
}

// Applies one operation to a map. Entries are addressed by a wire index, and `keyByIndex`
// remembers the key that came with it. A top-level map reports Add, Remove and Change for its own
// entries; a map inside such an entry reports a Change of that entry.
bool SchemaState::MapOp(Frame& f, Node& node, uint64_t refId, uint8_t op) {
  auto mapOf = [&]() -> RoomMap* {
    RoomValue* v = Locate(refId);
    return v ? std::get_if<RoomMap>(&v->value) : nullptr;
  };
  const bool events = f.isTopMap;
  auto changed = [&]() {
    Touch(f, f.topField);
    if (f.inEntry) EntryEvent(f, StateChanges::EntryKind::Change, f.topField, f.entryKey, nullptr);
  };
  // CLEAR has no index after it, so it is handled before one is read.
  if (op == kOpClear) {
    RoomMap* m = mapOf();
    if (!m) return f.Fail("structure " + std::to_string(refId) + " is lost");
    if (!m->empty()) changed();
    // The removed values are copied into the events before the loop below moves records out of the
    // map.
    if (events) {
      for (auto& [key, value] : *m) EntryEvent(f, StateChanges::EntryKind::Remove, f.topField, key, &value);
    }
    for (auto& [key, c] : node.childByKey) {
      Detach(static_cast<uint64_t>(c));
      Release(f, static_cast<uint64_t>(c));
    }
    node.childByKey.clear();
    node.keyByIndex.clear();
    if ((m = mapOf())) m->clear();
    return true;
  }
  if (op != kOpAdd && op != kOpReplace && op != kOpDelete && op != kOpDeleteAndAdd) {
    return f.Fail("unknown map operation " + std::to_string(op));
  }
  uint64_t idx = 0;
  if (!f.r.ReadIndex(idx)) return f.Fail("map entry index missing");
  std::string key;
  // True for ADD (0x80) and DELETE_AND_ADD (0xC0), which carry the key. REPLACE and DELETE send
  // only the index: after ADD of index 3 with key "a", a REPLACE of index 3 means "a".
  if (op & kOpAdd) {
    if (!f.r.ReadString(key)) return f.Fail("map key cut off");
    node.keyByIndex[idx] = key;
  } else {
    auto k = node.keyByIndex.find(idx);
    // An entry added and removed within one tick reaches us as a lone DELETE: nothing to do.
    if (k == node.keyByIndex.end() && op == kOpDelete) return true;
    if (k == node.keyByIndex.end()) return f.Fail("map entry index " + std::to_string(idx) + " is unknown");
    key = k->second;
  }
  RoomMap* m = mapOf();
  if (!m) return f.Fail("structure " + std::to_string(refId) + " is lost");
  if (op == kOpDelete) {
    auto slot = m->find(key);
    if (slot != m->end()) changed();
    if (events && slot != m->end()) EntryEvent(f, StateChanges::EntryKind::Remove, f.topField, key, &slot->second);
    auto c = node.childByKey.find(key);
    if (c != node.childByKey.end()) {
      Detach(static_cast<uint64_t>(c->second));
      Release(f, static_cast<uint64_t>(c->second));
      node.childByKey.erase(c);
    }
    if ((m = mapOf())) m->erase(key);
    node.keyByIndex.erase(idx);
    return true;
  }
  if (node.element.kind == FieldKind::Primitive) {
    RoomValue v;
    if (!ReadPrimitive(f, node.element.primitive, v)) return false;
    auto [slot, inserted] = m->try_emplace(key);
    // Repeated values cause no report, while a new key is always reported, as an Add.
    const bool same = !inserted && RoomValueEquals(slot->second, v);
    if (!same) changed();
    slot->second = std::move(v);
    if (events && !same)
      EntryEvent(f, inserted ? StateChanges::EntryKind::Add : StateChanges::EntryKind::Change, f.topField, key,
                 nullptr);
    return true;
  }
  uint64_t child = 0;
  int typeOverride = -1;
  if (!ReadChildRef(f, child, typeOverride)) return false;
  auto existing = node.childByKey.find(key);
  if (existing != node.childByKey.end() && existing->second == static_cast<int64_t>(child)) return true;
  SchemaField elem = node.element;
  elem.kind = FieldKind::Ref;
  Node* c = MakeOrFind(f, elem, refId, child, typeOverride);
  if (!c) return false;
  changed();
  // Another reference under the same key is a different entry, so a top-level map reports a Remove
  // followed by an Add rather than a Change.
  if (existing != node.childByKey.end()) {
    const auto old = static_cast<uint64_t>(existing->second);
    if (events) {
      // The old record must be copied for the event before Detach moves it out of its slot.
      if (RoomValue* ov = Locate(old)) EntryEvent(f, StateChanges::EntryKind::Remove, f.topField, key, ov);
    }
    Detach(old);
    Release(f, old);
  }
  if (!(m = mapOf())) return f.Fail("structure " + std::to_string(refId) + " is lost");
  c->slotKey = key;
  Place(*c, child, refId, (*m)[key]);
  node.childByKey[key] = static_cast<int64_t>(child);
  if (events) EntryEvent(f, StateChanges::EntryKind::Add, f.topField, key, nullptr);
  return true;
}

// Applies one operation to an array. Writes of all three kinds set the given position and shift
// nothing; only DELETE moves later items. A top-level array reports just its field, without events
// for single items.
bool SchemaState::ArrayOp(Frame& f, Node& node, uint64_t refId, uint8_t op) {
  auto arrOf = [&]() -> RoomArray* {
    RoomValue* v = Locate(refId);
    return v ? std::get_if<RoomArray>(&v->value) : nullptr;
  };
  // Done before the operation is examined, so `previous` holds the array before anything moves.
  // Values are not compared here.
  Touch(f, f.topField);
  if (f.inEntry) EntryEvent(f, StateChanges::EntryKind::Change, f.topField, f.entryKey, nullptr);
  RoomArray* a = arrOf();
  if (!a) return f.Fail("structure " + std::to_string(refId) + " is lost");
  // Locate finds array children by `slotIndex`, so it must be brought in line whenever items
  // change position. The parent check skips children whose recorded slot belongs to another
  // structure.
  auto renumber = [&]() {
    for (size_t i = 0; i < node.itemRefs.size(); ++i) {
      if (node.itemRefs[i] < 0) continue;
      auto c = nodes_.find(static_cast<uint64_t>(node.itemRefs[i]));
      if (c != nodes_.end() && c->second->parent == refId) c->second->slotIndex = i;
    }
  };
  if (op == kOpClear) {
    for (int64_t c : node.itemRefs) {
      if (c < 0) continue;
      Detach(static_cast<uint64_t>(c));
      Release(f, static_cast<uint64_t>(c));
    }
    node.itemRefs.clear();
    if ((a = arrOf())) a->clear();
    return true;
  }
  if (op == kOpReverse) {
    std::reverse(a->begin(), a->end());
    // `itemRefs` can be shorter than the array and must be padded before it is mirrored. With
    // three items and references {7}, padding gives {7, -1, -1} and reversing {-1, -1, 7}; without
    // it, 7 would stay at position 0.
    node.itemRefs.resize(a->size(), -1);
    std::reverse(node.itemRefs.begin(), node.itemRefs.end());
    renumber();
    return true;
  }
  if (op != kOpAdd && op != kOpReplace && op != kOpDelete && op != kOpDeleteAndAdd) {
    return f.Fail("unknown array operation " + std::to_string(op));
  }
  uint64_t idx = 0;
  if (!f.r.ReadIndex(idx)) return f.Fail("array index missing");
  if (idx >= kMaxArrayItems) return f.Fail("array index " + std::to_string(idx) + " out of range");
  const auto pos = static_cast<size_t>(idx);
  if (op == kOpDelete) {
    if (pos >= a->size()) return true;
    if (pos < node.itemRefs.size() && node.itemRefs[pos] >= 0) {
      // Detach relies on the child's current `slotIndex`, so it runs before the erase shifts
      // positions. Deleting position 1 of three then moves the last item from 2 to 1, and
      // `renumber` records that.
      Detach(static_cast<uint64_t>(node.itemRefs[pos]));
      Release(f, static_cast<uint64_t>(node.itemRefs[pos]));
    }
    if ((a = arrOf())) a->erase(a->begin() + static_cast<std::ptrdiff_t>(pos));
    if (pos < node.itemRefs.size()) node.itemRefs.erase(node.itemRefs.begin() + static_cast<std::ptrdiff_t>(pos));
    renumber();
    return true;
  }
  if (node.element.kind == FieldKind::Primitive) {
    RoomValue v;
    if (!ReadPrimitive(f, node.element.primitive, v)) return false;
    // Writing past the end fills the gap with default values: position 4 in an array of two makes
    // it five long.
    if (pos >= a->size()) a->resize(pos + 1);
    (*a)[pos] = std::move(v);
    return true;
  }
  uint64_t child = 0;
  int typeOverride = -1;
  if (!ReadChildRef(f, child, typeOverride)) return false;
  if (pos < node.itemRefs.size() && node.itemRefs[pos] == static_cast<int64_t>(child)) return true;
  SchemaField elem = node.element;
  elem.kind = FieldKind::Ref;
  Node* c = MakeOrFind(f, elem, refId, child, typeOverride);
  if (!c) return false;
  if (pos < node.itemRefs.size() && node.itemRefs[pos] >= 0) {
    Detach(static_cast<uint64_t>(node.itemRefs[pos]));
    Release(f, static_cast<uint64_t>(node.itemRefs[pos]));
  }
  if (!(a = arrOf())) return f.Fail("structure " + std::to_string(refId) + " is lost");
  if (pos >= a->size()) a->resize(pos + 1);
  // Positions without a child are marked -1, so the two lists stay aligned up to `pos`.
  if (pos >= node.itemRefs.size()) node.itemRefs.resize(pos + 1, -1);
  c->slotIndex = pos;
  c->slotKey.clear();
  Place(*c, child, refId, (*a)[pos]);
  node.itemRefs[pos] = static_cast<int64_t>(child);
  return true;
}

// Runs the operations in order until the bytes end or one fails. Each frame starts at the root,
// whatever structure the previous frame ended in.
bool SchemaState::ApplyOps(Frame& f) {
  SwitchTo(f, 0);
  while (!f.r.AtEnd()) {
    uint8_t b = 0;
    f.r.Peek(b);
    if (b == kSwitchToStructure) {
      f.r.Skip(1);
      uint64_t id = 0;
      if (!f.r.ReadIndex(id)) return f.Fail("reference id after a switch is missing");
      // A structure must be introduced by a reference from its parent before a patch can switch to
      // it.
      if (!nodes_.count(id)) return f.Fail("patch for unknown reference " + std::to_string(id));
      SwitchTo(f, id);
      continue;
    }
    Node& node = *f.curNode;
    if (node.kind == FieldKind::Ref) {
      if (!node.cls) return f.Fail("the state's root type is unknown");
      // The byte is left unread for records, since it also holds the field index; for collections
      // it is only the operation and is skipped here.
      if (!SchemaOp(f, node, f.cur)) return false;
    } else {
      f.r.Skip(1);
      if (node.kind == FieldKind::Map ? !MapOp(f, node, f.cur, b) : !ArrayOp(f, node, f.cur, b)) return false;
    }
  }
  return true;
}

// Applies one patch; `changes` and `error` may be null. There is no rollback: when an operation
// fails, those before it remain in the state and in `changes`.
bool SchemaState::Apply(const uint8_t* data, size_t size, StateChanges* changes, std::string* error) {
  Frame f{ByteReader(data, size), changes, error, {}};
  const bool ok = ApplyOps(f);
  // Runs after a failure as well, so structures released before it do not linger.
  Collect(f);
  return ok;
}

// Produces the same kind of report by comparing two whole states, without operations or
// references. It therefore sees values only: a record replaced under the same key is a Change if
// its contents differ and nothing if they match, where Apply reports a Remove and an Add.
void SchemaState::Diff(const SchemaTypes& types, const RoomMap& before, const RoomMap& after, uint64_t watched,
                       StateChanges& out) {
  const SchemaClass* cls = types.Find(types.rootType);
  if (!cls) return;
  static const RoomValue kNone;
  for (size_t i = 0; i < cls->fields.size() && i < 64; ++i) {
    const SchemaField& field = cls->fields[i];
    auto b = before.find(field.name);
    auto a = after.find(field.name);
    const RoomValue& bv = b == before.end() ? kNone : b->second;
    const RoomValue& av = a == after.end() ? kNone : a->second;
    if (RoomValueEquals(bv, av)) continue;
    out.fields |= uint64_t{1} << i;
    // The old value is copied only for watched fields, as in Touch.
    if (watched & (uint64_t{1} << i)) out.previous.emplace_back(static_cast<int>(i), bv);
    if (field.kind != FieldKind::Map) continue;
    static const RoomMap kEmpty;
    const RoomMap* bm = std::get_if<RoomMap>(&bv.value);
    const RoomMap* am = std::get_if<RoomMap>(&av.value);
    // A missing or non-map value counts as an empty map, so a map field that disappears yields a
    // Remove for each entry it had.
    if (!bm) bm = &kEmpty;
    if (!am) am = &kEmpty;
    for (const auto& [key, value] : *bm) {
      if (!am->count(key)) out.entries.push_back({StateChanges::EntryKind::Remove, static_cast<int>(i), key, value});
    }
    for (const auto& [key, value] : *am) {
      auto old = bm->find(key);
      if (old == bm->end()) {
        out.entries.push_back({StateChanges::EntryKind::Add, static_cast<int>(i), key, {}});
      } else if (!RoomValueEquals(old->second, value)) {
        out.entries.push_back({StateChanges::EntryKind::Change, static_cast<int>(i), key, {}});
      }
    }
  }
}

}  // namespace zf
