#pragma once
// The type layout of a synchronised state: which field index holds what, per class. The server
// describes its own classes in the join handshake (ReadReflection); the game declares what it
// expects (RoomDeclaration, read from the room protocol file); CompareSchemas tells the two apart.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zf {

/// The primitive encodings a field can have.
enum class PrimitiveType : uint8_t {
  None,  // not a primitive: a reference or a collection
  String,
  Number,
  Boolean,
  Int8,
  Uint8,
  Int16,
  Uint16,
  Int32,
  Uint32,
  Int64,
  Uint64,
  Float32,
  Float64,
};

/// What a field (or a collection's element) holds.
enum class FieldKind : uint8_t { Primitive, Ref, Map, Array };

struct SchemaField {
  std::string name;
  FieldKind kind = FieldKind::Primitive;
  /// The primitive of the field, or of the elements of a collection of primitives.
  PrimitiveType primitive = PrimitiveType::None;
  /// Type id of the referenced class (Ref) or of the elements (Map/Array of records); -1 for none.
  int childType = -1;
  /// The server's type name as written ("number", "ref", "map", "map:string", ...).
  std::string typeName;
};

struct SchemaClass {
  int id = 0;
  std::vector<SchemaField> fields;  // by wire index
};

/// Every class of one state, by type id, and the root's type id.
struct SchemaTypes {
  std::map<int, SchemaClass> classes;
  int rootType = 0;

  /// The class of a type id, or null.
  const SchemaClass* Find(int id) const {
    auto it = classes.find(id);
    return it == classes.end() ? nullptr : &it->second;
  }
};

/// The fixed layout of the reflection handshake itself.
const SchemaTypes& ReflectionTypes();

/// Reads the reflection handshake bytes (everything after the serializer id in JOIN_ROOM).
/// Returns nothing and fills `error` when the bytes do not describe a usable layout.
std::optional<SchemaTypes> ReadReflection(const uint8_t* data, size_t size, std::string* error);

/// Maps a primitive name ("string", "number", "float32", ...) to its encoding.
PrimitiveType PrimitiveFromName(const std::string& name);

/// One field the game declares for a record.
struct DeclaredField {
  int index = 0;
  std::string name;
  std::string type;  // string, number, boolean, float32, ref, map, array, ...
  std::string ref;   // the record of a ref, or the element of a map/array
};

/// What the game expects of a room: the state's record and every record it uses, plus the
/// payload fields of each message the server sends.
struct RoomDeclaration {
  std::string stateRecord;
  std::map<std::string, std::vector<DeclaredField>> records;
  std::map<std::string, std::vector<DeclaredField>> serverMessages;
};

/// Reads a declaration from the room protocol file's JSON text.
std::optional<RoomDeclaration> ParseRoomDeclaration(const std::string& jsonText, std::string* error);

/// The differences between the server's layout and the declared one, one line each; empty when
/// they agree field by field (index, name and type, following references).
std::vector<std::string> CompareSchemas(const SchemaTypes& server, const RoomDeclaration& declared);

/// True when `payload` fits the declared fields of a message: a map whose declared keys, where
/// present, hold values of the declared kind. `why` says what did not fit.
struct RoomValue;
bool PayloadMatches(const RoomValue& payload, const std::vector<DeclaredField>& fields, std::string* why);

}  // namespace zf
