#pragma once
// The synchronised state of one room, decoded from full states and patches. Every structure the
// server sends has a reference id; the decoder keeps one node per id (with a reference count,
// freed at the end of the frame when nothing holds it any more) and the game-facing view, a
// RoomMap tree with schema maps as RoomMaps and records as RoomMaps of their fields.
//
// Each frame also yields what changed at the top level, for the room's state listeners.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/room.h"
#include "runtime/room/schema_types.h"

namespace zf {

/// Deep equality of two values (numbers compare by kind and value).
bool RoomValueEquals(const RoomValue& a, const RoomValue& b);

/// What one frame changed, as the state listeners see it.
struct StateChanges {
  enum class EntryKind : uint8_t { Add, Remove, Change };
  struct Entry {
    EntryKind kind;
    int field;  // top-level map field index
    std::string key;
    RoomValue removed;  // the entry as it was, for Remove
  };
  /// Top-level fields whose value changed (bit = field index).
  uint64_t fields = 0;
  /// Values before the frame of the changed fields that are watched (see SchemaState::Watch).
  std::vector<std::pair<int, RoomValue>> previous;
  std::vector<Entry> entries;

  void Clear() {
    fields = 0;
    previous.clear();
    entries.clear();
  }
};

class SchemaState {
 public:
  explicit SchemaState(std::shared_ptr<const SchemaTypes> types);
  ~SchemaState();

  /// Applies one op stream (the bytes after the protocol code). On bad input the frame stops at
  /// the first op that cannot be read, what was applied before it stays, `error` says why and
  /// false is returned; the state is still consistent (every node reachable and counted).
  bool Apply(const uint8_t* data, size_t size, StateChanges* changes, std::string* error);

  /// The state as field name to value.
  const RoomMap& view() const { return *std::get_if<RoomMap>(&rootValue_.value); }
  const SchemaTypes& types() const { return *types_; }
  /// Name of a top-level field, or "" when out of range.
  const std::string& FieldName(int index) const;
  /// Index of a top-level field, or -1.
  int FieldIndex(const std::string& name) const;
  /// Top-level fields whose previous value a frame keeps (set for fields with listeners).
  void Watch(uint64_t fieldMask) { watched_ = fieldMask; }
  /// Live structures (the root included).
  size_t NodeCount() const { return nodes_.size(); }

  /// The top-level differences between two views, as one frame would report them (used when a
  /// full state replaces the old one).
  static void Diff(const SchemaTypes& types, const RoomMap& before, const RoomMap& after, uint64_t watched,
                   StateChanges& out);

 private:
  struct Node;
  struct Frame;
  bool ApplyOps(Frame& f);
  bool SchemaOp(Frame& f, Node& node, uint64_t refId);
  bool MapOp(Frame& f, Node& node, uint64_t refId, uint8_t op);
  bool ArrayOp(Frame& f, Node& node, uint64_t refId, uint8_t op);
  bool ReadPrimitive(Frame& f, PrimitiveType type, RoomValue& out);
  bool ReadChildRef(Frame& f, uint64_t& refId, int& typeOverride);
  Node* MakeOrFind(Frame& f, const SchemaField& field, uint64_t parentRef, uint64_t childRef, int typeOverride);
  void Place(Node& child, uint64_t childRef, uint64_t parentRef, RoomValue& slot);
  void Detach(uint64_t refId);
  void Release(Frame& f, uint64_t refId);
  void Collect(Frame& f);
  RoomValue* Locate(uint64_t refId, int depth = 0);
  void SwitchTo(Frame& f, uint64_t refId);
  void Touch(Frame& f, int field);
  void EntryEvent(Frame& f, StateChanges::EntryKind kind, int field, const std::string& key, const RoomValue* removed);

  std::shared_ptr<const SchemaTypes> types_;
  std::unordered_map<uint64_t, std::unique_ptr<Node>> nodes_;
  RoomValue rootValue_;
  uint64_t watched_ = 0;
};

}  // namespace zf
